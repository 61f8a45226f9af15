// A ring of float samples with a running average: the position filter's headings and speeds and
// the peer markers' headings are smoothed with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nivalo {

// A ring of float samples with a running average.
class MovingAverage {
 public:
  MovingAverage();
  // Window n (3 when n < 4); the ring is allocated here and emptied.
  void SetWindow(int32_t n);
  void Clear();
  float Push(float v);
  // The average of v and the n - 1 samples stored before it (fewer while the ring fills).
  float PushAndAverageLast(float v, int32_t n);
  float Average() const { return average_; }
  float Last() const { return newest_ < 0 ? 0.0f : ring_[static_cast<size_t>(newest_)]; }
  int32_t Count() const;
  int32_t Window() const { return window_; }

 private:
  std::vector<float> ring_;
  int32_t window_ = 0;
  float sum_ = 0.0f;
  float average_ = 0.0f;
  int32_t newest_ = -1;
  int32_t next_ = 0;
  uint32_t wraps_ = 0;
};

}  // namespace nivalo
