/*
 * Supplies ticks, calendar time, time zone and sleeping from the system clocks, through a pointer
 * that a test can redirect. The microsecond counter does not go through that pointer, so an
 * installed clock leaves it unaffected.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {
namespace {

// The C library counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year
// 2024, month 1.
SystemTime FromTm(const std::tm& t, int ms) {
  SystemTime s;
  s.year = uint16_t(t.tm_year + 1900);
  s.month = uint16_t(t.tm_mon + 1);
  s.dayOfWeek = uint16_t(t.tm_wday);
  s.day = uint16_t(t.tm_mday);
  s.hour = uint16_t(t.tm_hour);
  s.minute = uint16_t(t.tm_min);
  s.second = uint16_t(t.tm_sec);
  s.milliseconds = uint16_t(ms);
  return s;
}

class RealClock : public Clock {
 public:
  uint32_t TickCount() override {
    using namespace std::chrono;
    // The cut to 32 bits wraps after about 49.7 days; unsigned subtraction of two ticks still
    // gives the right interval across one wrap.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  SystemTime UtcTime() override { return Convert(false); }
  SystemTime LocalTime() override { return Convert(true); }
  TimeZoneInfo TimeZone() override {
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    TimeZoneInfo z;
    // The sign is reversed: two hours east of UTC, tm_gmtoff is 7200 and the bias is -120.
    z.biasMinutes = int32_t(-lt.tm_gmtoff / 60);
    z.daylight = lt.tm_isdst > 0;
    return z;
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  static SystemTime Convert(bool local) {
    using namespace std::chrono;
    // Read once, so that the seconds and the milliseconds come from the same moment.
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    if (local) localtime_r(&t, &tm); else gmtime_r(&t, &tm);
    return FromTm(tm, ms);
  }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};

}  // namespace

Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }
// The caller keeps ownership, and the clock must live until another is installed. Release here
// pairs with acquire in CurrentClock, so a thread that sees the pointer also sees the finished
// object.
void SetClockForTesting(Clock* clock) {
  g_clock.store(clock ? clock : &g_realClock, std::memory_order_release);
}

uint64_t PerformanceCounterMicros() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform
