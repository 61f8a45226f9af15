// Test helpers that must not follow the process locale (the test programs take the one of
// their environment, which may write "1,5" for 1.5).
#pragma once
#include <string>

namespace nivalo {

namespace testing_support {

// snprintf and sscanf with the "C" number rules.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ScanC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// True when CI is set in the environment: tests that need something of the machine (a locale)
// fail there instead of skipping, so a CI run cannot pass without running them.
bool RunningInCi();

}  // namespace testing_support

}  // namespace nivalo

// Skips the calling test when `found` is false, or fails it under CI.
#define NIVALO_REQUIRE(found, what)                                                          \
  do {                                                                                       \
    if (!(found)) {                                                                          \
      if (::nivalo::testing_support::RunningInCi()) FAIL() << (what) << " missing under CI"; \
      GTEST_SKIP() << (what) << " missing";                                                  \
    }                                                                                        \
  } while (0)
