// Tick count, wall-clock time and sleeping; a test can install its own clock.
#pragma once
#include <cstdint>

namespace platform {

// Calendar time as the device gives it (SYSTEMTIME field order).
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;  // 0 = Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
  bool operator==(const SystemTime&) const = default;
};

struct TimeZoneInfo {
  int32_t biasMinutes = 0;  // UTC = local + bias, as on the device
  bool daylight = false;    // daylight saving time in force now
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, 32 bits, wrapping like the device's GetTickCount.
  virtual uint32_t TickCount() = 0;
  virtual SystemTime UtcTime() = 0;
  virtual SystemTime LocalTime() = 0;
  virtual TimeZoneInfo TimeZone() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The clock in force: the real one unless a test installed another (nullptr restores it).
Clock& CurrentClock();
void SetClockForTesting(Clock* clock);

inline uint32_t TickCount() { return CurrentClock().TickCount(); }
inline SystemTime UtcTime() { return CurrentClock().UtcTime(); }
inline SystemTime LocalTime() { return CurrentClock().LocalTime(); }
inline void SleepMs(uint32_t ms) { CurrentClock().Sleep(ms); }

// High-resolution monotonic counter in microseconds (QueryPerformanceCounter stand-in).
uint64_t PerformanceCounterMicros();

}  // namespace platform
