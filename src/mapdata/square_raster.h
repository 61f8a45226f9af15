// The square raster: which squares of a map cover a point or a rectangle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mapdata/growable_array.h"
#include "mapdata/map_units.h"
#include "mapdata/map_types.h"

namespace nivalo {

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
// Whether the point's cell (at the grid's square size and the given level) lies in one of the
// grid's cell rectangles; false for a grid without rectangles.
bool RegionListContainsPoint(const SquareGrid& grid, MapPoint p, int level);

}  // namespace nivalo
