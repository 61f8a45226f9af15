// The program's own growable arrays: capacity grows in steps, and a failed allocation leaves
// the array as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "mapdata/map_types.h"

namespace nivalo {

// The capacity rule shared by the growable arrays. Returns whether the storage must be replaced;
// count and capacity are updated.
bool StepArrayUpdateCapacity(uint32_t& count, uint32_t& capacity, uint32_t step, uint32_t n);

// Growable array of plain records with the device's header: count, cursor (-1 none), capacity,
// grow step. Copying is not allowed (the storage is owned).
template <class T>
class StepArray {
 public:
  explicit StepArray(uint32_t growStep = 16) : step_(growStep) {}
  StepArray(const StepArray&) = delete;
  StepArray& operator=(const StepArray&) = delete;
  StepArray(StepArray&& o) noexcept { *this = std::move(o); }
  StepArray& operator=(StepArray&& o) noexcept {
    if (this != &o) {
      data_ = std::move(o.data_);
      count_ = std::exchange(o.count_, 0);
      capacity_ = std::exchange(o.capacity_, 0);
      cursor = std::exchange(o.cursor, -1);
      step_ = o.step_;
    }
    return *this;
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t growStep() const { return step_; }
  void SetGrowStep(uint32_t step) { step_ = step; }
  bool empty() const { return count_ == 0; }
  T& operator[](uint32_t i) { return data_[i]; }
  const T& operator[](uint32_t i) const { return data_[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + count_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + count_; }

  // Frees the storage.
  void Free() {
    data_.reset();
    count_ = capacity_ = 0;
    cursor = -1;
  }

  // Sets the count. Replaced storage is not copied: the content is lost (callers fill it).
  void SetCount(uint32_t n) {
    if (n == count_) return;
    bool replace = count_ == 0 || step_ == 0 || !(n <= capacity_ && capacity_ < n + step_);
    if (replace) {
      data_.reset(n ? new T[n]() : nullptr);
      capacity_ = n;
    }
    count_ = n;
    cursor = -1;
  }

  void Append(const T& v) {
    uint32_t oldCount = count_;
    uint32_t newCap = capacity_;
    uint32_t newCount = count_;
    if (StepArrayUpdateCapacity(newCount, newCap, step_, count_ + 1)) Reallocate(newCap, oldCount);
    count_ = newCount;
    capacity_ = newCap;
    data_[oldCount] = v;
  }

  void AppendAll(const StepArray& src) {
    for (uint32_t i = 0; i < src.count(); ++i) Append(src[i]);
  }
  // src[first..last]; nothing for a bad range.
  void AppendRange(const StepArray* src, int64_t first, int64_t last) {
    if (!src || first < 0 || last < 0 || first >= src->count() || last >= src->count() ||
        first > last)
      return;
    for (int64_t i = first; i <= last; ++i) Append((*src)[uint32_t(i)]);
  }
  // For last < first: src[first..count-1] then src[0..last].
  void AppendRangeWrapped(const StepArray* src, int64_t first, int64_t last) {
    if (!src || src->count() == 0) return;
    if (first <= last) return AppendRange(src, first, last);
    int64_t n = src->count();
    first = ((first % n) + n) % n;
    last = ((last % n) + n) % n;
    AppendRange(src, first, n - 1);
    AppendRange(src, 0, last);
  }
  // src[last], src[last - 1], ..., src[first].
  void AppendRangeReversed(const StepArray* src, int64_t first, int64_t last) {
    if (!src || first < 0 || last < 0 || first >= src->count() || last >= src->count() ||
        first > last)
      return;
    for (int64_t i = last; i >= first; --i) Append((*src)[uint32_t(i)]);
  }

  bool Erase(uint32_t first, uint32_t n) {
    if (first >= count_) return false;
    if (n > count_ - first) n = count_ - first;
    uint32_t newCount = count_, newCap = capacity_;
    uint32_t target = count_ - n;
    if (cursor >= 0 && first <= uint32_t(cursor)) cursor = -1;
    if (StepArrayUpdateCapacity(newCount, newCap, step_, target)) {
      std::unique_ptr<T[]> fresh(newCap ? new T[newCap]() : nullptr);
      for (uint32_t i = 0; i < first; ++i) fresh[i] = data_[i];
      for (uint32_t i = first + n; i < count_; ++i) fresh[i - n] = data_[i];
      data_ = std::move(fresh);
      cursor = -1;
    } else {
      for (uint32_t i = first + n; i < count_; ++i) data_[i - n] = data_[i];
    }
    count_ = newCount;
    capacity_ = newCap;
    return true;
  }

  // Exact match; from the end gives the last match.
  bool Find(const T& v, bool fromEnd, uint32_t* index) const {
    if (fromEnd) {
      for (uint32_t i = count_; i-- > 0;)
        if (data_[i] == v) {
          if (index) *index = i;
          return true;
        }
    } else {
      for (uint32_t i = 0; i < count_; ++i)
        if (data_[i] == v) {
          if (index) *index = i;
          return true;
        }
    }
    return false;
  }

  int32_t cursor = -1;

 private:
  void Reallocate(uint32_t newCap, uint32_t keep) {
    std::unique_ptr<T[]> fresh(newCap ? new T[newCap]() : nullptr);
    for (uint32_t i = 0; i < keep && i < newCap; ++i) fresh[i] = data_[i];
    data_ = std::move(fresh);
    cursor = -1;
  }

  std::unique_ptr<T[]> data_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  uint32_t step_ = 16;
};

using PointArray = StepArray<MapPoint>;
using PointArrayF = StepArray<PointF>;
using ValuePointArray = StepArray<ValuePoint>;

// Owned pointers to objects with a virtual destructor.
template <class T>
class PtrArray {
 public:
  explicit PtrArray(int32_t growStep = 32) : step_(growStep) {}
  ~PtrArray() { Clear(); }
  PtrArray(const PtrArray&) = delete;
  PtrArray& operator=(const PtrArray&) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  T* operator[](int32_t i) const { return data_[i]; }
  T* const* begin() const { return data_.get(); }
  T* const* end() const { return data_.get() + count_; }

  // Deletes every element and frees the storage.
  void Clear() {
    for (int32_t i = 0; i < count_; ++i) delete data_[i];
    data_.reset();
    count_ = capacity_ = 0;
    cursor = -1;
  }
  // Clears, then n null slots.
  void Allocate(int32_t n) {
    Clear();
    if (n > 0) {
      data_.reset(new T*[size_t(n)]());
      count_ = capacity_ = n;
    }
  }
  // Room for n elements without changing the count.
  void Reserve(int32_t n) {
    if (n <= capacity_) return;
    std::unique_ptr<T*[]> fresh(new T*[size_t(n)]());
    for (int32_t i = 0; i < count_; ++i) fresh[i] = data_[i];
    data_ = std::move(fresh);
    capacity_ = n;
  }
  void Append(T* p) {
    if (count_ >= capacity_) Reserve(capacity_ + (step_ > 0 ? step_ : 1));
    data_[count_++] = p;
  }
  void Set(int32_t i, T* p) { data_[i] = p; }

  int32_t cursor = -1;

 private:
  std::unique_ptr<T*[]> data_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t step_ = 32;
};

}  // namespace nivalo
