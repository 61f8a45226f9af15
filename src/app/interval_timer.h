// A timer polled with tick counts.
#pragma once

#include <cstdint>

namespace nivalo {

// Fires when more than the interval has passed since it last fired, and stays fired until
// Reset. Times are tick counts in milliseconds.
class IntervalTimer {
 public:
  virtual ~IntervalTimer() = default;
  // When more than the interval has passed since the last tick (now - last, taken modulo 2^32
  // so the tick count may wrap in between): fired, last tick = now.
  virtual bool IsDue(uint32_t now);
  void Reset() { fired_ = false; }
  void SetInterval(uint32_t ms) { interval_ = ms; }

  uint32_t interval() const { return interval_; }
  uint32_t lastTick() const { return lastTick_; }
  bool fired() const { return fired_; }

 private:
  uint32_t interval_ = 1000;
  uint32_t lastTick_ = 0;
  bool fired_ = true;
};

}  // namespace nivalo
