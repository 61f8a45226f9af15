// Map units, square cells, the square raster and the plane and spherical geometry used by the
// map data, plus the program's own growable arrays.
//
// A map point is {x, y} in level-26 units: the full circle is 2^26 units, x grows east, y north.
// Square sizes are arc-seconds (1296000 per circle). A cell {col, row} is found by truncation
// toward zero, minus one for a negative coordinate, everywhere in the program; square ids are
// col + row * squaresPerRow in wrapping 32-bit arithmetic (negative as i32 south of the equator
// or west of column 0), and ids are compared as signed 32-bit numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace nivalo {

constexpr uint32_t kUnitsPerCircle = 1u << 26;
constexpr uint32_t kArcSecondsPerCircle = 1296000;
constexpr int kUnitLevel = 26;
constexpr int kMaxLevel = 26;
// Units to radians: pi / 2^25.
constexpr double kRadiansPerUnit = 9.362675707309822e-8;
constexpr float kDegreesPerArcSecond = 0.00027777778f;
// Degrees to map units (2^26 / 360); callers truncate.
constexpr double kUnitsPerDegree = 186413.52;

struct MapPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct PointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

// Inclusive rectangles: units or cells (i32), degrees (f32).
struct RectI {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const RectI&, const RectI&) = default;
};
struct RectF {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};

// A polyline point with its per-point value.
struct ValuePoint {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t value = 0;
  friend bool operator==(const ValuePoint&, const ValuePoint&) = default;
};

// A point prepared for repeated spherical distances.
struct GeoReference {
  double sinLon = 0, cosLon = 1, sinLat = 0, cosLat = 1;
  double radiansPerUnit = kRadiansPerUnit;
  int32_t x = 0, y = 0;
  static GeoReference FromPoint(MapPoint p, double radiansPerUnit = kRadiansPerUnit);
};

// Which vertices of a polyline the nearest point came from: {i, i + 1 or i, flag}; flag 1 when
// the nearest point is vertex `second`, 0 for a foot on segment i (or a vertex equal to P).
struct SegmentRecord {
  int32_t first = -1;
  int32_t second = -1;
  int32_t flag = 0;
  friend bool operator==(const SegmentRecord&, const SegmentRecord&) = default;
};

struct KeyValuePair {
  int32_t key = 0;
  uint32_t value = 0;
};

