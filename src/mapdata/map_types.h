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
// Map units per metre at zoom exponent 0: 1 / (2 pi kEarthRadius).
constexpr double kUnitsPerMetreAtZoom0 = 2.4985079e-8;
// Polyline type of a roundabout's roads.
constexpr int32_t kRoundaboutType = 12;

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

}  // namespace nivalo
