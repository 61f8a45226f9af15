/*
 * Supplies one seed for the whole process and reports it when a test that used it fails. TestSeed
 * reads the environment once, registers a gtest listener on its first call and marks the running
 * test on each call; the listener checks that mark when the test ends.
 */
#include "support/seed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace nivalo {

namespace testing_support {

namespace {

constexpr uint32_t kFixedSeed = 20261217u;

uint32_t ReadSeed() {
  const char* text = std::getenv("NIVALO_SEED");
  if (!text || !*text) return kFixedSeed;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // Parsing must consume the whole text: "12x" stops at the x and falls back to the fixed seed.
  if (*end != '\0') {
    std::fprintf(stderr, "NIVALO_SEED=%s is not a number; using %u\n", text, unsigned(kFixedSeed));
    return kFixedSeed;
  }
  return uint32_t(value);
}

// Prints the seed under every failed test that asked for it.
class SeedReporter : public ::testing::EmptyTestEventListener {
 public:
  explicit SeedReporter(uint32_t seed) : seed_(seed) {}
  void MarkUsed() { used_ = true; }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (used_ && info.result()->Failed())
      std::printf("[  SEED    ] %s.%s ran with NIVALO_SEED=%u; repeat it with NIVALO_SEED=%u "
                  "--gtest_filter=%s.%s\n",
                  info.test_suite_name(), info.name(), unsigned(seed_), unsigned(seed_),
                  info.test_suite_name(), info.name());
    // Cleared after passing tests too, so a later failure that never took the seed prints nothing.
    used_ = false;
  }

 private:
  uint32_t seed_;
  bool used_ = false;
};

}  // namespace

uint32_t TestSeed() {
  static const uint32_t seed = ReadSeed();
  static SeedReporter* reporter = nullptr;
  static std::once_flag once;
  // Once only, as a second listener would print the line twice.
  std::call_once(once, [] {
    reporter = new SeedReporter(seed);  // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(reporter);
  });
  reporter->MarkUsed();
  return seed;
}

}  // namespace testing_support

}  // namespace nivalo
