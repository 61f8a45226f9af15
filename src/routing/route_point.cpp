/*
 * Keeps route points in one owned block that grows in steps, and computes their bounding
 * rectangle. Growing and shrinking go through Resize, which sets the count only once the storage
 * is in place and reports a failed allocation as false. Replacing the storage drops the cursor to
 * -1, and so does erasing or inserting at or before it in a filled array.
 */
#include "routing/route_point.h"

#include <algorithm>
#include <new>
#include <utility>

namespace nivalo {

RoutePointArray& RoutePointArray::operator=(RoutePointArray&& o) noexcept {
  if (this != &o) {
    data_ = std::move(o.data_);
    count_ = std::exchange(o.count_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
    cursor = std::exchange(o.cursor, -1);
    step_ = o.step_;
  }
  return *this;
}

void RoutePointArray::Free() {
  data_.reset();
  count_ = capacity_ = 0;
  cursor = -1;
}

bool RoutePointArray::Resize(uint32_t n, bool keep) {
  uint32_t newCount = count_, newCap = capacity_;
  if (StepArrayUpdateCapacity(newCount, newCap, step_, n) || (n && !data_)) {
    newCap = std::max(newCap, n);
    std::unique_ptr<RoutePoint[]> fresh;
    if (newCap) {
      fresh.reset(new (std::nothrow) RoutePoint[newCap]());
      // With keep, the old points and count survive a failed allocation; without it the array ends
      // up empty.
      if (!fresh) {
        if (!keep) Free();
        return false;
      }
    }
    if (keep)
      for (uint32_t i = 0, m = std::min(count_, n); i < m; ++i) fresh[i] = data_[i];
    data_ = std::move(fresh);
    capacity_ = newCap;
    cursor = -1;
  } else if (!keep) {
    for (uint32_t i = 0; i < n; ++i) data_[i] = RoutePoint{};
  } else {
    // Points uncovered inside the old storage start empty as well.
    for (uint32_t i = count_; i < n; ++i) data_[i] = RoutePoint{};
  }
  count_ = n;
  return true;
}

bool RoutePointArray::SetCount(uint32_t n) { return Resize(n, true); }

// Every point comes out empty, also when the old storage is reused.
bool RoutePointArray::Reset(uint32_t n) { return Resize(n, false); }

// p must not be an element of this array, since growing can release the storage it lies in.
bool RoutePointArray::Append(const RoutePoint& p) {
  const uint32_t at = count_;
  if (!Resize(count_ + 1, true)) return false;
  data_[at] = p;
  return true;
}

bool RoutePointArray::Erase(uint32_t first, uint32_t n) {
  if (first >= count_) return false;
  // Clipped to what follows first: of ten points, first 8 with n 5 removes two.
  n = std::min(n, count_ - first);
  if (cursor >= 0 && first <= uint32_t(cursor)) cursor = -1;
  std::move(data_.get() + first + n, data_.get() + count_, data_.get() + first);
  return Resize(count_ - n, true);
}

void RoutePointArray::AppendAll(const RoutePointArray& other) {
  for (const RoutePoint& p : other) Append(p);
}

bool RoutePointArray::InsertAt(const RoutePoint& p, uint32_t i) {
  if (count_ == 0) {
    if (i != 0 || !Resize(1, false)) return false;
    data_[0] = p;
    return true;
  }
  if (i >= count_) return false;
  if (cursor >= 0 && uint32_t(cursor) >= i) cursor = -1;
  if (!Resize(count_ + 1, true)) return false;
  // count_ already includes the new slot, so count_ - 1 is the old end; moving from the back keeps
  // overlapping points intact.
  std::move_backward(data_.get() + i, data_.get() + count_ - 1, data_.get() + count_);
  data_[i] = p;
  return true;
}

bool RoutePointArray::InsertArray(const RoutePointArray& other, uint32_t i) {
  if (other.empty()) return true;
  if (count_ == 0) {
    if (i != 0 || !Resize(other.count_, false)) return false;
    std::copy(other.begin(), other.end(), data_.get());
    cursor = other.cursor;
    return true;
  }
  if (i >= count_) return false;
  if (cursor >= 0 && uint32_t(cursor) >= i) cursor = -1;
  const uint32_t old = count_, n = other.count_;
  if (!Resize(old + n, true)) return false;
  // With four points and two inserted at 1, points 1 to 3 move to 3 to 5.
  std::move_backward(data_.get() + i, data_.get() + old, data_.get() + old + n);
  std::copy(other.begin(), other.end(), data_.get() + i);
  return true;
}

void RoutePointArray::AppendRange(const RoutePointArray& other, uint32_t first, uint32_t last) {
  const uint32_t n = other.count_;
  if (first >= n || last >= n) return;
  if (first <= last) {
    for (uint32_t k = first; k <= last; ++k) Append(other[k]);
    return;
  }
  // With five points in other, first 3 and last 1 append 3, 4, 0, 1.
  for (uint32_t k = first; k < n; ++k) Append(other[k]);
  for (uint32_t k = 0; k <= last; ++k) Append(other[k]);
}

void RoutePointArray::RemoveDuplicates() {
  if (count_ < 2) return;
  uint32_t out = 1;
  for (uint32_t i = 1; i < count_; ++i) {
    // Compared with the last point kept, so positions A A B A become A B A.
    if (data_[i].x == data_[out - 1].x && data_[i].y == data_[out - 1].y) continue;
    if (out != i) data_[out] = data_[i];
    ++out;
  }
  if (out != count_) Resize(out, true);
}

void RoutePointArray::Reverse() {
  // Whole records swap, attributes included; the middle one of an odd count stays.
  for (uint32_t k = 0; k < count_ / 2; ++k) std::swap(data_[k], data_[count_ - 1 - k]);
}

bool RoutePointBounds(RectI* bounds, const RoutePoint* points, uint32_t count) {
  if (!points || count == 0) return false;
  // Starting from the first point rather than zeros keeps the origin out of the rectangle; a
  // single point gives zero width and height.
  RectI r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (uint32_t i = 1; i < count; ++i) {
    r.x0 = std::min(r.x0, points[i].x);
    r.y0 = std::min(r.y0, points[i].y);
    r.x1 = std::max(r.x1, points[i].x);
    r.y1 = std::max(r.y1, points[i].y);
  }
  if (bounds) *bounds = r;
  return true;
}

}  // namespace nivalo
