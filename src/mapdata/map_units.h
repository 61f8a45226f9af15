// Map units, cells and square ids (the cell rule is described in map_types.h).
#pragma once
#include <cstdint>

#include "mapdata/map_types.h"

namespace nivalo {

// Integer helpers of the cell rule and the raster walks.
inline int32_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return int32_t(q);
}
inline int Sign(int64_t v) { return (v > 0) - (v < 0); }

// The cell rule: truncation toward zero, one less for a negative coordinate. Values beyond the
// i32 range are clamped so that damaged input cannot make the conversion undefined.
int32_t CellOf(double scaled, bool negative);
// Truncates a double into the i32 range.
int32_t TruncToInt(double v);

// Degrees to map units at a zoom level: each value times 1 / (360 / 2^zoom) in single precision,
// truncated; zoom levels of 32 and more give 0.
MapPoint DegreesToMapUnits(float longitude, float latitude, uint8_t zoom);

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

}  // namespace nivalo