// ---- growable arrays --------------------------------------------------------------------------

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
        if (data_[i] == v) return (index && (*index = i, true)), true;
    } else {
      for (uint32_t i = 0; i < count_; ++i)
        if (data_[i] == v) return (index && (*index = i, true)), true;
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

// ---- units, cells and ids ----------------------------------------------------------------------

// The cell rule: truncation toward zero, one less for a negative coordinate. Values beyond the
// i32 range are clamped so that damaged input cannot make the conversion undefined.
int32_t CellOf(double scaled, bool negative);
// Truncates a double into the i32 range.
int32_t TruncToInt(double v);

uint32_t PointToSquareId(MapPoint p, int level, uint32_t squareSize);
int SquareSizeToLevel(uint32_t squareSize);
MapPoint UnitsToCell(MapPoint p, float cellSize, int level);
RectI UnitRectToCells(const RectI& r, float cellSize, int level);
RectI DegreeRectToCells(const RectF& r, int level);
// Cell rectangle to degrees / level-26 units for a raster of `perRow` squares.
RectF SquareRectToDegrees(const RectI& cells, float degreesPerSquare);
RectI SquareRectToUnits(const RectI& cells, uint32_t perRow);
// Square id to its level-26 rectangle.
RectI SquareBounds(uint32_t id, uint32_t perRow, float degreesPerSquare);
// Square id back to {col, row} (the inverse of col + row * perRow with the cell rule).
MapPoint SquareIdToCell(uint32_t id, uint32_t perRow);

// ---- the square raster ---------------------------------------------------------------------------

class SquareGrid {
 public:
  SquareGrid();
  SquareGrid(const SquareGrid&) = delete;
  SquareGrid& operator=(const SquareGrid&) = delete;

  bool SetSquareSize(uint32_t size);
  void Reset();
  bool SetFromPolygon(const PointF outline[4]);
  bool ClipToBounds(const RectI& bounds);
  void PolygonsToUnits(int level);
  bool NextSquareId(uint32_t* id);
  void RewindSquares();
  bool ContainsCell(MapPoint cell) const;
  bool IntersectsRect(const RectI& cells) const;
  int32_t CountSquares() const;
  bool SetAroundPoint(MapPoint p, int level);
  bool SetAroundPointRadius(MapPoint p, int level, int32_t dx, int32_t dy);
  void StartSpiral(MapPoint p, int level, const RectI* bounds);
  bool NextSpiralSquare(uint32_t* id, const SquareGrid* filter = nullptr);
  void StartSpiralAlongSegment(MapPoint a, MapPoint b, int level);
  float UnitsPerCell(int level) const;

  uint8_t valid = 0;
  int32_t rectCount = 0;
  RectI rects[2];
  int32_t perRow = 0;
  float degreesPerSquare = 0;
  uint32_t squareSize = 0;
  float unitsPerCell = 0;  // of the spiral walk

  // Row-major iterator.
  int32_t iterRect = 0, iterCol = 0, iterRow = 0;
  int32_t lastRect = 0, lastCol = 0, lastRow = 0;

  // Spiral iterator.
  int32_t ring = 0, maxRing = 0, stepsLeft = 0, stepX = 0, stepY = 0;
  MapPoint current, start;
  RectI bound;
  uint8_t spiralFlags = 0;  // bits 0-1 turns of the ring, bit 2 bounding rectangle in force

  // View outline parts in degrees (the second shifted by -360) and in level-26 units.
  PointArrayF floatPolys[2];
  PointArray unitPolys[2];

 private:
  void SetWrappedColumns(RectI r);
  bool CellPasses(MapPoint cell, const SquareGrid* filter) const;
};

MapPoint PointToCell(const SquareGrid& grid, PointF degrees);

// ---- plane geometry ----------------------------------------------------------------------------

bool PointEqual(MapPoint a, MapPoint b);
bool PointLess(MapPoint a, MapPoint b);
float SquaredLengthF(MapPoint v);
void RectExtend(RectI& r, MapPoint p);
void RectExtendF(RectF& r, PointF p);
void ExtendRectF(RectF& r, const RectF& other);
bool RectIntersect(const RectI& a, const RectI& b, RectI* out);
bool BoundsOfPointsF(const PointF* pts, size_t n, RectF* out);
bool PointInPolygon(const MapPoint* poly, size_t n, MapPoint p);
bool PointInPolygonF(const PointF* poly, size_t n, PointF p);
bool PolygonMeetsRect(const MapPoint* poly, size_t n, const RectI& r);
bool PolygonMeetsRectF(const PointF* poly, size_t n, const RectF& r);
bool ClipMapSegmentToRect(const RectI& r, MapPoint a, MapPoint b);
bool ClipMapSegmentToRectF(const RectF& r, PointF a, PointF b);
float PolygonAreaF(const PointF* poly, size_t n);
double AbsD(double v);
void SortPairsByKey(KeyValuePair* pairs, int32_t first, int32_t last);
bool LessByFirstWord(const void* a, const void* b);
bool LessBySecondWord(const void* a, const void* b);
// The drawing engine's approximate integer square root and quad clipping, kept here because
// the map data library does not link the drawing engine.
namespace mapdata_detail {
int32_t ApproxIntSqrt(int32_t v);
// Clips a 4-point outline to a rectangle (x >= x0, y >= y0, x <= x1, y <= y1 in turn); returns 2
// with the polygon when at least 3 points remain, else 1.
int ClipQuadToRect(const PointF quad[4], const RectF& r, PointF* out, int* outCount);
}  // namespace mapdata_detail

// ---- spherical geometry ------------------------------------------------------------------------

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);
double Vec3Dot(const Vec3& a, const Vec3& b);
bool Vec3Normalize(Vec3& v);

// Central angle between two points given by their sines and cosines (clamped acos).
double CentralAngle(const GeoReference& a, MapPoint b);
bool PolylineAngularLength(const ValuePoint* pts, size_t n, float* angle);

// Angular distance from P to a polyline. With a direction, candidates of segments running along
// it compete for a forward best; when one exists the outputs (and the returned angle) describe it.
float PointToPolylineDistance(const GeoReference& p, size_t n, const MapPoint* pts,
                              const int32_t* values, const MapPoint* direction,
                              ValuePoint* nearest, SegmentRecord* segment);

}  // namespace nivalo
