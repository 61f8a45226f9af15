// Entry point of the test programs. The process takes the locale of its environment, so a run
// under LC_ALL=ru_RU.UTF-8 (the users' locale) shows code that depends on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
