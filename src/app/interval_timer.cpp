#include "app/interval_timer.h"

namespace nivalo {

bool IntervalTimer::IsDue(uint32_t now) {
  // The elapsed time as a 32-bit difference, so the ~49.7-day wrap of the tick count changes
  // nothing: it is the time since the last firing however the two counts lie around the wrap.
  if (uint32_t(now - lastTick_) > interval_) {
    fired_ = true;
    lastTick_ = now;
  }
  return fired_;
}

}  // namespace nivalo
