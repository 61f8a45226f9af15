/*
 * Keeps the squares of a map as at most two inclusive cell rectangles and walks them.
 * SetSquareSize comes first, since the cell arithmetic divides by perRow or degreesPerSquare. The
 * rectangles are then set from an outline in degrees or from a point; columns running past the end
 * of a row become a second rectangle that starts at column 0. They can be read row by row through
 * NextSquareId or outwards from a point through StartSpiral and NextSpiralSquare. The two walks
 * keep separate positions, but both depend on the same rectangles.
 */
#include "mapdata/square_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/approx_sqrt.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"

namespace nivalo {

SquareGrid::SquareGrid() { Reset(); }

// RewindSquares must come after rectCount is cleared, or the iterator would start in an old
// rectangle.
void SquareGrid::Reset() {
  valid = 0;
  rectCount = 0;
  perRow = 0;
  degreesPerSquare = 0;
  squareSize = 0;
  for (auto& p : floatPolys) p.SetCount(4);
  for (auto& p : unitPolys) p.SetCount(4);
  RewindSquares();
}

// Only a size that divides the circle is taken, so a row holds a whole number of squares and
// columns can wrap. A refused size leaves the earlier setting in force.
bool SquareGrid::SetSquareSize(uint32_t size) {
  if (size == 0 || kArcSecondsPerCircle % size != 0) return false;
  squareSize = size;
  perRow = int32_t(kArcSecondsPerCircle / size);
  degreesPerSquare = float(size) * kDegreesPerArcSecond;
  valid = 1;
  return true;
}

// 2^level units make up a row: at level 10 with 4 squares per row a cell is 256 units wide. Gives
// 0 until a square size is set.
float SquareGrid::UnitsPerCell(int level) const {
  return perRow ? float(std::ldexp(1.0, level)) / float(perRow) : 0.0f;
}

bool RegionListContainsPoint(const SquareGrid& g, MapPoint p, int level) {
  if (g.rectCount <= 0 || g.perRow <= 0) return false;
  const MapPoint c = UnitsToCell(p, g.UnitsPerCell(level), level);
  // The second limit keeps the index inside the two-element array whatever the public rectCount
  // holds.
  for (int32_t i = 0; i < g.rectCount && i < 2; ++i) {
    const RectI& r = g.rects[i];
    if (r.x0 <= c.x && c.x <= r.x1 && r.y0 <= c.y && c.y <= r.y1) return true;
  }
  return false;
}

MapPoint PointToCell(const SquareGrid& g, PointF d) {
  float inv = 1.0f / g.degreesPerSquare;
  return {CellOf(double(d.x * inv), d.x < 0), CellOf(double(d.y * inv), d.y < 0)};
}

void SquareGrid::RewindSquares() {
  iterRect = 0;
  iterCol = rectCount > 0 ? rects[0].x0 : 0;
  iterRow = rectCount > 0 ? rects[0].y0 : 0;
}

// Replaces the rectangles and the outlines in degrees; unitPolys keeps its old points until
// PolygonsToUnits is called.
bool SquareGrid::SetFromPolygon(const PointF outline[4]) {
  if (!valid || perRow <= 0) return false;
  RectF b;
  BoundsOfPointsF(outline, 4, &b);
  MapPoint c0 = PointToCell(*this, {b.x0, b.y0});
  MapPoint c1 = PointToCell(*this, {b.x1, b.y1});
  int64_t width = int64_t(c1.x) - c0.x + 1;
  auto shifted = [&](PointArrayF& dst, const PointF* src, float dx) {
    dst.SetCount(4);
    for (int i = 0; i < 4; ++i) dst[i] = {src[i].x + dx, src[i].y};
  };
  rects[0] = {c0.x, c0.y, c1.x, c1.y};
  if (width >= perRow) {
    rects[0].x0 = 0;
    rects[0].x1 = perRow - 1;
    rectCount = 1;
    shifted(floatPolys[0], outline, -360.0f * float(c0.x / perRow));
  } else {
    // Moves the first column into 0..perRow-1 and the outline by the same whole turns. With perRow
    // 10, columns -3..2 give k = -1, x0 = 7 and x1 = 12, so the outline moves by +360 degrees and
    // the rectangles become 7..9 and 0..2.
    int32_t k = FloorDiv(c0.x, perRow);
    int32_t x0 = int32_t(int64_t(c0.x) - int64_t(k) * perRow);
    shifted(floatPolys[0], outline, -360.0f * float(k));
    int64_t x1 = int64_t(x0) + width - 1;
    rects[0].x0 = x0;
    if (x1 < perRow) {
      rects[0].x1 = int32_t(x1);
      rectCount = 1;
    } else {
      rects[1] = {0, c0.y, int32_t(x1 - perRow), c1.y};
      rects[0].x1 = perRow - 1;
      rectCount = 2;
      PointF first[4];
      for (int i = 0; i < 4; ++i) first[i] = floatPolys[0][i];
      shifted(floatPolys[1], first, -360.0f);
    }
  }
  RewindSquares();
  return true;
}

// Rectangles that miss the bounds drop out and a later one moves into the gap, taking its outlines
// along so that indexes still match. The outlines themselves are not clipped. Returns false when
// nothing is left.
bool SquareGrid::ClipToBounds(const RectI& bounds) {
  if (!valid || rectCount == 0) return false;
  int32_t kept = 0;
  for (int32_t i = 0; i < rectCount; ++i) {
    RectI r;
    if (!RectIntersect(rects[i], bounds, &r)) continue;
    if (kept != i) {
      floatPolys[kept].SetCount(4);
      unitPolys[kept].SetCount(4);
      for (uint32_t k = 0; k < 4; ++k) {
        floatPolys[kept][k] = floatPolys[i][k];
        unitPolys[kept][k] = unitPolys[i][k];
      }
    }
    rects[kept++] = r;
  }
  rectCount = kept;
  RewindSquares();
  return kept > 0;
}

void SquareGrid::PolygonsToUnits(int level) {
  float factor = float(std::ldexp(1.0, level)) * 0.0027777778f;
  for (int part = 0; part < 2; ++part) {
    unitPolys[part].SetCount(floatPolys[part].count());
    for (uint32_t i = 0; i < floatPolys[part].count(); ++i)
      unitPolys[part][i] = {TruncToInt(floatPolys[part][i].x * factor),
                            TruncToInt(floatPolys[part][i].y * factor)};
  }
}

// Gives the square at the iterator, then advances: along the row, to the next row, to the next
// rectangle. lastRect, lastCol and lastRow describe the square just given. Row 2, column 3 with 10
// per row has id 23.
bool SquareGrid::NextSquareId(uint32_t* id) {
  if (iterRect >= rectCount) return false;
  lastRect = iterRect;
  lastCol = iterCol;
  lastRow = iterRow;
  if (id) *id = uint32_t(iterCol) + uint32_t(iterRow) * uint32_t(perRow);
  const RectI& r = rects[iterRect];
  if (iterCol < r.x1) {
    ++iterCol;
  } else if (iterRow < r.y1) {
    iterCol = r.x0;
    ++iterRow;
  } else if (++iterRect < rectCount) {
    iterCol = rects[iterRect].x0;
    iterRow = rects[iterRect].y0;
  }
  return true;
}

bool SquareGrid::ContainsCell(MapPoint c) const {
  for (int32_t i = 0; i < rectCount; ++i)
    if (c.x >= rects[i].x0 && c.x <= rects[i].x1 && c.y >= rects[i].y0 && c.y <= rects[i].y1)
      return true;
  return false;
}

bool SquareGrid::IntersectsRect(const RectI& cells) const {
  for (int32_t i = 0; i < rectCount; ++i)
    if (RectIntersect(rects[i], cells, nullptr)) return true;
  return false;
}

// Summed in 64 bits and capped at INT32_MAX, because the product of two wide sides can exceed 32
// bits.
int32_t SquareGrid::CountSquares() const {
  if (!valid) return 0;
  int64_t n = 0;
  for (int32_t i = 0; i < rectCount; ++i)
    n += (int64_t(rects[i].x1) - rects[i].x0 + 1) * (int64_t(rects[i].y1) - rects[i].y0 + 1);
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Wraps columns as SetFromPolygon does but leaves the outlines alone. Rows are not wrapped.
// Callers check that perRow is positive before the division.
void SquareGrid::SetWrappedColumns(RectI r) {
  int64_t width = int64_t(r.x1) - r.x0 + 1;
  if (width >= perRow) {
    rects[0] = {0, r.y0, perRow - 1, r.y1};
    rectCount = 1;
  } else {
    int32_t k = FloorDiv(r.x0, perRow);
    int32_t x0 = int32_t(int64_t(r.x0) - int64_t(k) * perRow);
    int64_t x1 = int64_t(x0) + width - 1;
    if (x1 < perRow) {
      rects[0] = {x0, r.y0, int32_t(x1), r.y1};
      rectCount = 1;
    } else {
      rects[0] = {x0, r.y0, perRow - 1, r.y1};
      rects[1] = {0, r.y0, int32_t(x1 - perRow), r.y1};
      rectCount = 2;
    }
  }
  RewindSquares();
}

namespace {
// The centre is found in units of the given level, then shifted up to kUnitLevel, the scale of the
// points it is compared with; level must not exceed kUnitLevel.
int32_t CellCentreUnits(int32_t c, float u, int level) {
  int64_t m = TruncToInt((double(c) + 0.5) * double(u));
  return int32_t(uint32_t(m) << (kUnitLevel - level));
}
}  // namespace

// Covers a block of two by two cells: the point's own and the neighbours on the sides it lies
// nearer to. A point exactly on the centre takes the higher column and row.
bool SquareGrid::SetAroundPoint(MapPoint p, int level) {
  if (!valid || perRow <= 0) return false;
  float u = UnitsPerCell(level);
  MapPoint c = UnitsToCell(p, u, level);
  RectI r{c.x, c.y, c.x, c.y};
  if (p.x < CellCentreUnits(c.x, u, level)) r.x0 = c.x - 1; else r.x1 = c.x + 1;
  if (p.y >= CellCentreUnits(c.y, u, level)) r.y1 = c.y + 1; else r.y0 = c.y - 1;
  SetWrappedColumns(r);
  return true;
}

bool SquareGrid::SetAroundPointRadius(MapPoint p, int level, int32_t dx, int32_t dy) {
  if (!valid || perRow <= 0) return false;
  auto clampAdd = [](int64_t v) { return TruncToInt(double(v)); };
  RectI units{clampAdd(int64_t(p.x) - dx), clampAdd(int64_t(p.y) - dy),
              clampAdd(int64_t(p.x) + dx), clampAdd(int64_t(p.y) + dy)};
  SetWrappedColumns(UnitRectToCells(units, UnitsPerCell(level), level));
  return true;
}

// Call this before NextSpiralSquare and after the rectangles are set, as they limit the walk when
// no bounds are given. It also lifts any limit left by StartSpiralAlongSegment.
void SquareGrid::StartSpiral(MapPoint p, int level, const RectI* bounds) {
  unitsPerCell = UnitsPerCell(level);
  start = current = UnitsToCell(p, unitsPerCell, level);
  ring = 0;
  stepsLeft = 0;
  spiralFlags = 0;
  int64_t dx0 = int64_t(CellCentreUnits(start.x, unitsPerCell, level)) - p.x;
  int64_t dy0 = int64_t(CellCentreUnits(start.y, unitsPerCell, level)) - p.y;
  // The first step goes along the axis on which the point is farther off its cell's centre,
  // towards the point's side.
  if (std::abs(dy0) > std::abs(dx0)) {
    stepX = 0;
    stepY = dy0 <= 0 ? 1 : -1;
  } else {
    stepX = dx0 <= 0 ? 1 : -1;
    stepY = 0;
  }
  int64_t m = 0;
  auto widen = [&](const RectI& r) {
    m = std::max({m, std::abs(int64_t(start.x) - r.x0), std::abs(int64_t(r.x1) - start.x),
                  std::abs(int64_t(start.y) - r.y0), std::abs(int64_t(r.y1) - start.y)});
  };
  if (bounds) {
    widen(*bounds);
  } else {
    for (int32_t i = 0; i < rectCount; ++i) widen(rects[i]);
  }
  // With start column 5, columns 3..9 and no row farther away, m is 4 and maxRing 8.
  m *= 2;
  maxRing = m > INT32_MAX ? INT32_MAX : int32_t(m);
}

// A filter replaces this grid's rectangles, but the segment limit is still this grid's own.
bool SquareGrid::CellPasses(MapPoint cell, const SquareGrid* filter) const {
  const SquareGrid& g = filter ? *filter : *this;
  if (!g.ContainsCell(cell)) return false;
  if ((spiralFlags & 4) &&
      !(cell.x >= bound.x0 && cell.x <= bound.x1 && cell.y >= bound.y0 && cell.y <= bound.y1))
    return false;
  return true;
}

bool SquareGrid::NextSpiralSquare(uint32_t* id, const SquareGrid* filter) {
  for (;;) {
    // Ring 0 means the start cell has not been tried yet, so it is tested before any step. A
    // maxRing of 0 therefore ends the walk after that one cell.
    if (ring == 0) {
      ring = 1;
      stepsLeft = 1;
    } else {
      if (ring > maxRing) return false;
      if (stepsLeft > 0) {
        current.x += stepX;
        current.y += stepY;
        --stepsLeft;
      }
      // A quarter turn ends each leg, and ring, the leg length, grows after every second turn: 1,
      // 1, 2, 2, 3, 3. Directions run (1,0), (0,-1), (-1,0), (0,1).
      if (stepsLeft == 0) {
        int32_t t = stepX;
        stepX = stepY;
        stepY = -t;
        uint8_t turns = uint8_t((spiralFlags & 3) + 1);
        if (turns == 2) {
          ++ring;
          turns = 0;
        }
        spiralFlags = uint8_t((spiralFlags & ~3) | turns);
        stepsLeft = ring;
      }
    }
    if (CellPasses(current, filter)) {
      uint32_t col = uint32_t(current.x);
      if (current.x < 0) col += uint32_t(perRow);
      if (id) *id = col + uint32_t(current.y) * uint32_t(perRow);
      return true;
    }
  }
}

// Narrows a walk already begun by StartSpiral, whose start, current and unitsPerCell it uses.
void SquareGrid::StartSpiralAlongSegment(MapPoint a, MapPoint b, int level) {
  int64_t dcol = int64_t(current.x) - start.x, drow = int64_t(current.y) - start.y;
  int64_t sx = int64_t(a.x) - b.x, sy = int64_t(a.y) - b.y;
  int64_t s2 = sx * sx + sy * sy;
  int32_t s2i = s2 > INT32_MAX ? INT32_MAX : int32_t(s2);
  if (dcol != 0 || drow != 0) {
    // The factor 4 under the root gives twice the distance walked: 3 columns and 4 rows make q =
    // 100, a root of about 10, plus 1 for the diagonal. The ring already reached is never
    // undercut.
    int64_t q = 4 * (dcol * dcol + drow * drow);
    int32_t r = ApproxIntSqrt(q > INT32_MAX ? INT32_MAX : int32_t(q)) + ((dcol && drow) ? 1 : 0);
    maxRing = std::max(ring, r);
  } else {
    int shift = kUnitLevel - level;
    auto edge = [&](int64_t c) {
      return int64_t(TruncToInt(double(c) * double(unitsPerCell))) * (int64_t(1) << shift);
    };
    // Distance from a to the nearest edge of the start cell. A segment no longer than that cannot
    // leave the cell, so the start alone is enough; squares are compared to avoid a root.
    int64_t e =
        std::min({std::abs(a.x - edge(start.x)), std::abs(edge(int64_t(start.x) + 1) - a.x),
                  std::abs(a.y - edge(start.y)), std::abs(edge(int64_t(start.y) + 1) - a.y)});
    maxRing = (e * e < s2) ? 3 : 0;
  }
  int32_t r = ApproxIntSqrt(s2i) + 1;
  RectI units{TruncToInt(double(a.x) - r), TruncToInt(double(a.y) - r), TruncToInt(double(a.x) + r),
              TruncToInt(double(a.y) + r)};
  bound = UnitRectToCells(units, UnitsPerCell(level), level);
  spiralFlags |= 4;
}

}  // namespace nivalo
