#include "app/interval_timer.h"

namespace nivalo {

bool IntervalTimer::IsDue(uint32_t now) {
  if (now > lastTick_ + interval_) {
    fired_ = true;
    lastTick_ = now;
  }
  return fired_;
}

}  // namespace nivalo
