/*
 * Checks map arithmetic against numbers worked out by hand: square ids and grids, plane and
 * spherical distances, growing arrays, polyline simplification, the nearest-road walk, map objects
 * and packed points. A full turn is 2^26 units, and a valid square size divides 1296000, so size
 * 3600 gives 360 squares per row. Each test builds its own data, but the steps inside one often
 * depend on each other: an array or a grid keeps its state from call to call, so moving a call can
 * change the results expected after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/approx_sqrt.h"
#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/spherical_geometry.h"
#include "mapdata/square_raster.h"
#include "mapdata/map_object.h"
#include "mapdata/nearest_road.h"
#include <cstdio>
#include "mapdata/map_file.h"
#include "mapdata/map_reader.h"

namespace nivalo {

namespace {

TEST(SquareUnits, SquareSizeAndIds) {
  SquareGrid g;
  // A size must divide 1296000 exactly. 7 leaves a remainder, and so does 1001, a multiple of 7,
  // while 1296000 / 3600 = 360.
  EXPECT_FALSE(g.SetSquareSize(0));
  EXPECT_FALSE(g.SetSquareSize(7));
  EXPECT_FALSE(g.SetSquareSize(1001));
  ASSERT_TRUE(g.SetSquareSize(3600));
  EXPECT_EQ(360, g.perRow);
  EXPECT_FLOAT_EQ(1.0f, g.degreesPerSquare);

  // 2^26 / (1296000 / 8100) = 419430.4 is not whole; 2^26 / 1024 squares needs size 1265.625.
  // Size 20250 gives 64 squares per row and a whole 1048576 units per square.
  const uint32_t size = 20250;
  const int32_t u = 1 << 20;
  // An id is column + row * 64 modulo 2^32, so negative cells wrap instead of being refused. A
  // negative coordinate lands as if its quotient were cut toward zero and then lowered by one: -1
  // / u gives 0, so column -1, and -u / u gives -1, so column -2.
  EXPECT_EQ(uint32_t(-1) + 0u, PointToSquareId({-1, 0}, 26, size));           // col -1
  EXPECT_EQ(uint32_t(-2), PointToSquareId({-u, 0}, 26, size));                 // col -2 (exact multiple)
  EXPECT_EQ(uint32_t(-64), PointToSquareId({0, -1}, 26, size));                // row -1
  EXPECT_EQ(3u + 2u * 64u, PointToSquareId({3 * u + 5, 2 * u}, 26, size));
  // Larger squares give coarser levels. The last two lines pin the edge of a range: 36000 still
  // belongs to level 12, and one more drops to 11.
  EXPECT_EQ(26, SquareSizeToLevel(30));
  EXPECT_EQ(22, SquareSizeToLevel(360));
  EXPECT_EQ(12, SquareSizeToLevel(36000));
  EXPECT_EQ(11, SquareSizeToLevel(36001));
}

TEST(SquareUnits, SquareBoundsOfNegativeIds) {
  // Read as signed, the id is -1 = 359 + (-1) * 360, so the column comes out within 0..359 and the
  // row carries the sign.
  MapPoint c = SquareIdToCell(uint32_t(-1), 360);
  EXPECT_EQ((MapPoint{359, -1}), c);
  RectI b = SquareBounds(uint32_t(-1), 360, 1.0f);
  // One degree is 2^26 / 360, about 186413.51 units, so row -1 spans from -186414, after rounding,
  // up to 0.
  double u = double(1 << 26) / 360.0;
  EXPECT_EQ(int32_t(std::lround(359 * u)), b.x0);
  EXPECT_EQ(int32_t(std::lround(-u)), b.y0);
  EXPECT_EQ(0, b.y1);
  // Round trip: every cell's id gives the cell back.
  for (int32_t row : {-90, -1, 0, 89})
    for (int32_t col : {0, 1, 359}) {
      // The row is multiplied as unsigned, so row -90 wraps modulo 2^32, and SquareIdToCell has to
      // undo that wrap.
      uint32_t id = uint32_t(col) + uint32_t(row) * 360u;
      EXPECT_EQ((MapPoint{col, row}), SquareIdToCell(id, 360));
    }
}

TEST(SquareGridTest, OutlinesAcrossTheSeam) {
  SquareGrid g;
  ASSERT_TRUE(g.SetSquareSize(3600));
  // The outline crosses longitude 0 and is split into two rectangles, columns 359 and 0. Each
  // rectangle has its own copy of the outline: the first is shifted by +360 to match column 359,
  // the second keeps -0.5.
  PointF a[4] = {{-0.5f, 10.2f}, {0.5f, 10.2f}, {0.5f, 10.8f}, {-0.5f, 10.8f}};
  ASSERT_TRUE(g.SetFromPolygon(a));
  ASSERT_EQ(2, g.rectCount);
  EXPECT_EQ((RectI{359, 10, 359, 10}), g.rects[0]);
  EXPECT_EQ((RectI{0, 10, 0, 10}), g.rects[1]);
  EXPECT_FLOAT_EQ(359.5f, g.floatPolys[0][0].x);
  EXPECT_FLOAT_EQ(-0.5f, g.floatPolys[1][0].x);
  uint32_t id;
  std::vector<uint32_t> ids;
  while (g.NextSquareId(&id)) ids.push_back(id);
  // Ids come out rectangle by rectangle. Row 10 starts at 10 * 360 = 3600, and column 359 of the
  // first rectangle precedes column 0 of the second.
  EXPECT_EQ((std::vector<uint32_t>{359 + 3600, 3600}), ids);

  // Longitude 180 is no seam, so columns 179 and 180 stay in one rectangle.
  PointF b[4] = {{179.5f, 1.5f}, {180.5f, 1.5f}, {180.5f, 1.7f}, {179.5f, 1.7f}};
  ASSERT_TRUE(g.SetFromPolygon(b));
  ASSERT_EQ(1, g.rectCount);
  EXPECT_EQ((RectI{179, 1, 180, 1}), g.rects[0]);

  PointF c[4] = {{-359.5f, 1.5f}, {-359.2f, 1.5f}, {-359.2f, 1.7f}, {-359.5f, 1.7f}};
  ASSERT_TRUE(g.SetFromPolygon(c));  // column -360 becomes 0, shifted by +360
  EXPECT_EQ((RectI{0, 1, 0, 1}), g.rects[0]);
  EXPECT_FLOAT_EQ(0.5f, g.floatPolys[0][0].x);

  // Cell (0, 1) lies within the first bounds and survives. The second bounds miss it, which leaves
  // no squares to count.
  EXPECT_TRUE(g.ClipToBounds({0, 0, 5, 5}));
  EXPECT_FALSE(g.ClipToBounds({10, 10, 20, 20}));
  EXPECT_EQ(0, g.CountSquares());
}

TEST(SquareGridTest, SpiralWithMaxRingZeroGivesOnlyTheStartCell) {
  SquareGrid g;
  ASSERT_TRUE(g.SetSquareSize(3600));
  // The middle of cell (10, 20), at about 186413.5 units per degree. Far from the cell's edges,
  // rounding can't move the start into a neighbour.
  MapPoint p{int32_t(10.5 * 186413.5), int32_t(20.5 * 186413.5)};
  RectI one{10, 20, 10, 20};
  g.rects[0] = one;
  g.rectCount = 1;
  g.StartSpiral(p, 26, &one);
  uint32_t id;
  ASSERT_TRUE(g.NextSpiralSquare(&id));
  EXPECT_EQ(10u + 20u * 360u, id);
  EXPECT_FALSE(g.NextSpiralSquare(&id));

  // A 3 x 3 area: the walk starts at the start cell and visits distinct cells of the area.
  RectI nine{9, 19, 11, 21};
  // rectCount is still 1 from the first half, so replacing the rectangle is enough before the walk
  // is started again.
  g.rects[0] = nine;
  g.StartSpiral(p, 26, nullptr);
  std::vector<uint32_t> seen;
  while (g.NextSpiralSquare(&id)) seen.push_back(id);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(10u + 20u * 360u, seen[0]);
  for (uint32_t s : seen) EXPECT_TRUE(g.ContainsCell(SquareIdToCell(s, 360)));
  size_t n = seen.size();
  // The start cell is checked before this, because sorting destroys the walk's order. The sort is
  // needed since std::unique drops only neighbouring duplicates.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(n, size_t(std::unique(seen.begin(), seen.end()) - seen.begin()));
  EXPECT_GE(n, 5u);
}

TEST(PlaneGeometry, PolygonsSegmentsAndRects) {
  // Two points enclose nothing, so the answer is false even for (1, 1), which lies on the line
  // between them.
  MapPoint two[2] = {{0, 0}, {10, 10}};
  EXPECT_FALSE(PointInPolygon(two, 2, {1, 1}));
  MapPoint sq[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(sq, 4, {5, 5}));
  EXPECT_FALSE(PointInPolygon(sq, 4, {15, 5}));
  EXPECT_TRUE(PolygonMeetsRect(sq, 4, {9, 9, 20, 20}));
  EXPECT_TRUE(PolygonMeetsRect(sq, 4, {2, 2, 3, 3}));  // rectangle inside the polygon
  EXPECT_FALSE(PolygonMeetsRect(sq, 4, {11, 11, 20, 20}));
  RectI r{0, 0, 10, 10};
  EXPECT_TRUE(ClipMapSegmentToRect(r, {-5, 5}, {15, 5}));    // through the sides
  EXPECT_TRUE(ClipMapSegmentToRect(r, {-5, -4}, {15, 14}));  // corner to corner
  // Both ends lie beyond y = 10 here, and both lie left of x = 0 in the next call, so no part of
  // either segment can enter.
  EXPECT_FALSE(ClipMapSegmentToRect(r, {-5, 20}, {20, 30}));
  EXPECT_FALSE(ClipMapSegmentToRect(r, {-5, -5}, {-1, 20}));
  RectI out;
  EXPECT_TRUE(RectIntersect({0, 0, 5, 5}, {5, 5, 9, 9}, &out));  // touching edges overlap
  EXPECT_EQ((RectI{5, 5, 5, 5}), out);
  EXPECT_FALSE(RectIntersect({0, 0, 4, 4}, {5, 5, 9, 9}, &out));
  PointF tri[3] = {{0, 0}, {4, 0}, {0, 3}};
  EXPECT_FLOAT_EQ(6.0f, PolygonAreaF(tri, 3));
  // The approximation can fall short of the exact root, 9 for 100 and 0 for 1, so callers can't
  // count on a perfect square giving its root.
  EXPECT_EQ(9, ApproxIntSqrt(100));
  EXPECT_EQ(0, ApproxIntSqrt(1));
  // Both bounds given to the sort are inclusive, so 0 and 4 cover five pairs. Key 5 occurs twice,
  // and the check leaves open which of the equal pairs comes first.
  KeyValuePair pairs[5] = {{5, 0}, {-3, 1}, {9, 2}, {0, 3}, {5, 4}};
  SortPairsByKey(pairs, 0, 4);
  for (int i = 0; i < 4; ++i) EXPECT_LE(pairs[i].key, pairs[i + 1].key);
}

TEST(GrowArrays, CapacityRule) {
  // The new capacities fit (needed / 16 + 1) * 16 in whole numbers: 17 gives 32 and 32 gives 48,
  // so an exact multiple still gets a spare step. True means cap was changed; 20 fits into 32, so
  // the last call leaves it alone.
  uint32_t count = 16, cap = 16;
  EXPECT_TRUE(StepArrayUpdateCapacity(count, cap, 16, 17));
  EXPECT_EQ(32u, cap);
  count = 16;
  cap = 16;
  EXPECT_TRUE(StepArrayUpdateCapacity(count, cap, 16, 32));
  EXPECT_EQ(48u, cap);
  count = 10;
  cap = 32;
  EXPECT_FALSE(StepArrayUpdateCapacity(count, cap, 16, 20));
  EXPECT_EQ(32u, cap);

  // SetCount keeps its block while the capacity is at least the new count and below that count
  // plus 16. Otherwise the block is replaced and the old points are gone, so fill the array after
  // setting the count.
  PointArray a;
  a.SetCount(10);
  a[0] = {1, 2};
  a.SetCount(20);  // replaced: 10 -> 20 with capacity 10
  a.SetCount(10);  // 10 <= 20 < 26: kept
  a[0] = {7, 7};
  a.SetCount(12);  // 12 <= 20 < 28: kept, content stays
  EXPECT_EQ((MapPoint{7, 7}), a[0]);
  a.SetCount(40);  // replaced, content lost
  EXPECT_EQ((MapPoint{0, 0}), a[0]);
  EXPECT_EQ(-1, a.cursor);

  ValuePointArray v;
  for (uint32_t i = 0; i < 40; ++i) v.Append({int32_t(i), 0, i});
  EXPECT_EQ(40u, v.count());
  EXPECT_EQ(48u, v.capacity());
  ValuePointArray w;
  // The start lies after the end, so the copy runs to the end of v and goes on from its beginning:
  // 38, 39, 0, 1.
  w.AppendRangeWrapped(&v, 38, 1);
  ASSERT_EQ(4u, w.count());
  EXPECT_EQ(38, w[0].x);
  EXPECT_EQ(1, w[3].x);
  // Appends 4, 3 and 2, which makes seven entries; the bad range below must leave that count
  // unchanged.
  w.AppendRangeReversed(&v, 2, 4);
  EXPECT_EQ(4, w[4].x);
  w.AppendRange(&v, 5, 100);  // bad range: nothing
  EXPECT_EQ(7u, w.count());
  // A length past the end is cut, leaving entries 0 to 4. A start equal to the count has nothing
  // to erase and gives false.
  EXPECT_TRUE(v.Erase(5, 100));
  EXPECT_EQ(5u, v.count());
  EXPECT_FALSE(v.Erase(5, 1));
  uint32_t at;
  // Equal to the entry at index 1, so the flag shows the search direction: true finds the last
  // match, false the first.
  v.Append({1, 0, 1});
  EXPECT_TRUE(v.Find({1, 0, 1}, true, &at));
  EXPECT_EQ(5u, at);
  EXPECT_TRUE(v.Find({1, 0, 1}, false, &at));
  EXPECT_EQ(1u, at);
}

TEST(SphericalGeometry, PolylineDistance) {
  GeoReference p = GeoReference::FromPoint({1000, 1000});
  ValuePoint nearest;
  SegmentRecord seg;
  // With no points the arrays may be null. The distance is then 1e10 and both segment indexes are
  // -1.
  EXPECT_FLOAT_EQ(1e10f, PointToPolylineDistance(p, 0, nullptr, nullptr, nullptr, &nearest, &seg));
  EXPECT_EQ((SegmentRecord{-1, -1, 0}), seg);

  // P is 1000 units from both segments, and without a direction the first one is kept on a tie.
  // The distance is in radians; the value is interpolated halfway between 0 and 100.
  MapPoint line[3] = {{0, 0}, {2000, 0}, {2000, 4000}};
  int32_t values[3] = {0, 100, 300};
  float d = PointToPolylineDistance(p, 3, line, values, nullptr, &nearest, &seg);
  EXPECT_NEAR(1000 * kRadiansPerUnit, d, 1e-9);
  EXPECT_EQ(0, seg.first);
  EXPECT_NEAR(1000, nearest.x, 1);
  EXPECT_NEAR(50, int32_t(nearest.value), 1);
  // Forward best along +y: the second segment wins although it is as near.
  MapPoint up{0, 1};
  d = PointToPolylineDistance(p, 3, line, values, &up, &nearest, &seg);
  EXPECT_EQ(1, seg.first);
  EXPECT_NEAR(2000, nearest.x, 1);
  // A vertex equal to P.
  GeoReference v = GeoReference::FromPoint({2000, 0});
  EXPECT_EQ(0.0f, PointToPolylineDistance(v, 3, line, nullptr, nullptr, &nearest, &seg));
}

TEST(NearestRoadGeometry, PartValues) {
  float z[3] = {0, 0, 0};
  EXPECT_FALSE(Vec3fNormalize(z));
  float v[3] = {3, 0, 4};
  ASSERT_TRUE(Vec3fNormalize(v));
  EXPECT_FLOAT_EQ(0.6f, v[0]);
  EXPECT_FLOAT_EQ(0.8f, v[2]);
  // The direction -y is three quarters of a turn, 0.75 * 2^26 = 50331648, and not a negative
  // angle.
  EXPECT_EQ((MapPoint{50331648, 0}), UnitVectorToAngles(0, -1, 0, 26));

  MapPoint seg[2] = {{0, 0}, {10, 0}};
  PolylineFoot foot;
  EXPECT_EQ(25, PointToPolylineSquaredDistance(seg, 2, nullptr, {5, 5}, {1024, 10}, nullptr, &foot));
  EXPECT_EQ((MapPoint{5, 0}), foot.point);
  // P lies past the end, so the foot stays at the end point instead of running on along the line.
  EXPECT_EQ(25, PointToPolylineSquaredDistance(seg, 2, nullptr, {15, 0}, {1024, 10}, nullptr, &foot));
  EXPECT_EQ((MapPoint{10, 0}), foot.point);
  // An empty line gives the largest int32_t, so a search for the smallest distance passes over it.
  EXPECT_EQ(0x7FFFFFFF, PointToPolylineSquaredDistance(seg, 0, nullptr, {5, 5}, {1024, 10}, nullptr, &foot));

  // Cap around three points contains their centre.
  MapPoint tri[3] = {{100000, 100000}, {120000, 100000}, {110000, 120000}};
  MapPoint centre;
  double angle;
  EXPECT_TRUE(BoundingCapContains(tri, 3, CapQuery::FromPoint({110000, 106666}), &centre, &angle));
  // The triangle is symmetric about x = 110000, so the centre must have that x.
  EXPECT_NEAR(110000, centre.x, 5);
  EXPECT_FALSE(BoundingCapContains(tri, 3, CapQuery::FromPoint({300000, 300000}), nullptr, nullptr));

  // Points 1 m apart merge under 5 m; 10 m apart stay.
  const int32_t metre = 2;  // about 1.07 m of latitude per 2 units at zoom 26... close enough
  PointArray close;
  close.Append({1000000, 5000000});
  close.Append({1000000, 5000000 + metre});
  EXPECT_TRUE(SimplifyPolylineSpherical(&close, 26, 5.0));
  EXPECT_EQ(1u, close.count());
  PointArray apart;
  apart.Append({1000000, 5000000});
  // 19 units are about 11 m, so both points stay. The return value tells whether any were merged.
  apart.Append({1000000, 5000000 + 19});
  EXPECT_FALSE(SimplifyPolylineSpherical(&apart, 26, 5.0));
  EXPECT_EQ(2u, apart.count());

  RoadCandidateList list;
  MapPoint road[3] = {{0, 0}, {100, 0}, {100, 100}};
  PolylineRecord rec{u"Main", 5, 16, nullptr, 0, 1};
  // The limit is a squared distance, so 400 means 20 units. P is 10 from the first segment, hence
  // 100.
  EXPECT_TRUE(MapQuery::NearestSegment(road, 3, nullptr, {50, 10}, {1024, 10}, 400, rec, list));
  ASSERT_EQ(1u, list.size());  // the second segment lies 2500 away, beyond the limit
  EXPECT_EQ(100, list[0].squaredDistance);
  EXPECT_EQ((MapPoint{50, 0}), list[0].nearest);
  EXPECT_EQ(kCandidateOneWay, list[0].flags);
  EXPECT_EQ(u"Main", list[0].name);
  EXPECT_TRUE(MapQuery::NearestSegment(road, 3, nullptr, {100, 0}, {1024, 10}, 400, rec, list));
  EXPECT_EQ(0, list[0].squaredDistance);  // on a vertex: put first
}

// Points a few units apart around 0 degrees of longitude merge to a point between them,
// whichever side of 0 the cluster starts on, and never a full turn away.
TEST(NearestRoadGeometry, SimplifyKeepsClustersAroundZeroLongitude) {
  const int32_t turn = int32_t(1) << 26;
  struct Case {
    int32_t x0, x1;
  };
  // Two pairs straddle 0 in either order, one lies wholly below it, one straddles a full turn and
  // the last is far from both. Forcing results into 0..2^26 would put a negative cluster a turn
  // away.
  for (const Case c : {Case{-1, 5}, Case{5, -1}, Case{-3, -1}, Case{turn - 2, turn + 3}, Case{1000, 1004}}) {
    SCOPED_TRACE(::testing::Message() << c.x0 << ", " << c.x1);
    PointArray pts;
    pts.Append({c.x0, 4000000});
    pts.Append({c.x1, 4000000});
    ASSERT_TRUE(SimplifyPolylineSpherical(&pts, 26, 5.0));
    ASSERT_EQ(1u, pts.count());
    EXPECT_GE(pts[0].x, std::min(c.x0, c.x1) - 1);
    EXPECT_LE(pts[0].x, std::max(c.x0, c.x1) + 1);
    EXPECT_NEAR(4000000, pts[0].y, 2);
  }
}

// The nearest-road walk goes segment by segment: P on an inner vertex keeps the candidate of
// the segment ending there and puts the one starting there in front; P on the last point is the
// last segment's (index n - 2), never an index past the segments.
TEST(NearestRoadGeometry, NearestSegmentOnVerticesReportsSegments) {
  MapPoint road[3] = {{0, 0}, {100, 0}, {100, 100}};
  PolylineRecord rec{u"Main", 5, 16, nullptr, 0, 0};
  struct Case {
    MapPoint p;
    std::vector<int32_t> segments;  // in list order
  };
  // (100, 50) is 50 units from the first segment, 2500 squared against a limit of 400, so it
  // yields segment 1 alone.
  const Case cases[] = {
      {{0, 0}, {0}},
      {{100, 0}, {1, 0}},
      {{100, 100}, {1}},
      {{100, 50}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y);
    RoadCandidateList list;
    ASSERT_TRUE(MapQuery::NearestSegment(road, 3, nullptr, c.p, {1024, 10}, 400, rec, list));
    std::vector<int32_t> got;
    for (const RoadCandidate& rc : list) {
      got.push_back(rc.segmentIndex);
      EXPECT_EQ(0, rc.squaredDistance);
      EXPECT_EQ(c.p, rc.nearest);
    }
    EXPECT_EQ(c.segments, got);
  }
}

TEST(MapObjects, RunTableCases) {
  struct Case {
    std::vector<int32_t> values;
    std::map<uint32_t, int8_t> table;
  };
  // A key is the last vertex of a run of stretches with one sign. A stretch takes the sign of its
  // start value, or of its end value when the start is 0. In the first case 7 to -2 still counts
  // as positive, so that run ends at vertex 2, and 0 to 3 is positive, so the zero run ends at 6.
  const Case cases[] = {
      {{5, 7, -2, -2, 0, 0, 0, 3}, {{2, 1}, {4, -1}, {6, 0}, {7, 1}}},
      {{0, 4}, {{1, 1}}},
      {{3}, {{0, 1}}},
      {{0, 0, 0}, {{2, 0}}},
  };
  for (const Case& c : cases) {
    MapPolyline l;
    l.values = c.values;
    l.BuildRunTable();
    EXPECT_EQ(c.table, l.runTable);
  }
}

TEST(MapObjects, RingSectionsEndDistancesAndLinks) {
  MapPolyline l;
  for (int i = 0; i < 5; ++i) l.points.Append({i * 10, 0});
  // Node 10 is on both the first and the last link, which makes a ring. Nodes 10 and 40 are
  // therefore neighbours through index 4, while 10 and 30 are not neighbours either way.
  l.links = {{0, 0, 10}, {1, 0, 20}, {2, 0, 30}, {3, 0, 40}, {4, 0, 10}};
  uint32_t a, b;
  ASSERT_TRUE(l.SectionBetweenNodes(10, 20, &a, &b));
  EXPECT_EQ(0u, a);
  EXPECT_EQ(1u, b);
  ASSERT_TRUE(l.SectionBetweenNodes(10, 40, &a, &b));
  EXPECT_EQ(4u, a);
  EXPECT_EQ(3u, b);
  EXPECT_FALSE(l.SectionBetweenNodes(10, 30, &a, &b));

  MapPolyline e;
  // On a circle of 2^26 units, -2^25 and 2^25 are the same longitude, so the query point is one
  // unit away and not almost a full turn.
  e.points.Append({-(1 << 25), 0});
  uint32_t d0, d1;
  ASSERT_TRUE(e.EndDistances({(1 << 25) - 1, 0}, &d0, &d1, 26));
  EXPECT_EQ(1u, d0);

  Square sq;
  for (int k = 0; k < 3; ++k) {
    auto* p = new MapPolyline;
    p->roadId = k == 1 ? 9 : 7;
    p->points.Append({k, k});
    p->links = {{0, 3, 55}};
    sq.polylines.Append(p);
  }
  NodeLinkRecord rec;
  ASSERT_TRUE(sq.FindNodeLink(7, 55, 0, &rec));
  EXPECT_EQ(sq.polylines[0], rec.polyline);
  // Passing searchCursor back resumes after the last hit. Polyline 1 has the node but road 9, so
  // it is skipped. The failing search that follows also resets the record's point.
  ASSERT_TRUE(sq.FindNodeLink(7, 55, sq.searchCursor, &rec));
  EXPECT_EQ(sq.polylines[2], rec.polyline);
  EXPECT_FALSE(sq.FindNodeLink(7, 55, sq.searchCursor, &rec));
  EXPECT_EQ((ValuePoint{-1, -1, 0}), rec.point);

  SquareCache cache;
  auto* s1 = new Square;
  s1->squareId = 5;
  EXPECT_TRUE(cache.Insert(s1));
  EXPECT_FALSE(cache.Insert(s1));
  EXPECT_EQ(1u, cache.count());
  EXPECT_EQ(s1, cache.Find(5, nullptr));
  EXPECT_EQ(nullptr, cache.Find(6, nullptr));
}

}  // namespace



namespace {

TEST(PackedPoints, OneAndTwoByteForms) {
  // A byte below 0x80 is a value by itself. With the high bit set, its other seven bits and the
  // next byte form a 15-bit value, at most 32767. The six bytes thus hold two points of three
  // bytes each.
  const uint8_t bytes[] = {0x7F, 0x80, 0x00, 0xFF, 0xFF, 0x05};
  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::rewind(f);
  EXPECT_EQ((MapPoint{127, 0}), ReadPackedPointFromFile(f));
  EXPECT_EQ((MapPoint{32767, 5}), ReadPackedPointFromFile(f));
  std::fclose(f);
  // Level 24: value 5 with base 10 is (15 << 2) units.
  EXPECT_EQ((MapPoint{60, 60}), UnpackPoint(5, 5, {10, 10}, 2));
  EXPECT_EQ((MapPoint{-4, 0}), UnpackPoint(0, 0, {-1, 0}, 2));
}

}  // namespace

// A cluster of points closer than the limit to its first point becomes one point, at the first
// point's place in the line, whose position is the cluster's mean direction (truncated to units);
// the walk goes on after it without measuring from the new point again.
TEST(SphericalSimplify, ClustersMergeIntoTheirMeanInPlace) {
  PointArray line;
  // The point at 5000010 is within 5 m of both its predecessor and the cluster's mean. It stays
  // separate because distances are measured from the cluster's first point.
  for (MapPoint p : {MapPoint{1000000, 5000000}, MapPoint{1000003, 5000004}, MapPoint{1000001, 5000007},
                     MapPoint{1000000, 5000010},  // 5.96 m from the first: not in its cluster
                     MapPoint{1000000, 5000100}, MapPoint{1000003, 5000101}, MapPoint{1000000, 5000200}})
    line.Append(p);
  ASSERT_TRUE(SimplifyPolylineSpherical(&line, 26, 5.0));
  const std::vector<MapPoint> expected = {
      {1000001, 5000003},  // mean 1000001.33, 5000003.67
      {1000000, 5000010},
      {1000001, 5000100},  // mean 1000001.5, 5000100.5
      {1000000, 5000200},
  };
  ASSERT_EQ(line.count(), expected.size());
  for (uint32_t k = 0; k < line.count(); ++k) EXPECT_EQ(line[k], expected[k]) << k;
}

}  // namespace nivalo
