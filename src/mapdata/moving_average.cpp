/*
 * Keeps recent samples in a ring together with their sum, so a new average needs no walk over the
 * window. Changing the window discards the samples.
 */
#include "mapdata/moving_average.h"

namespace nivalo {

MovingAverage::MovingAverage() { SetWindow(8); }

void MovingAverage::SetWindow(int32_t n) {
  window_ = n >= 4 ? n : 3;
  ring_.assign(static_cast<size_t>(window_), 0.0f);
  Clear();
}

void MovingAverage::Clear() {
  newest_ = -1;
  next_ = 0;
  wraps_ = 0;
  sum_ = 0.0f;
  average_ = 0.0f;
}

int32_t MovingAverage::Count() const {
  if (newest_ < 0) return 0;
  return wraps_ != 0 ? window_ : newest_ + 1;
}

float MovingAverage::Push(float v) {
  sum_ += v;
  if (wraps_ != 0) {
    // In a full ring next_ is the oldest sample, which must leave the sum before v overwrites it.
    sum_ -= ring_[static_cast<size_t>(next_)];
    average_ = sum_ / static_cast<float>(window_);
  } else {
    average_ = sum_ / static_cast<float>(next_ + 1);
  }
  ring_[static_cast<size_t>(next_)] = v;
  newest_ = next_;
  if (++next_ >= window_) {
    next_ = 0;
    // Restarts at 1, because 0 means that the ring has not filled yet.
    wraps_ = wraps_ >= 0x7FFFFFFFu ? 1 : wraps_ + 1;
  }
  return average_;
}

float MovingAverage::PushAndAverageLast(float v, int32_t n) {
  const int32_t stored = Count();
  if (n < 2 || (wraps_ == 0 && stored < 3)) {
    Push(v);
    return v;
  }
  const int32_t available = wraps_ != 0 ? window_ : stored + 1;
  if (n > available) n = available;
  // Taken before Push moves newest_, so the walk back starts at the sample before v.
  int32_t slot = newest_;
  Push(v);
  float sum = v;
  for (int32_t i = 1; i < n; ++i) {
    sum += ring_[static_cast<size_t>(slot)];
    slot = slot == 0 ? window_ - 1 : slot - 1;
  }
  return sum / static_cast<float>(n);
}

}  // namespace nivalo
