/*
 * Converts between degrees, map units, square cells and square ids, without keeping state. Points
 * become cells by the cell rule, cells combine with the row width into an id, and the inverse
 * recovers the cell so that an id can be turned into its unit rectangle.
 */
#include "mapdata/map_units.h"
#include "mapdata/map_types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivalo {

int32_t TruncToInt(double v) {
  // NaN is unequal to itself; converting it to an integer would be undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

int32_t CellOf(double scaled, bool negative) {
  int32_t c = TruncToInt(scaled);
  // Keeps the cell below zero apart from cell 0: -0.5 truncates to 0 and becomes -1. An exact -1.0
  // becomes -2.
  if (negative && c != std::numeric_limits<int32_t>::min()) --c;
  return c;
}

MapPoint DegreesToMapUnits(float longitude, float latitude, uint8_t zoom) {
  if (zoom >= 32) return {0, 0};
  const float perUnit = 360.0f / std::ldexp(1.0f, zoom);
  const float factor = 1.0f / perUnit;
  return {TruncToInt(longitude * factor), TruncToInt(latitude * factor)};
}

uint32_t PointToSquareId(MapPoint p, int level, uint32_t squareSize) {
  if (squareSize == 0 || squareSize > kArcSecondsPerCircle) return 0;
  uint32_t perRow = kArcSecondsPerCircle / squareSize;
  double u = std::ldexp(1.0, level) / perRow;
  int32_t col = CellOf(p.x / u, p.x < 0);
  int32_t row = CellOf(p.y / u, p.y < 0);
  // Unsigned arithmetic lets a negative row wrap: with 10 squares per row, cell {9, -1} gives 9 -
  // 10, which is -1 as i32.
  return uint32_t(col) + uint32_t(row) * perRow;
}

int SquareSizeToLevel(uint32_t size) {
  if (size < 31) return 26;
  if (size < 46) return 25;
  if (size < 91) return 24;
  if (size < 121) return 23;
  if (size < 361) return 22;
  if (size < 901) return 20;
  if (size < 1801) return 18;
  if (size < 3601) return 16;
  if (size < 9001) return 13;
  if (size <= 36000) return 12;
  return 11;
}

MapPoint UnitsToCell(MapPoint p, float cellSize, int level) {
  int shift = kUnitLevel - level;
  int32_t x = p.x >> shift, y = p.y >> shift;
  float inv = 1.0f / cellSize;
  return {CellOf(double(float(x) * inv), x < 0), CellOf(double(float(y) * inv), y < 0)};
}

RectI UnitRectToCells(const RectI& r, float cellSize, int level) {
  MapPoint a = UnitsToCell({r.x0, r.y0}, cellSize, level);
  MapPoint b = UnitsToCell({r.x1, r.y1}, cellSize, level);
  return {a.x, a.y, b.x, b.y};
}

RectI DegreeRectToCells(const RectF& r, int level) {
  float cell = float(360.0 / std::ldexp(1.0, level));
  float inv = 1.0f / cell;
  return {TruncToInt(r.x0 * inv), TruncToInt(r.y0 * inv), TruncToInt(r.x1 * inv),
          TruncToInt(r.y1 * inv)};
}

RectF SquareRectToDegrees(const RectI& c, float d) {
  // Cell rectangles are inclusive, so the far edge is the start of the next cell; the 64-bit sum
  // cannot overflow at INT32_MAX.
  return {float(c.x0) * d, float(c.y0) * d, float(int64_t(c.x1) + 1) * d,
          float(int64_t(c.y1) + 1) * d};
}

RectI SquareRectToUnits(const RectI& c, uint32_t perRow) {
  if (perRow == 0) return {};
  float u = float(kUnitsPerCircle) / float(perRow);
  return {TruncToInt(float(c.x0) * u), TruncToInt(float(c.y0) * u),
          TruncToInt(float(int64_t(c.x1) + 1) * u), TruncToInt(float(int64_t(c.y1) + 1) * u)};
}

MapPoint SquareIdToCell(uint32_t id, uint32_t perRow) {
  if (perRow == 0) return {};
  int64_t sid = int32_t(id);
  // The shift by one keeps the column within 0..perRow - 1. With 10 per row, id -11 gives q = -1
  // and r = 0, hence column 9 of row -2, and 9 - 20 is -11 again.
  if (sid < 0) {
    int64_t q = (sid + 1) / int64_t(perRow), r = (sid + 1) % int64_t(perRow);
    return {int32_t(int64_t(perRow) + r - 1), int32_t(q - 1)};
  }
  return {int32_t(sid % perRow), int32_t(sid / perRow)};
}

RectI SquareBounds(uint32_t id, uint32_t perRow, float degreesPerSquare) {
  double u = double(float(double(kUnitsPerCircle) * degreesPerSquare)) * 0.002777777777777778;
  MapPoint c = SquareIdToCell(id, perRow);
  double x0 = c.x * u, y0 = c.y * u;
  auto rnd = [](double v) { return TruncToInt(std::round(v)); };
  return {rnd(x0), rnd(y0), rnd(x0 + u), rnd(y0 + u)};
}

}  // namespace nivalo
