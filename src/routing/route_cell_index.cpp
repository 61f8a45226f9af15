#include "routing/route_cell_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/fast_trig.h"
#include "mapdata/map_units.h"
#include "mapdata/map_file.h"
#include "mapdata/spherical_geometry.h"
#include "mapdata/square_raster.h"
#include "routing/route.h"
#include "routing/route_geometry.h"

namespace nivalo {

namespace {

// The most cells a segment enters besides its ends' own: a longer one is kept aside (the finest
// size) or left to the cells of its ends (the coarser ones, which only the painter reads). Far
// above a road's segment: at the finest size of a map it is hundreds of kilometres.
constexpr int64_t kMaxCellsOfASegment = 1024;

// Whether the segment p -> q meets the closed rectangle (Liang-Barsky; the differences of 32-bit
// coordinates are exact in double).
bool SegmentMeetsRect(const RectI& r, MapPoint p, MapPoint q) {
  const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
  double t0 = 0, t1 = 1;
  auto edge = [&](double denom, double num) {
    if (denom == 0) return num >= 0;
    const double t = num / denom;
    if (denom < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
    return true;
  };
  return edge(-dx, double(p.x) - r.x0) && edge(dx, double(r.x1) - p.x) &&
         edge(-dy, double(p.y) - r.y0) && edge(dy, double(r.y1) - p.y);
}

// The cells of one square size at the route's level.
struct CellGeometry {
  CellGeometry(uint32_t squareSize, int level)
      : perRow(kArcSecondsPerCircle / squareSize),
        size(float(std::ldexp(1.0, level)) / float(perRow)),
        inverse(1.0f / size) {}

  MapPoint CellOf(MapPoint p) const {
    return {nivalo::CellOf(float(p.x) * inverse, p.x < 0),
            nivalo::CellOf(float(p.y) * inverse, p.y < 0)};
  }
  uint32_t Id(MapPoint cell) const { return uint32_t(cell.x) + uint32_t(cell.y) * perRow; }
  RectI Square(int32_t col, int32_t row) const {
    auto at = [&](int32_t cell) { return TruncToInt(double(float(cell) * size)); };
    return {at(col), at(row), at(col + 1), at(row + 1)};
  }
  static bool Apart(MapPoint a, MapPoint b) {
    return std::llabs(int64_t(a.x) - b.x) > 1 || std::llabs(int64_t(a.y) - b.y) > 1;
  }
  // Whether the way from cell a to cell b may cross more cells than a segment may enter.
  static bool TooFar(MapPoint a, MapPoint b) {
    return std::llabs(int64_t(a.x) - b.x) + std::llabs(int64_t(a.y) - b.y) > kMaxCellsOfASegment;
  }
  // Calls f(id) for every cell of the rectangle spanned by cells a and b, both excluded, whose
  // square the segment p -> q crosses. Only the rows the segment can reach in each column are
  // tested, so a long segment costs its own cells rather than the whole rectangle.
  template <class F>
  void ForCellsBetween(MapPoint a, MapPoint b, MapPoint p, MapPoint q, F f) const {
    const int32_t c0 = std::min(a.x, b.x), c1 = std::max(a.x, b.x);
    const int32_t r0 = std::min(a.y, b.y), r1 = std::max(a.y, b.y);
    const double px = p.x, py = p.y, qx = q.x, qy = q.y;
    for (int32_t col = c0; col <= c1; ++col) {
      const RectI column = Square(col, 0);
      int32_t lo = r0, hi = r1;
      if (px != qx) {
        const double x0 = std::max<double>(column.x0, std::min(px, qx));
        const double x1 = std::min<double>(column.x1, std::max(px, qx));
        const double y0 = py + (qy - py) * (x0 - px) / (qx - px);
        const double y1 = py + (qy - py) * (x1 - px) / (qx - px);
        // One row of margin: the square edges are rounded.
        const auto rowOf = [&](double y) {
          return nivalo::CellOf(float(std::clamp(y, -2.0e9, 2.0e9)) * inverse, y < 0);
        };
        lo = std::max(r0, std::min(rowOf(y0), rowOf(y1)) - 1);
        hi = std::min(r1, std::max(rowOf(y0), rowOf(y1)) + 1);
      }
      for (int32_t row = lo; row <= hi; ++row) {
        const MapPoint c{col, row};
        if (c == a || c == b) continue;
        if (SegmentMeetsRect(Square(col, row), p, q)) f(Id(c));
      }
    }
  }

  uint32_t perRow;
  float size;
  float inverse;
};

}  // namespace

void Route::InitCellIndex(const std::vector<uint32_t>& squareSizes) {
  for (uint32_t size : squareSizes)
    if (size > 0 && size <= kArcSecondsPerCircle) cellIndex.try_emplace(size);
}

const RouteCellMap* Route::CellIndexFor(uint32_t squareSize) const {
  auto it = cellIndex.find(squareSize);
  return it == cellIndex.end() ? nullptr : &it->second;
}

bool Route::LongSegmentMeets(uint32_t start, const RectI& cells) const {
  if (cellIndex.empty() || start + 1 >= points.count()) return false;
  const CellGeometry g(cellIndex.begin()->first, level);
  const RectI low = g.Square(cells.x0, cells.y0), high = g.Square(cells.x1, cells.y1);
  return SegmentMeetsRect({low.x0, low.y0, high.x1, high.y1}, points[start].Xy(),
                          points[start + 1].Xy());
}

void Route::PointBendAngles(std::vector<int32_t>& out) const {
  const uint32_t n = points.count();
  out.assign(n, 0);
  if (n < 3) return;
  const auto q = float(2.0 * 3.14159265358979323846 / std::ldexp(1.0, level));
  // The incoming leg starts at the last point before i on another spot: where points share a
  // spot, the turn is the last one's, and a leg without length has no direction to bend from.
  uint32_t from = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    if (points[i].Xy() != points[i - 1].Xy()) from = i - 1;
    const RoutePoint &p0 = points[from], &p = points[i], &p1 = points[i + 1];
    const float w = FastCos(float(p0.y) * q);
    const int64_t ax = TruncToInt(double(float(int64_t(p0.x) - p.x) * w)), ay = int64_t(p0.y) - p.y;
    const int64_t bx = TruncToInt(double(float(int64_t(p1.x) - p.x) * w)), by = int64_t(p1.y) - p.y;
    // Wide products: the 32-bit ones would overflow on segments longer than about 20 km.
    const int64_t dot = ax * bx + ay * by, na = ax * ax + ay * ay, nb = bx * bx + by * by;
    if (na == 0 || nb == 0) continue;
    float k;
    if (std::llabs(dot) >= 46340 || na >= 46340 || nb >= 46340) {
      const float d = float(dot);
      k = std::sqrt(d * d / float(na) / float(nb));
    } else {
      k = std::sqrt(float(dot * dot) / float(nb * na));
    }
    int32_t angle = k >= 1 ? 0 : int32_t(std::acos(k) / 0.017453292f);
    if (by * ax - bx * ay < 0) angle = 360 - angle;
    out[i] = angle;
  }
}

void Route::BuildCellIndex() {
  longSegments.clear();
  const uint32_t n = points.count();
  if (n == 0 || cellIndex.empty()) return;
  std::vector<int32_t> bends;
  PointBendAngles(bends);
  bool finest = true;
  // No structured binding here: clang 14, which builds the fuzz targets, cannot capture one in
  // the lambdas below.
  for (auto& entry : cellIndex) {
    RouteCellMap& cells = entry.second;
    cells.clear();
    const CellGeometry g(entry.first, level);
    auto firstList = [&](uint32_t id) -> std::vector<uint32_t>& {
      auto& lists = cells[id];
      if (lists.empty()) lists.emplace_back();
      return lists.front();
    };
    if (finest) {
      finest = false;
      MapPoint before{};
      for (uint32_t i = 0; i < n; ++i) {
        const MapPoint cell = g.CellOf(points[i].Xy());
        firstList(g.Id(cell)).push_back(i);
        if (i > 0 && CellGeometry::TooFar(before, cell))
          longSegments.push_back(i - 1);
        else if (i > 0 && CellGeometry::Apart(before, cell))
          g.ForCellsBetween(before, cell, points[i - 1].Xy(), points[i].Xy(),
                            [&](uint32_t id) { firstList(id).push_back(i - 1); });
        before = cell;
      }
      continue;
    }
    // Key points only: where the route has bent by more than 20 degrees or run 5 % of a cell.
    const auto near = int32_t(g.size * 0.05f);
    uint32_t key = 0;
    MapPoint keyCell = g.CellOf(points[0].Xy());
    cells[g.Id(keyCell)].push_back({0});
    int32_t bend = 0;
    for (uint32_t i = 1; i < n; ++i) {
      bend = (bend + bends[i]) % 360;
      const int64_t run = std::max(std::llabs(int64_t(points[key].x) - points[i].x),
                                   std::llabs(int64_t(points[key].y) - points[i].y));
      const bool isKey = (float(bend) > 20 && float(bend) < 340) || run > near || i == n - 1;
      if (!isKey) continue;
      const MapPoint cell = g.CellOf(points[i].Xy());
      if (CellGeometry::Apart(keyCell, cell) && !CellGeometry::TooFar(keyCell, cell))
        g.ForCellsBetween(keyCell, cell, points[key].Xy(), points[i].Xy(),
                          [&](uint32_t id) { cells[id].push_back({key, i}); });
      const uint32_t id = g.Id(cell), keyId = g.Id(keyCell);
      if (id != keyId) {
        // The point before the route enters the cell, and after it leaves the key's cell.
        cells[id].push_back({key});
        auto& keyLists = cells[keyId];
        if (!keyLists.empty()) keyLists.back().push_back(i);
      }
      cells[id].back().push_back(i);
      key = i;
      keyCell = cell;
      bend = 0;
    }
  }
}

// The nearest point of the route to a position, looked for in the cells around it.
float Route::FindNearestOnRoute(MapPoint p, const MapPoint* direction, float radius,
                                ValuePoint* nearest, SegmentRecord* segment) const {
  if (cellIndex.empty()) return 20000000.0f;
  const double scale = std::ldexp(1.0, level);
  const auto hy = int32_t(scale * (double(radius) * 0.5) * 2.4985079e-8);
  auto hx = int32_t(std::ldexp(1.0, level - 1));
  const double c = std::cos(p.y * 2.0 * 3.14159265358979323846 / scale);
  if (c > 0) {
    const double wide = hy / c;
    if (wide < hx) hx = int32_t(wide);
  }
  const auto& [squareSize, cells] = *cellIndex.begin();
  SquareGrid grid;
  if (!grid.SetSquareSize(squareSize) || !grid.SetAroundPointRadius(p, level, hx, hy))
    return float(3.14159265358979323846 * kEarthRadius);
  const MapPoint* dir = direction ? AsDirection(*direction) : nullptr;
  const GeoReference g = GeoReference::FromPoint(p);
  const uint32_t n = points.count();
  const uint32_t perRow = kArcSecondsPerCircle / squareSize;
  float best = 3.14159265f;
  auto examine = [&](uint32_t from, uint32_t to) {
    ValuePoint np;
    SegmentRecord sr;
    const float d = DistanceToRoutePolyline(&points[from], to - from + 1, false, g, dir, &np, &sr);
    if (d < best) {
      best = d;
      if (nearest) {
        nearest->x = np.x;
        nearest->y = np.y;
      }
      if (segment) *segment = {sr.first + int32_t(from), sr.second + int32_t(from), sr.flag};
    }
  };
  for (int32_t r = 0; r < grid.rectCount; ++r) {
    const RectI& rect = grid.rects[r];
    for (int32_t row = rect.y0; row <= rect.y1; ++row) {
      for (int32_t col = rect.x0; col <= rect.x1; ++col) {
        const uint32_t id = uint32_t(col) + uint32_t(row) * perRow;
        auto cell = cells.find(id);
        if (cell == cells.end()) continue;
        for (const std::vector<uint32_t>& list : cell->second) {
          for (size_t at = 0; at < list.size();) {
            size_t end = at;
            while (end + 1 < list.size() && list[end + 1] == list[end] + 1) ++end;
            const uint32_t first = list[at], last = list[end];
            at = end + 1;
            if (last >= n) continue;
            uint32_t to = last;
            if (last + 1 < n && !RegionListContainsPoint(grid, points[last + 1].Xy(), level))
              to = last + 1;
            examine(first > 0 ? first - 1 : first, to);
          }
        }
      }
    }
  }
  // A long segment is looked at as a cell of its way would show it: from the point before it.
  for (uint32_t start : longSegments) {
    bool meets = false;
    for (int32_t r = 0; r < grid.rectCount && !meets; ++r)
      meets = LongSegmentMeets(start, grid.rects[r]);
    if (meets) examine(start > 0 ? start - 1 : start, start + 1);
  }
  return float(double(best) * kEarthRadius);
}

}  // namespace nivalo
