// The largest single block this test program asks operator new for while a probe is alive,
// to show that a check refuses an input before it allocates in proportion to its size.
#pragma once
#include <cstddef>

namespace nivalo {

namespace image_test {

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  size_t bytes() const;
};

}  // namespace image_test

}  // namespace nivalo
