// What a test program asks operator new for while a probe is alive: the largest single block,
// to show that a check refuses an input before it allocates in proportion to its size, and the
// most bytes held at once, to show what keeping an input costs. Only programs that link
// nivalo_test_allocations have it: it replaces their operator new.
#pragma once
#include <cstddef>

namespace nivalo {

namespace testing_support {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;
  size_t Largest() const;
  // The most bytes held at once beyond those held when the probe began (blocks freed meanwhile
  // that were taken before count against it).
  size_t Peak() const;
};

}  // namespace testing_support

}  // namespace nivalo
