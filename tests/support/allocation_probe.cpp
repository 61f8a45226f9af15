// Replaces the program's operator new, plain and nothrow (and the deletes that go with them),
// with malloc and free plus a record of the requests while a probe watches. The aligned forms
// keep the library's own pair. Blocks are weighed by malloc_usable_size, the same at the new
// and at the delete.
#include "support/allocation_probe.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargest{0};
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};

void RaiseTo(std::atomic<int64_t>& value, int64_t to) {
  int64_t seen = value.load(std::memory_order_relaxed);
  while (to > seen && !value.compare_exchange_weak(seen, to)) {
  }
}

void* Allocate(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (gWatching.load(std::memory_order_relaxed)) {
    size_t seen = gLargest.load(std::memory_order_relaxed);
    while (n > seen && !gLargest.compare_exchange_weak(seen, n)) {
    }
    RaiseTo(gPeak, gHeld += int64_t(malloc_usable_size(p)));
  }
  return p;
}

void Free(void* p) {
  if (p && gWatching.load(std::memory_order_relaxed)) gHeld -= int64_t(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace nivalo {

namespace testing_support {

AllocationProbe::AllocationProbe() {
  gLargest = 0;
  gHeld = 0;
  gPeak = 0;
  gWatching = true;
}
AllocationProbe::~AllocationProbe() { gWatching = false; }
size_t AllocationProbe::Largest() const { return gLargest.load(); }
size_t AllocationProbe::Peak() const { return size_t(gPeak.load()); }

}  // namespace testing_support

}  // namespace nivalo
