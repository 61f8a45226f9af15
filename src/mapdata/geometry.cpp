/*
 * Converts points, rectangles and polygons between map units, degrees and square-grid cells, lists
 * the squares an area covers, and answers plane and spherical geometry questions. A SquareGrid
 * needs its square size first; a polygon, point or radius then fills one or two cell rectangles,
 * two when the columns run past the end of a row and start again at 0. Those rectangles feed a
 * row-by-row walk and a spiral walk outwards from a point, and both walks keep their position
 * inside the grid object. Conversions saturate at the 32-bit limits. The plane tests are templates
 * shared by integer and float points, while the distance code turns coordinates into unit vectors
 * on a sphere and returns angles in radians.
 */
#include "mapdata/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivalo {

namespace {

// Division rounded down instead of toward zero, for positive b. Column -5 in rows of 360 gives
// turn -1, where plain division gives 0, so subtracting the turn leaves a column from 0 to 359.
int32_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return int32_t(q);
}

int Sign(int64_t v) { return (v > 0) - (v < 0); }
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Rounding can push the dot product of two unit vectors slightly past 1 or -1, and acos or asin
// would then return NaN.
double ClampCos(double c) { return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c); }

// The x axis points to longitude 0 on the equator and z to the north pole; VectorToUnits reverses
// this mapping.
Vec3 UnitVector(MapPoint p, double radiansPerUnit) {
  double lon = p.x * radiansPerUnit, lat = p.y * radiansPerUnit;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

}  // namespace

// Keeps the sines and cosines of one point so that measuring from it to many others computes them
// once. The raw x and y are kept too, because PointToPolylineDistance compares them to detect an
// exact hit.
GeoReference GeoReference::FromPoint(MapPoint p, double rpu) {
  GeoReference g;
  double lon = p.x * rpu, lat = p.y * rpu;
  g.sinLon = std::sin(lon);
  g.cosLon = std::cos(lon);
  g.sinLat = std::sin(lat);
  g.cosLat = std::cos(lat);
  g.radiansPerUnit = rpu;
  g.x = p.x;
  g.y = p.y;
  return g;
}

// Returns true when the capacity changed, so the caller must reallocate; count is updated even
// when the result is false, unless it already equalled n.
bool StepArrayUpdateCapacity(uint32_t& count, uint32_t& capacity, uint32_t step, uint32_t n) {
  if (n == count) return false;
  count = n;
  if (step == 0) {
    capacity = n;
    return true;
  }
  // Hysteresis: the block stays while it holds n and has less than one whole step to spare, so
  // small changes of size cause no reallocation.
  if (n <= capacity && uint64_t(capacity) < uint64_t(n) + step) return false;
  // The next multiple of step strictly above n: with step 8, n = 5 gives 8 and n = 8 gives 16.
  uint32_t fresh = n + step - (n % step);
  if (fresh == capacity) return false;
  capacity = fresh;
  return true;
}

// ---- units, cells and ids ----------------------------------------------------------------------

