// A clock under the test's control; installs itself for its lifetime.
#pragma once
#include <atomic>

#include "platform/clock.h"

namespace nivalo {

namespace testing_support {

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(uint32_t startTick = 0) : tick_(startTick) {
    platform::SetClockForTesting(this);
  }
  ~FakeClock() override { platform::SetClockForTesting(nullptr); }

  uint32_t TickCount() override { return tick_.load(); }
  platform::SystemTime UtcTime() override { return utc_; }
  platform::SystemTime LocalTime() override { return local_; }
  platform::TimeZoneInfo TimeZone() override { return zone_; }
  // Sleeping advances the fake time so loops that wait make progress.
  void Sleep(uint32_t ms) override { tick_ += ms; }

  void SetTick(uint32_t t) { tick_ = t; }
  void Advance(uint32_t ms) { tick_ += ms; }
  void SetUtc(const platform::SystemTime& t) { utc_ = t; }
  void SetLocal(const platform::SystemTime& t) { local_ = t; }
  void SetZone(const platform::TimeZoneInfo& z) { zone_ = z; }

 private:
  std::atomic<uint32_t> tick_;
  platform::SystemTime utc_{2026, 12, 4, 17, 12, 0, 0, 0};
  platform::SystemTime local_{2026, 12, 4, 17, 12, 0, 0, 0};
  platform::TimeZoneInfo zone_{};
};

}  // namespace testing_support

}  // namespace nivalo
