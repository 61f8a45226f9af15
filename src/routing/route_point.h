// The records a route keeps per point: the point itself (position, street, road, speed and the
// roundabout and branch attributes manoeuvres are derived from) and the segment that ends at it
// (length and time, and the exit count of a roundabout entered there).
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"

namespace nivalo {

struct RoutePoint {
  int32_t x = 0, y = 0;
  // Owned by the route's (or the caller's) street-name set; null = none.
  const std::u16string* name = nullptr;
  int32_t roadId = -1;
  int32_t nodeId = -1;
  uint32_t value = 0;
  uint8_t speed = 0;  // km/h of the segment that ends here; 0 = unknown
  // Bits 0-2 branches at a road-graph node (mod 8), bit 3 roundabout, bits 4-6 road grade;
  // bit 7 belongs to whoever set it and survives emptying.
  uint8_t flags = 0;

  MapPoint Xy() const { return {x, y}; }
  // Everything but the coordinates and flag bit 7 back to "none".
  void MakeEmpty() {
    name = nullptr;
    roadId = -1;
    nodeId = -1;
    value = 0;
    speed = 0;
    flags &= 0x80;
  }
};

// Each distinct street name once, in code-unit order; route points point at the entries.
using StreetNameSet = std::set<std::u16string>;

constexpr uint8_t kRoutePointRoundabout = 1u << 3;
constexpr uint8_t kRoutePointBranchMask = 7;

// Growable array of route points with the header and capacity rule of the other point arrays.
// Unlike PointArray::SetCount, SetCount keeps the old points up to the smaller count; storage
// that is replaced is filled with empty points and resets the cursor.
class RoutePointArray {
 public:
  RoutePointArray() = default;
  explicit RoutePointArray(uint32_t growStep) : step_(growStep) {}
  RoutePointArray(const RoutePointArray&) = delete;
  RoutePointArray& operator=(const RoutePointArray&) = delete;
  RoutePointArray(RoutePointArray&& o) noexcept { *this = std::move(o); }
  RoutePointArray& operator=(RoutePointArray&& o) noexcept;

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  RoutePoint* data() { return data_.get(); }
  const RoutePoint* data() const { return data_.get(); }
  RoutePoint& operator[](uint32_t i) { return data_[i]; }
  const RoutePoint& operator[](uint32_t i) const { return data_[i]; }
  RoutePoint* begin() { return data_.get(); }
  RoutePoint* end() { return data_.get() + count_; }
  const RoutePoint* begin() const { return data_.get(); }
  const RoutePoint* end() const { return data_.get() + count_; }
  RoutePoint& back() { return data_[count_ - 1]; }
  const RoutePoint& back() const { return data_[count_ - 1]; }

  void Free();
  bool SetCount(uint32_t n);
  // As SetCount, but every point is empty afterwards when the storage was replaced.
  bool Reset(uint32_t n);
  bool Append(const RoutePoint& p);
  bool Erase(uint32_t first, uint32_t n);
  void AppendAll(const RoutePointArray& other);
  // Before index i; into an empty array only i = 0.
  bool InsertAt(const RoutePoint& p, uint32_t i);
  bool InsertArray(const RoutePointArray& other, uint32_t i);
  // other[first..last]; first > last wraps around the end of other.
  void AppendRange(const RoutePointArray& other, uint32_t first, uint32_t last);
  // Of each run of consecutive points at one position only the first stays.
  void RemoveDuplicates();
  void Reverse();

  int32_t cursor = -1;

 private:
  bool Resize(uint32_t n, bool keep);

  std::unique_ptr<RoutePoint[]> data_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  uint32_t step_ = 16;
};

// Bounding rectangle of the points; false for none.
bool RoutePointBounds(RectI* bounds, const RoutePoint* points, uint32_t count);

}  // namespace nivalo