int32_t TruncToInt(double v) {
  // NaN fails the comparison with itself and becomes 0. The limits are tested before the cast
  // because converting an out-of-range double to int is undefined behaviour.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// Truncation alone would put -0.5 and 0.5 both in cell 0, so negative input moves down by one and
// -0.5 lands in cell -1. This is not a floor: exactly -1.0 gives -2. The sign is passed in by the
// caller, and the lowest int is left alone to avoid overflow.
int32_t CellOf(double scaled, bool negative) {
  int32_t c = TruncToInt(scaled);
  if (negative && c != std::numeric_limits<int32_t>::min()) --c;
  return c;
}

// The id is column plus row times squares per row, wrapping modulo 2^32, so column -1 of row 0
// becomes 0xFFFFFFFF. An invalid size returns 0, which is also the id of the square at column 0,
// row 0.
uint32_t PointToSquareId(MapPoint p, int level, uint32_t squareSize) {
  if (squareSize == 0 || squareSize > kArcSecondsPerCircle) return 0;
  uint32_t perRow = kArcSecondsPerCircle / squareSize;
  double u = std::ldexp(1.0, level) / perRow;
  int32_t col = CellOf(p.x / u, p.x < 0);
  int32_t row = CellOf(p.y / u, p.y < 0);
  return uint32_t(col) + uint32_t(row) * perRow;
}

// Larger squares map to lower levels, and some levels are skipped. The limits are exclusive except
// the last: 3600 gives 16, 3601 gives 13, and 36000 still gives 12.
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

// cellSize is measured in units of the given level, so the point is first shifted down to that
// level. The level must not exceed kUnitLevel, or the shift count would be negative.
MapPoint UnitsToCell(MapPoint p, float cellSize, int level) {
  int shift = kUnitLevel - level;
  int32_t x = p.x >> shift, y = p.y >> shift;
  float inv = 1.0f / cellSize;
  return {CellOf(double(float(x) * inv), x < 0), CellOf(double(float(y) * inv), y < 0)};
}

// Both corners are converted to the cells that contain them, so the resulting rectangle is
// inclusive at both ends.
RectI UnitRectToCells(const RectI& r, float cellSize, int level) {
  MapPoint a = UnitsToCell({r.x0, r.y0}, cellSize, level);
  MapPoint b = UnitsToCell({r.x1, r.y1}, cellSize, level);
  return {a.x, a.y, b.x, b.y};
}

// Uses plain truncation without the step down that CellOf makes for negative values, so everything
// between -1 and 1 cell becomes 0.
RectI DegreeRectToCells(const RectF& r, int level) {
  float cell = float(360.0 / std::ldexp(1.0, level));
  float inv = 1.0f / cell;
  return {TruncToInt(r.x0 * inv), TruncToInt(r.y0 * inv), TruncToInt(r.x1 * inv),
          TruncToInt(r.y1 * inv)};
}

// Cell rectangles include their last cell, so the far edge is one past x1 and y1: with d = 0.5,
// columns 2 to 3 span 1.0 to 2.0 degrees. The addition is done in 64 bits so that the largest int
// does not overflow.
RectF SquareRectToDegrees(const RectI& c, float d) {
  return {float(c.x0) * d, float(c.y0) * d, float(int64_t(c.x1) + 1) * d,
          float(int64_t(c.y1) + 1) * d};
}

RectI SquareRectToUnits(const RectI& c, uint32_t perRow) {
  if (perRow == 0) return {};
  float u = float(kUnitsPerCircle) / float(perRow);
  return {TruncToInt(float(c.x0) * u), TruncToInt(float(c.y0) * u),
          TruncToInt(float(int64_t(c.x1) + 1) * u), TruncToInt(float(int64_t(c.y1) + 1) * u)};
}

// Reverses the id formula, reading the id as signed so that rows below zero come back negative.
MapPoint SquareIdToCell(uint32_t id, uint32_t perRow) {
  if (perRow == 0) return {};
  int64_t sid = int32_t(id);
  if (sid < 0) {
    // Shifting by one before dividing makes truncation act as rounding down. With 360 squares per
    // row, id -1 gives column 359 of row -1, and id -360 gives column 0 of the same row.
    int64_t q = (sid + 1) / int64_t(perRow), r = (sid + 1) % int64_t(perRow);
    return {int32_t(int64_t(perRow) + r - 1), int32_t(q - 1)};
  }
  return {int32_t(sid % perRow), int32_t(sid / perRow)};
}

// The far corner lies one whole square beyond the near one, so it is the edge shared with the next
// square and not the last unit inside.
RectI SquareBounds(uint32_t id, uint32_t perRow, float degreesPerSquare) {
  double u = double(float(double(kUnitsPerCircle) * degreesPerSquare)) * 0.002777777777777778;
  MapPoint c = SquareIdToCell(id, perRow);
  double x0 = c.x * u, y0 = c.y * u;
  auto rnd = [](double v) { return TruncToInt(std::round(v)); };
  return {rnd(x0), rnd(y0), rnd(x0 + u), rnd(y0 + u)};
}

// ---- the square raster -------------------------------------------------------------------------

SquareGrid::SquareGrid() { Reset(); }

// rectCount must be cleared before RewindSquares, which reads the first rectangle when there is
// one. The spiral fields are left as they are; StartSpiral sets them.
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

// Accepts only sizes that divide the full circle, so that a row holds a whole number of squares.
// On failure the earlier size stays in force. Existing rectangles are not converted, so set the
// size before filling the grid.
bool SquareGrid::SetSquareSize(uint32_t size) {
  if (size == 0 || kArcSecondsPerCircle % size != 0) return false;
  squareSize = size;
  perRow = int32_t(kArcSecondsPerCircle / size);
  degreesPerSquare = float(size) * kDegreesPerArcSecond;
  valid = 1;
  return true;
}

// Returns 0 until a size is set. UnitsToCell divides by this value, which is why the SetAround
// methods check perRow first.
float SquareGrid::UnitsPerCell(int level) const {
  return perRow ? float(std::ldexp(1.0, level)) / float(perRow) : 0.0f;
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

// Takes the outline in degrees and covers its bounding box with cells. Columns are brought into 0
// to perRow - 1, and floatPolys gets a copy of the outline shifted to match each rectangle. Rows
// are not wrapped. unitPolys is not refreshed here; PolygonsToUnits does that.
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
  // An outline at least a full turn wide covers every column, so one rectangle is enough and a
  // split would list squares twice.
  if (width >= perRow) {
    rects[0].x0 = 0;
    rects[0].x1 = perRow - 1;
    rectCount = 1;
    shifted(floatPolys[0], outline, -360.0f * float(c0.x / perRow));
  } else {
    // Example with 360 columns: cells -5 to 3 have width 9 and k = -1, so x0 = 355 and x1 = 363.
    // That passes the row end and splits into 355 to 359 and 0 to 3.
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
      // The second copy lies one turn back from the first, so its coordinates match the columns
      // that restart at 0.
      shifted(floatPolys[1], first, -360.0f);
    }
  }
  RewindSquares();
  return true;
}

