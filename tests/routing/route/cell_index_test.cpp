#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "mapdata/map_units.h"
#include "route_fixtures.h"
#include "routing/track.h"
#include "support/allocation_probe.h"

using namespace routefix;

namespace {

using Lists = std::vector<std::vector<uint32_t>>;

constexpr uint32_t kFine = 36, kCoarse = 360;
const double kFineCell = 67108864.0 / 36000;      // units per 36" cell
const double kCoarseCell = 67108864.0 / 3600;     // units per 360" cell

void LayUnits(Route& r, const std::vector<MapPoint>& pts) {
  r.points.Reset(uint32_t(pts.size()));
  for (uint32_t i = 0; i < pts.size(); ++i) {
    r.points[i].x = pts[i].x;
    r.points[i].y = pts[i].y;
    r.points[i].speed = 50;
  }
  r.ComputeManoeuvres();
}

// The search for the route within `radius` m of `at` finds what a plain look at every segment
// finds: the same distance, segment and nearest point. The distance, in metres.
float ExpectFoundAsAPlainLookFinds(const Route& r, MapPoint at, float radius) {
  ValuePoint nearest, plainNearest;
  SegmentRecord segment, plain;
  const float d = r.FindNearestOnRoute(at, nullptr, radius, &nearest, &segment);
  const float plainAngle = DistanceToRoutePolyline(&r.points[0], r.points.count(), false,
                                                   GeoReference::FromPoint(at), nullptr,
                                                   &plainNearest, &plain);
  EXPECT_EQ(d, float(double(plainAngle) * kEarthRadius));
  EXPECT_EQ(segment.second, plain.second);
  EXPECT_EQ(segment.first, plain.first);
  EXPECT_EQ(nearest.x, plainNearest.x);
  EXPECT_EQ(nearest.y, plainNearest.y);
  return d;
}

uint32_t Id(int32_t col, int32_t row, uint32_t perRow) { return uint32_t(col) + uint32_t(row) * perRow; }

TEST(RouteCellIndex, OnePoint) {
  Route r;
  r.InitCellIndex({kCoarse, kFine, kFine});
  EXPECT_EQ(r.cellIndex.size(), 2u);
  EXPECT_EQ(r.CellIndexFor(3600), nullptr);
  LayUnits(r, {{100, 100}});
  r.BuildCellIndex();  // a single point computes no segments, so nothing rebuilt it
  ASSERT_NE(r.CellIndexFor(kFine), nullptr);
  EXPECT_EQ(*r.CellIndexFor(kFine), (RouteCellMap{{0, Lists{{0}}}}));
  EXPECT_EQ(*r.CellIndexFor(kCoarse), (RouteCellMap{{0, Lists{{0}}}}));
  Route none;
  LayUnits(none, {{100, 100}, {200, 200}});
  EXPECT_TRUE(none.cellIndex.empty());
}

TEST(RouteCellIndex, ASegmentOverSeveralCellsMarksTheCellsBetween) {
  Route r;
  r.InitCellIndex({kFine});
  const auto far = int32_t(4 * kFineCell + 100);
  // The second segment runs diagonally through a corner region of cells.
  LayUnits(r, {{100, 100}, {far, 100}, {far, int32_t(3 * kFineCell + 100)}});
  const RouteCellMap& cells = *r.CellIndexFor(kFine);
  EXPECT_EQ(cells, (RouteCellMap{{Id(0, 0, 36000), Lists{{0}}},
                                 {Id(1, 0, 36000), Lists{{0}}},
                                 {Id(2, 0, 36000), Lists{{0}}},
                                 {Id(3, 0, 36000), Lists{{0}}},
                                 {Id(4, 0, 36000), Lists{{1}}},
                                 {Id(4, 1, 36000), Lists{{1}}},
                                 {Id(4, 2, 36000), Lists{{1}}},
                                 {Id(4, 3, 36000), Lists{{2}}}}));
}

TEST(RouteCellIndex, CoarseListsRunFromTheKeyBeforeToTheKeyAfter) {
  Route r;
  r.InitCellIndex({kFine, kCoarse});
  std::vector<MapPoint> pts;
  for (int i = 0; i <= 40; ++i) pts.push_back({int32_t(100 + i * 0.05 * kCoarseCell), 100});
  LayUnits(r, pts);
  const RouteCellMap& cells = *r.CellIndexFor(kCoarse);
  ASSERT_EQ(cells.size(), 3u);
  const Lists& first = cells.at(Id(0, 0, 3600));
  const Lists& second = cells.at(Id(1, 0, 3600));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // Every key point of the cell, then the first key point in the next cell.
  EXPECT_EQ(first[0].front(), 0u);
  const uint32_t enter = first[0].back();
  EXPECT_GE(pts[enter].x, int32_t(kCoarseCell));
  EXPECT_LT(pts[first[0][first[0].size() - 2]].x, int32_t(kCoarseCell));
  // The next cell starts with the last key point of the first one.
  EXPECT_EQ(second[0].front(), first[0][first[0].size() - 2]);
  EXPECT_EQ(second[0][1], enter);
  for (const Lists& lists : {first, second})
    for (size_t k = 1; k < lists[0].size(); ++k) EXPECT_LT(lists[0][k - 1], lists[0][k]);
}

TEST(RouteCellIndex, BendAngles) {
  Route r;
  std::vector<int32_t> bends;
  LayUnits(r, {{0, 0}, {1000, 0}, {1000, 1000}, {1000, 0}, {2000, 0}, {3000, 0}, {3000, -1000}});
  r.PointBendAngles(bends);
  ASSERT_EQ(bends.size(), 7u);
  EXPECT_EQ(bends[0], 0);
  EXPECT_TRUE(bends[1] == 90 || bends[1] == 270) << bends[1];
  EXPECT_EQ(bends[2], 0);  // a U-turn
  EXPECT_EQ(bends[4], 0);  // straight on
  EXPECT_EQ(bends[5], 360 - bends[1]);  // the other side
  EXPECT_EQ(bends[6], 0);
}

// Points on one spot (a route file may hold such nodes): the turn there is made once, at the
// last of them, and no angle comes from a leg without length.
TEST(RouteCellIndex, BendAnglesWherePointsShareASpot) {
  Route plain;
  std::vector<int32_t> bends;
  LayUnits(plain, {{0, 0}, {1000, 0}, {1000, 1000}});
  plain.PointBendAngles(bends);
  const int32_t turn = bends[1];
  ASSERT_TRUE(turn == 90 || turn == 270) << turn;
  struct Case {
    const char* name;
    std::vector<MapPoint> points;
    std::vector<int32_t> bends;
  };
  const Case cases[] = {
      {"the turn doubled", {{0, 0}, {1000, 0}, {1000, 0}, {1000, 1000}}, {0, 0, turn, 0}},
      {"the turn trebled",
       {{0, 0}, {1000, 0}, {1000, 0}, {1000, 0}, {1000, 1000}},
       {0, 0, 0, turn, 0}},
      {"the start doubled", {{0, 0}, {0, 0}, {1000, 0}, {1000, 1000}}, {0, 0, turn, 0}},
      {"the end doubled", {{0, 0}, {1000, 0}, {1000, 1000}, {1000, 1000}}, {0, turn, 0, 0}},
      {"one spot only", {{5, 5}, {5, 5}, {5, 5}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Route r;
    r.InitCellIndex({kFine, kCoarse});
    LayUnits(r, c.points);
    r.PointBendAngles(bends);
    EXPECT_EQ(bends, c.bends);
  }
}

// Plain intersection test: a point of the segment, sampled finely, inside the square, or a
// crossing of one of its sides.
bool Crosses(const RectI& r, MapPoint a, MapPoint b) {
  auto inside = [&](double x, double y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; };
  auto cross = [](double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    auto o = [](double px, double py, double qx, double qy, double rx, double ry) {
      const double v = (qx - px) * (ry - py) - (qy - py) * (rx - px);
      return (v > 0) - (v < 0);
    };
    return o(ax, ay, bx, by, cx, cy) * o(ax, ay, bx, by, dx, dy) <= 0 &&
           o(cx, cy, dx, dy, ax, ay) * o(cx, cy, dx, dy, bx, by) <= 0;
  };
  if (inside(a.x, a.y) || inside(b.x, b.y)) return true;
  const double xs[] = {double(r.x0), double(r.x1), double(r.x1), double(r.x0)};
  const double ys[] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
  for (int k = 0; k < 4; ++k)
    if (cross(a.x, a.y, b.x, b.y, xs[k], ys[k], xs[(k + 1) % 4], ys[(k + 1) % 4])) return true;
  return false;
}

// The finest cells by the plain rule: every cell of the rectangle between two points' cells.
RouteCellMap PlainFinest(const Route& r) {
  const uint32_t perRow = 36000;
  const float u = float(67108864.0) / float(perRow);
  auto cellOf = [&](MapPoint p) {
    return MapPoint{CellOf(float(p.x) * (1.0f / u), p.x < 0), CellOf(float(p.y) * (1.0f / u), p.y < 0)};
  };
  RouteCellMap cells;
  auto add = [&](MapPoint c, uint32_t i) {
    auto& lists = cells[Id(c.x, c.y, perRow)];
    if (lists.empty()) lists.emplace_back();
    lists[0].push_back(i);
  };
  for (uint32_t i = 0; i < r.points.count(); ++i) {
    const MapPoint c = cellOf(r.points[i].Xy());
    add(c, i);
    if (i == 0) continue;
    const MapPoint b = cellOf(r.points[i - 1].Xy());
    if (std::abs(b.x - c.x) <= 1 && std::abs(b.y - c.y) <= 1) continue;
    for (int32_t row = std::min(b.y, c.y); row <= std::max(b.y, c.y); ++row)
      for (int32_t col = std::min(b.x, c.x); col <= std::max(b.x, c.x); ++col) {
        const MapPoint m{col, row};
        if (m == b || m == c) continue;
        const RectI sq{int32_t(float(col) * u), int32_t(float(row) * u), int32_t(float(col + 1) * u),
                       int32_t(float(row + 1) * u)};
        if (Crosses(sq, r.points[i - 1].Xy(), r.points[i].Xy())) add(m, i - 1);
      }
  }
  return cells;
}

TEST(RouteCellIndex, LongSegmentsGiveTheCellsOfThePlainRectangleWalk) {
  const unsigned seed = 20261217;
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<MapPoint> pts;
    MapPoint p{int32_t(rng() % 20000) - 10000, int32_t(rng() % 20000) - 10000};
    const int n = 2 + int(rng() % 6);
    for (int i = 0; i < n; ++i) {
      pts.push_back(p);
      p.x += int32_t(rng() % 40000) - 20000;
      p.y += int32_t(rng() % 40000) - 20000;
    }
    Route r;
    r.InitCellIndex({kFine});
    LayUnits(r, pts);
    ASSERT_EQ(*r.CellIndexFor(kFine), PlainFinest(r));
  }
}

// A track with one point near the antipode: what its two long segments cost stays bounded, and
// the search for the route near a position still finds the segment far from both its ends.
TEST(RouteCellIndex, ASegmentAcrossTheWorldCostsLittleAndIsStillFound) {
  char text[] =
      "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
      "Reserved 3\r\n0,2,255,Wild,0,0,2,8421376\r\n3\r\n"
      "55.7047257,37.6272377,0,492,46373.5000000,,\r\n"
      "-89.9000000,-179.9000000,0,492,46373.5000001,,\r\n"
      "55.7054016,37.6304725,0,492,46373.5000002,,\r\n";
  FILE* stream = fmemopen(text, sizeof text - 1, "rb");
  ASSERT_NE(stream, nullptr);
  Track track;
  ASSERT_TRUE(track.LoadStream(stream));
  std::fclose(stream);
  auto polyline = std::make_unique<MapPolyline>();
  ASSERT_TRUE(track.ToPolyline(26, polyline.get()));
  Route r;
  {
    testing_support::AllocationProbe probe;
    // As a track route of the map view: the square sizes of the loaded maps, then the shape.
    r.InitCellIndex({kFine, kCoarse});
    r.SetGeometry(std::move(polyline), r.thinningTolerance);
    EXPECT_LT(probe.Peak(), size_t(1) << 20);
  }
  ASSERT_GE(r.points.count(), 3u);
  // Out along the first segment, some way from its ends, and just beside it: the search finds
  // what a plain look at every segment finds.
  const MapPoint a = r.points[0].Xy(), b = r.points[1].Xy();
  for (int part : {10, 100, 1000}) {
    SCOPED_TRACE(part);
    const MapPoint on{int32_t(a.x + (int64_t(b.x) - a.x) / part),
                      int32_t(a.y + (int64_t(b.y) - a.y) / part) + 30};
    ExpectFoundAsAPlainLookFinds(r, on, 200.0f);
  }
}

// A car on a segment hundreds of kilometres long, which enters more cells than a segment's own
// list takes: seen from a quarter, half and three quarters of the way, the segment crosses the
// search window around the car (several cells wide) but neither the window's first cell nor its
// own first cell, and the search still finds it, as a plain look at every segment does. (A line
// this long drawn straight in map units leaves the great circle by a few kilometres, except
// along a meridian.)
TEST(RouteCellIndex, ACarOnASegmentHundredsOfKilometresLongIsFoundOnIt) {
  const MapPoint centre{3000000, 3000000};
  struct Case {
    const char* name;
    MapPoint from, to;
    float within;  // metres from the car the segment may lie
  };
  const Case cases[] = {
      {"north along a meridian", {centre.x, centre.y - 1000000}, {centre.x, centre.y + 1000000}, 1},
      {"south along a meridian", {centre.x, centre.y + 1000000}, {centre.x, centre.y - 1000000}, 1},
      {"north-west to south-east", {centre.x - 600000, centre.y + 600000},
       {centre.x + 600000, centre.y - 600000}, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Route r;
    r.InitCellIndex({kFine});
    LayUnits(r, {c.from, c.to});
    ASSERT_GT(std::abs(c.to.x - c.from.x) / kFineCell + std::abs(c.to.y - c.from.y) / kFineCell,
              1024.0);
    for (int64_t quarters : {1, 2, 3}) {
      SCOPED_TRACE(quarters);
      const MapPoint car{int32_t(c.from.x + (int64_t(c.to.x) - c.from.x) * quarters / 4),
                         int32_t(c.from.y + (int64_t(c.to.y) - c.from.y) * quarters / 4)};
      EXPECT_LT(ExpectFoundAsAPlainLookFinds(r, car, 5000.0f), c.within);
    }
  }
}

}  // namespace