// Cuts the rectangles to the given cell bounds and restarts the row walk. The polygons are kept
// whole. Returns false, with no rectangles left, when nothing overlaps.
bool SquareGrid::ClipToBounds(const RectI& bounds) {
  if (!valid || rectCount == 0) return false;
  int32_t kept = 0;
  for (int32_t i = 0; i < rectCount; ++i) {
    RectI r;
    if (!RectIntersect(rects[i], bounds, &r)) continue;
    // When the first rectangle drops out, the second moves into its place and must take its
    // polygons along, since rectangle and polygon are matched by index.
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

// Call again after SetFromPolygon, because the unit polygons are separate copies. Both parts are
// converted whatever rectCount is; the factor is units per degree, 2^level / 360.
void SquareGrid::PolygonsToUnits(int level) {
  float factor = float(std::ldexp(1.0, level)) * 0.0027777778f;
  for (int part = 0; part < 2; ++part) {
    unitPolys[part].SetCount(floatPolys[part].count());
    for (uint32_t i = 0; i < floatPolys[part].count(); ++i)
      unitPolys[part][i] = {TruncToInt(floatPolys[part][i].x * factor),
                            TruncToInt(floatPolys[part][i].y * factor)};
  }
}

// Hands out the stored position, then advances it: along the row, then to the next row, then to
// the next rectangle. The cell just returned stays in lastRect, lastCol and lastRow. After the end
// it keeps returning false until RewindSquares.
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

// Bounds are inclusive. The column is compared as given, without wrapping, so it must use the same
// numbering as the rectangles.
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

// Adds up inclusive widths times heights in 64 bits and caps the total at the largest int. Columns
// 355 to 359 and 0 to 3 over two rows make 10 + 8 = 18.
int32_t SquareGrid::CountSquares() const {
  if (!valid) return 0;
  int64_t n = 0;
  for (int32_t i = 0; i < rectCount; ++i)
    n += (int64_t(rects[i].x1) - rects[i].x0 + 1) * (int64_t(rects[i].y1) - rects[i].y0 + 1);
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Wraps columns in the same way as SetFromPolygon but leaves the polygons untouched, so after the
// SetAround methods they still describe the earlier outline.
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
int32_t CellCentreUnits(int32_t c, float u, int level) {
  // The centre is computed in units of the level and then scaled up to full map units, so it
  // compares directly with a MapPoint. The shift is done unsigned because left-shifting a negative
  // int is not portable.
  int64_t m = TruncToInt((double(c) + 0.5) * double(u));
  return int32_t(uint32_t(m) << (kUnitLevel - level));
}
}  // namespace

// Selects the two-by-two block of squares nearest to the point: its own cell plus the neighbours
// on the sides it leans to. A point right of and above the centre of cell (10, 20) selects columns
// 10 to 11 and rows 20 to 21. A point exactly on the centre goes to the higher neighbour on both
// axes.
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
  // The sums are formed in 64 bits and then saturated, so a large radius near the coordinate limit
  // cannot wrap to the other side.
  auto clampAdd = [](int64_t v) { return TruncToInt(double(v)); };
  RectI units{clampAdd(int64_t(p.x) - dx), clampAdd(int64_t(p.y) - dy),
              clampAdd(int64_t(p.x) + dx), clampAdd(int64_t(p.y) + dy)};
  SetWrappedColumns(UnitRectToCells(units, UnitsPerCell(level), level));
  return true;
}

// Prepares the walk but returns no square; NextSpiralSquare gives the starting cell first. It
// clears the flags, including the bound set by StartSpiralAlongSegment, so that method has to be
// called afterwards.
void SquareGrid::StartSpiral(MapPoint p, int level, const RectI* bounds) {
  unitsPerCell = UnitsPerCell(level);
  start = current = UnitsToCell(p, unitsPerCell, level);
  ring = 0;
  stepsLeft = 0;
  spiralFlags = 0;
  int64_t dx0 = int64_t(CellCentreUnits(start.x, unitsPerCell, level)) - p.x;
  int64_t dy0 = int64_t(CellCentreUnits(start.y, unitsPerCell, level)) - p.y;
  // The first step goes along the axis on which the point is farther from the cell centre, and
  // toward the point, so the closer neighbour comes first. A tie moves along x.
  if (Abs64(dy0) > Abs64(dx0)) {
    stepX = 0;
    stepY = dy0 <= 0 ? 1 : -1;
  } else {
    stepX = dx0 <= 0 ? 1 : -1;
    stepY = 0;
  }
  int64_t m = 0;
  auto widen = [&](const RectI& r) {
    m = std::max({m, Abs64(int64_t(start.x) - r.x0), Abs64(int64_t(r.x1) - start.x),
                  Abs64(int64_t(start.y) - r.y0), Abs64(int64_t(r.y1) - start.y)});
  };
  if (bounds) {
    widen(*bounds);
  } else {
    for (int32_t i = 0; i < rectCount; ++i) widen(rects[i]);
  }
  // ring is the length of a leg and grows after every second leg, so legs up to 2m long reach m
  // cells out on each side of the start.
  m *= 2;
  maxRing = m > INT32_MAX ? INT32_MAX : int32_t(m);
}

// A filter grid replaces this grid's own rectangles, while the bound, active when bit 4 is set,
// still comes from this object.
bool SquareGrid::CellPasses(MapPoint cell, const SquareGrid* filter) const {
  const SquareGrid& g = filter ? *filter : *this;
  if (!g.ContainsCell(cell)) return false;
  if ((spiralFlags & 4) &&
      !(cell.x >= bound.x0 && cell.x <= bound.x1 && cell.y >= bound.y0 && cell.y <= bound.y1))
    return false;
  return true;
}

// Walks legs of length 1, 1, 2, 2, 3, 3 and so on, turning a quarter after each. Cells that fail
// CellPasses are stepped over inside the loop, so one call can move several cells. Returns false
// once the leg length exceeds maxRing.
bool SquareGrid::NextSpiralSquare(uint32_t* id, const SquareGrid* filter) {
  for (;;) {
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
      if (stepsLeft == 0) {
        int32_t t = stepX;
        // A quarter turn: (1, 0) becomes (0, -1), then (-1, 0), then (0, 1).
        stepX = stepY;
        stepY = -t;
        // The low two bits of the flags count finished legs of the current length; they are masked
        // so that the bound bit survives the update.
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
      // A negative column is moved one turn forward, so column -1 with 360 per row gets the id of
      // column 359.
      if (current.x < 0) col += uint32_t(perRow);
      if (id) *id = col + uint32_t(current.y) * uint32_t(perRow);
      return true;
    }
  }
}

// Limits a spiral already set up by StartSpiral to the surroundings of a segment. It relies on
// start, current and unitsPerCell from that call, so the level must be the same.
void SquareGrid::StartSpiralAlongSegment(MapPoint a, MapPoint b, int level) {
  int64_t dcol = int64_t(current.x) - start.x, drow = int64_t(current.y) - start.y;
  int64_t sx = int64_t(a.x) - b.x, sy = int64_t(a.y) - b.y;
  int64_t s2 = sx * sx + sy * sy;
  int32_t s2i = s2 > INT32_MAX ? INT32_MAX : int32_t(s2);
  if (dcol != 0 || drow != 0) {
    // Four times the squared distance has a root of twice the distance, matching the two legs per
    // ring length. Three columns and four rows away give q = 100, a root of 9 and, with the
    // diagonal correction, a limit of 10. The limit never falls below the ring already reached.
    int64_t q = 4 * (dcol * dcol + drow * drow);
    int32_t r = mapdata_detail::ApproxIntSqrt(q > INT32_MAX ? INT32_MAX : int32_t(q)) + ((dcol && drow) ? 1 : 0);
    maxRing = std::max(ring, r);
  } else {
    int shift = kUnitLevel - level;
    auto edge = [&](int64_t c) {
      return int64_t(TruncToInt(double(c) * double(unitsPerCell))) * (int64_t(1) << shift);
    };
    // With the walk still on its first cell, e is the smallest distance from a to an edge of that
    // cell. If the segment is longer than e it could leave the cell, so a few rings are allowed;
    // otherwise none.
    int64_t e = std::min({Abs64(a.x - edge(start.x)), Abs64(edge(int64_t(start.x) + 1) - a.x),
                          Abs64(a.y - edge(start.y)), Abs64(edge(int64_t(start.y) + 1) - a.y)});
    maxRing = (e * e < s2) ? 3 : 0;
  }
  // One is added because the approximate root can come out slightly low.
  int32_t r = mapdata_detail::ApproxIntSqrt(s2i) + 1;
  RectI units{TruncToInt(double(a.x) - r), TruncToInt(double(a.y) - r), TruncToInt(double(a.x) + r),
              TruncToInt(double(a.y) + r)};
  bound = UnitRectToCells(units, UnitsPerCell(level), level);
  spiralFlags |= 4;
}

// ---- plane geometry ----------------------------------------------------------------------------

bool PointEqual(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

// Orders by y, then x, compared as unsigned numbers, so negative coordinates sort after positive
// ones. Any sorting and searching that share a list must both use this order.
bool PointLess(MapPoint a, MapPoint b) {
  if (a.y != b.y) return uint32_t(a.y) < uint32_t(b.y);
  return uint32_t(a.x) < uint32_t(b.x);
}

float SquaredLengthF(MapPoint v) {
  // Converting before multiplying avoids integer overflow at the cost of exact low digits.
  float x = float(v.x), y = float(v.y);
  return x * x + y * y;
}

// The else branches are enough only while x0 <= x1 and y0 <= y1, so start from a real point as
// BoundsOfPointsF does, not from an inverted rectangle.
void RectExtend(RectI& r, MapPoint p) {
  if (p.x < r.x0) r.x0 = p.x; else if (p.x > r.x1) r.x1 = p.x;
  if (p.y < r.y0) r.y0 = p.y; else if (p.y > r.y1) r.y1 = p.y;
}

void RectExtendF(RectF& r, PointF p) {
  if (p.x < r.x0) r.x0 = p.x; else if (p.x > r.x1) r.x1 = p.x;
  if (p.y < r.y0) r.y0 = p.y; else if (p.y > r.y1) r.y1 = p.y;
}

void ExtendRectF(RectF& r, const RectF& o) {
  RectExtendF(r, {o.x0, o.y0});
  RectExtendF(r, {o.x1, o.y1});
}

// Edges are inclusive: rectangles that share just a border cell do intersect. Pass a null out for
// the plain test; on false, out is left unchanged.
bool RectIntersect(const RectI& a, const RectI& b, RectI* out) {
  if (a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) return false;
  if (out) *out = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return true;
}

bool BoundsOfPointsF(const PointF* pts, size_t n, RectF* out) {
  if (!pts || n == 0) return false;
  RectF r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (size_t i = 1; i < n; ++i) RectExtendF(r, pts[i]);
  if (out) *out = r;
  return true;
}

namespace {

template <class P, class Acc>
bool PointInPolygonT(const P* poly, size_t n, P p) {
  // Counts the edges passing above the point, plus one for those running toward higher x and minus
  // one for the others; a total of zero means outside. Acc is the type for the products: 64-bit
  // for integer points, since 32 bits would overflow.
  if (!poly || n < 3) return false;
  int w = 0;
  for (size_t i = 0; i < n; ++i) {
    const P& a = poly[i];
    const P& b = poly[(i + 1) % n];
    int sa = Sign(Acc(a.x) - Acc(p.x) > 0 ? 1 : (Acc(a.x) - Acc(p.x) < 0 ? -1 : 0));
    int sb = Sign(Acc(b.x) - Acc(p.x) > 0 ? 1 : (Acc(b.x) - Acc(p.x) < 0 ? -1 : 0));
    if (sa * sb >= 1) continue;
    Acc cross = (Acc(p.x) - Acc(a.x)) * (Acc(b.y) - Acc(a.y)) - (Acc(p.y) - Acc(a.y)) * (Acc(b.x) - Acc(a.x));
    // Flipping the sign for edges that run backwards makes a positive value mean that the point
    // lies below the edge, whatever its direction. Zero, a point exactly on the edge, is not
    // counted.
    if (b.x < a.x) cross = -cross;
    if (cross > 0) w += (b.x >= a.x) ? 1 : -1;
  }
  return w != 0;
}

template <class P, class R>
int RegionCode(const R& r, P p) {
  if (p.y < r.y0) return p.x < r.x0 ? 1 : (p.x <= r.x1 ? 2 : 3);
  if (p.y > r.y1) return p.x < r.x0 ? 7 : (p.x <= r.x1 ? 6 : 5);
  return p.x < r.x0 ? 8 : (p.x <= r.x1 ? 9 : 4);
}

template <class P, class R, class Acc>
bool ClipSegmentT(const R& r, P a, P b) {
  int c1 = RegionCode<P, R>(r, a), c2 = RegionCode<P, R>(r, b);
  if (c1 == 9 || c2 == 9) return true;
  int d = c2 > c1 ? c2 - c1 : c1 - c2;
  // Both ends lie in the same region or in neighbouring ones, hence beyond a common side, and the
  // segment cannot touch the rectangle.
  if (d == 0 || d == 1 || d == 7) return false;
  bool corner = (c1 & 1) != 0;
  // Two corners of the same side, such as 1 and 3 or 1 and 7, also lie wholly beyond that side.
  if ((d == 2 || d == 6) && corner) return false;
  if ((d == 4 || d == 6) && !corner) return true;
  auto side = [&](Acc cx, Acc cy) {
    Acc v = (Acc(b.x) - Acc(a.x)) * (cy - Acc(a.y)) - (Acc(b.y) - Acc(a.y)) * (cx - Acc(a.x));
    return v >= 0;
  };
  Acc lo = std::min(Acc(a.x), Acc(b.x)), hi = std::max(Acc(a.x), Acc(b.x));
  if (Acc(r.x0) >= lo && Acc(r.x0) <= hi) {
    if (side(Acc(r.x0), Acc(r.y0)) != side(Acc(r.x0), Acc(r.y1))) return true;
  } else if (Acc(r.x1) >= lo && Acc(r.x1) <= hi) {
    return side(Acc(r.x1), Acc(r.y0)) != side(Acc(r.x1), Acc(r.y1));
  }
  return false;
}

template <class P, class R, class Acc>
bool PolygonMeetsRectT(const P* poly, size_t n, const R& r) {
  // Cheap tests run first: a vertex inside the rectangle, then separate bounding boxes. The corner
  // test catches a rectangle lying wholly inside the polygon, where no edge crosses it, and the
  // edges are tried last.
  if (!poly || n == 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (poly[i].x >= r.x0 && poly[i].x <= r.x1 && poly[i].y >= r.y0 && poly[i].y <= r.y1) return true;
  auto bx0 = poly[0].x, bx1 = poly[0].x, by0 = poly[0].y, by1 = poly[0].y;
  for (size_t i = 1; i < n; ++i) {
    bx0 = std::min(bx0, poly[i].x);
    bx1 = std::max(bx1, poly[i].x);
    by0 = std::min(by0, poly[i].y);
    by1 = std::max(by1, poly[i].y);
  }
  if (bx1 < r.x0 || r.x1 < bx0 || by1 < r.y0 || r.y1 < by0) return false;
  P corners[4] = {{r.x0, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x1, r.y0}};
  for (const P& c : corners)
    if (PointInPolygonT<P, Acc>(poly, n, c)) return true;
  for (size_t i = 0; i < n; ++i)
    if (ClipSegmentT<P, R, Acc>(r, poly[i], poly[(i + 1) % n])) return true;
  return false;
}

}  // namespace

bool PointInPolygon(const MapPoint* poly, size_t n, MapPoint p) {
  return PointInPolygonT<MapPoint, int64_t>(poly, n, p);
}
bool PointInPolygonF(const PointF* poly, size_t n, PointF p) {
  return PointInPolygonT<PointF, float>(poly, n, p);
}
bool PolygonMeetsRect(const MapPoint* poly, size_t n, const RectI& r) {
  return PolygonMeetsRectT<MapPoint, RectI, int64_t>(poly, n, r);
}
bool PolygonMeetsRectF(const PointF* poly, size_t n, const RectF& r) {
  return PolygonMeetsRectT<PointF, RectF, float>(poly, n, r);
}
// Despite the name nothing is cut; the result is only yes or no.
bool ClipMapSegmentToRect(const RectI& r, MapPoint a, MapPoint b) {
  return ClipSegmentT<MapPoint, RectI, int64_t>(r, a, b);
}
bool ClipMapSegmentToRectF(const RectF& r, PointF a, PointF b) {
  return ClipSegmentT<PointF, RectF, float>(r, a, b);
}

// Adds up the triangles fanned out from the first vertex. Absolute values make the result
// independent of winding direction, but the sum is the true area only when the triangles do not
// overlap, as in a convex polygon. A 2 by 2 square gives (4 + 4) * 0.5 = 4.
float PolygonAreaF(const PointF* poly, size_t n) {
  if (!poly || n < 3) return 0;
  float sum = 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    float ax = poly[i].x - poly[0].x, ay = poly[i].y - poly[0].y;
    float bx = poly[i + 1].x - poly[0].x, by = poly[i + 1].y - poly[0].y;
    sum += std::fabs(ax * by - ay * bx);
  }
  return sum * 0.5f;
}

double AbsD(double v) { return v > 0 ? v : -v; }

// Quicksort over the inclusive range first to last; an empty range returns at once. Equal keys may
// change their order.
void SortPairsByKey(KeyValuePair* a, int32_t first, int32_t last) {
  while (first < last) {
    // Taking the lower middle keeps the split point j below last, so both parts shrink and the
    // sort ends.
    int32_t pivot = a[first + (last - first) / 2].key;
    int32_t i = first - 1, j = last + 1;
    for (;;) {
      do ++i; while (a[i].key < pivot);
      do --j; while (a[j].key > pivot);
      if (i >= j) break;
      std::swap(a[i], a[j]);
    }
    // Recurses into the left part and loops on the right one, which saves a stack frame per split.
    SortPairsByKey(a, first, j);
    first = j + 1;
  }
}

bool LessByFirstWord(const void* a, const void* b) {
  // Copied with memcpy because the records may not be aligned for a uint32_t; the comparison is
  // unsigned.
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y;
}

bool LessBySecondWord(const void* a, const void* b) {
  uint32_t x, y;
  std::memcpy(&x, static_cast<const char*>(a) + 4, 4);
  std::memcpy(&y, static_cast<const char*>(b) + 4, 4);
  return x < y;
}

namespace mapdata_detail {

// Two Newton steps from the power of two 2^h, folded into one expression. The integer divisions
// can leave it low: 100 gives h = 3, d = 164 and 4 + 5 = 9. Values 0 and 1 give 0, and negative
// input uses its absolute value.
int32_t ApproxIntSqrt(int32_t v) {
  int64_t a = v < 0 ? -int64_t(v) : v;
  if (a <= 1) return 0;
  int k = 0;
  for (int64_t t = a; t > 1; t >>= 1) ++k;
  int h = k / 2;
  int64_t d = a + (int64_t(1) << (2 * h));
  return int32_t((a << h) / d + (d >> (h + 2)));
}

// Clips the quad against the four sides in turn, passing the vertices between two buffers. Returns
// 1 when fewer than three points remain, with out untouched, and 2 otherwise, also when nothing
// was cut. A convex quad can grow to 8 points, so out needs room for more than 4.
int ClipQuadToRect(const PointF quad[4], const RectF& r, PointF* out, int* outCount) {
  PointF buf[2][16];
  int n = 4;
  for (int i = 0; i < 4; ++i) buf[0][i] = quad[i];
  int cur = 0;
  for (int plane = 0; plane < 4; ++plane) {
    auto inside = [&](PointF p) {
      switch (plane) {
        case 0: return p.x >= r.x0;
        case 1: return p.y >= r.y0;
        case 2: return p.x <= r.x1;
        default: return p.y <= r.y1;
      }
    };
    // Called only when a and b lie on different sides of the limit, so the divisor is not zero.
    // The clipped coordinate is set to the limit itself, so rounding cannot leave it just outside.
    auto cut = [&](PointF a, PointF b) {
      float t;
      switch (plane) {
        case 0: t = (r.x0 - a.x) / (b.x - a.x); return PointF{r.x0, a.y + (b.y - a.y) * t};
        case 1: t = (r.y0 - a.y) / (b.y - a.y); return PointF{a.x + (b.x - a.x) * t, r.y0};
        case 2: t = (r.x1 - a.x) / (b.x - a.x); return PointF{r.x1, a.y + (b.y - a.y) * t};
        default: t = (r.y1 - a.y) / (b.y - a.y); return PointF{a.x + (b.x - a.x) * t, r.y1};
      }
    };
    int m = 0;
    for (int i = 0; i < n && m < 15; ++i) {
      PointF a = buf[cur][i], b = buf[cur][(i + 1) % n];
      bool ia = inside(a), ib = inside(b);
      if (ia) buf[1 - cur][m++] = a;
      if (ia != ib && m < 16) buf[1 - cur][m++] = cut(a, b);
    }
    cur = 1 - cur;
    n = m;
    if (n == 0) break;
  }
  if (outCount) *outCount = n;
  if (n < 3) return 1;
  if (out)
    for (int i = 0; i < n; ++i) out[i] = buf[cur][i];
  return 2;
}

}  // namespace mapdata_detail

// ---- spherical geometry ------------------------------------------------------------------------

Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Returns false and leaves the vector unchanged when its length is zero; PointToPolylineDistance
// uses this to detect degenerate segments.
bool Vec3Normalize(Vec3& v) {
  double len = std::sqrt(Vec3Dot(v, v));
  if (len == 0) return false;
  v.x /= len;
  v.y /= len;
  v.z /= len;
  return true;
}

// Spherical law of cosines; the bracket is the cosine of the longitude difference. The second
// point is scaled with the reference's own radiansPerUnit, so both must use the same units.
double CentralAngle(const GeoReference& a, MapPoint b) {
  double lon = b.x * a.radiansPerUnit, lat = b.y * a.radiansPerUnit;
  double c = (a.cosLon * std::cos(lon) + a.sinLon * std::sin(lon)) * a.cosLat * std::cos(lat) +
             a.sinLat * std::sin(lat);
  return std::acos(ClampCos(c));
}

// Adds the angles between successive points, in radians; a single point gives 0. The cosine is
// limited here too, so rounding cannot put a NaN into the sum.
bool PolylineAngularLength(const ValuePoint* pts, size_t n, float* angle) {
  if (!pts || n == 0) return false;
  float sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    GeoReference g = GeoReference::FromPoint({pts[i].x, pts[i].y});
    double lon = pts[i + 1].x * kRadiansPerUnit, lat = pts[i + 1].y * kRadiansPerUnit;
    double c = (g.cosLon * std::cos(lon) + g.sinLon * std::sin(lon)) * g.cosLat * std::cos(lat) +
               g.sinLat * std::sin(lat);
    sum += c > 1 ? 0.0f : (c < -1 ? 3.1415927f : float(std::acos(c)));
  }
  if (angle) *angle = sum;
  return true;
}

namespace {

struct Best {
  double distance = 1e300;
  bool set = false;
  ValuePoint point;
  SegmentRecord segment;
};

MapPoint VectorToUnits(const Vec3& v, double rpu) {
  double lon = std::atan2(v.y, v.x), lat = std::asin(ClampCos(v.z));
  return {TruncToInt(lon / rpu), TruncToInt(lat / rpu)};
}

// Interpolates along the longer axis, which is the more precise one and has zero length only when
// both ends coincide; then the first value is returned. From x = 0 to 10 with values 100 and 200,
// x = 3 gives 130.
uint32_t InterpolateValue(MapPoint a, MapPoint b, int32_t va, int32_t vb, MapPoint f) {
  int64_t sx = int64_t(b.x) - a.x, sy = int64_t(b.y) - a.y;
  int64_t num, den;
  if (Abs64(sx) > Abs64(sy)) {
    num = int64_t(f.x) - a.x;
    den = sx;
  } else {
    num = int64_t(f.y) - a.y;
    den = sy;
  }
  if (den == 0) return uint32_t(va);
  return uint32_t(int64_t(va) + (int64_t(vb) - va) * num / den);
}

}  // namespace

// Finds the nearest place on the polyline by trying both ends of each segment and the foot of the
// perpendicular when it falls between them. The segment record holds the segment's start index,
// the nearer vertex and a last field that is 1 when a vertex was the candidate and 0 for a foot or
// an exact hit. Empty input returns 1e10 with indices of -1.
float PointToPolylineDistance(const GeoReference& p, size_t n, const MapPoint* pts,
                              const int32_t* values, const MapPoint* direction,
                              ValuePoint* nearest, SegmentRecord* segment) {
  auto value = [&](size_t i) { return values ? uint32_t(values[i]) : 0u; };
  if (!pts || n == 0) {
    if (nearest) *nearest = {-1, -1, 0};
    if (segment) *segment = {-1, -1, 0};
    return 1e10f;
  }
  if (n == 1) {
    if (nearest) *nearest = {pts[0].x, pts[0].y, value(0)};
    if (segment) *segment = {0, 0, 0};
    return float(CentralAngle(p, pts[0]));
  }
  double rpu = p.radiansPerUnit;
  Vec3 P{p.cosLat * p.cosLon, p.cosLat * p.sinLon, p.sinLat};
  Best best, forward;
  auto offer = [&](Best& b, double d, ValuePoint pt, SegmentRecord s) {
    // The strict comparison keeps the earlier candidate when two are equally far.
    if (!b.set || d < b.distance) {
      b.set = true;
      b.distance = d;
      b.point = pt;
      b.segment = s;
    }
  };
  for (size_t i = 0; i + 1 < n; ++i) {
    MapPoint a = pts[i], b = pts[i + 1];
    // No other place can be nearer than an exact hit, so the search stops. Clearing forward makes
    // the hit win even on a segment that runs against the direction.
    if (a == MapPoint{p.x, p.y}) {
      best = {0.0, true, {a.x, a.y, value(i)}, {int32_t(i), int32_t(i), 0}};
      forward.set = false;
      break;
    }
    bool along = false;
    if (direction) {
      int32_t dot = int32_t(uint32_t(b.x - uint32_t(a.x)) * uint32_t(direction->x) +
                            uint32_t(b.y - uint32_t(a.y)) * uint32_t(direction->y));
      // A segment at a right angle to the direction does not count as running along it.
      along = dot > 0;
    }
    auto offerBoth = [&](double d, ValuePoint pt, SegmentRecord s) {
      offer(best, d, pt, s);
      if (along) offer(forward, d, pt, s);
    };
    Vec3 A = UnitVector(a, rpu), B = UnitVector(b, rpu);
    // The normal of the great circle through A and B. It vanishes when the two points coincide,
    // and then only the end points are offered.
    Vec3 nrm = Vec3Cross(A, B);
    if (Vec3Normalize(nrm)) {
      double k = Vec3Dot(P, nrm);
      // Removing the part of P along the normal drops it onto the plane of the circle; normalising
      // then puts the foot back on the sphere. That fails when P is a pole of the circle, equally
      // far from all of it.
      Vec3 F{P.x - k * nrm.x, P.y - k * nrm.y, P.z - k * nrm.z};
      if (Vec3Normalize(F)) {
        double ab = std::acos(ClampCos(Vec3Dot(A, B)));
        double af = std::acos(ClampCos(Vec3Dot(A, F)));
        double sgn = Vec3Dot(Vec3Cross(A, F), nrm);
        // The foot counts only strictly between the ends: on the B side of A and at a smaller
        // angle than B. The end points are offered separately below.
        if (sgn > 0 && af > 0 && af < ab) {
          double d = std::acos(ClampCos(Vec3Dot(P, F)));
          MapPoint f = VectorToUnits(F, rpu);
          double fb = std::acos(ClampCos(Vec3Dot(B, F)));
          int32_t nearer = af <= fb ? int32_t(i) : int32_t(i + 1);
          uint32_t v = values ? InterpolateValue(a, b, values[i], values[i + 1], f) : 0;
          offerBoth(d, {f.x, f.y, v}, {int32_t(i), nearer, 0});
        }
      }
    }
    offerBoth(CentralAngle(p, a), {a.x, a.y, value(i)}, {int32_t(i), int32_t(i), 1});
    if (b == MapPoint{p.x, p.y}) {
      best = {0.0, true, {b.x, b.y, value(i + 1)}, {int32_t(i + 1), int32_t(i + 1), 0}};
      forward.set = false;
      break;
    }
    offerBoth(CentralAngle(p, b), {b.x, b.y, value(i + 1)}, {int32_t(i), int32_t(i + 1), 1});
  }
  // A segment running along the direction is preferred even when another is closer; the overall
  // best is used if none qualified or no direction was given.
  const Best& out = forward.set ? forward : best;
  if (nearest) *nearest = out.point;
  if (segment) *segment = out.segment;
  return float(out.distance);
}

}  // namespace nivalo
