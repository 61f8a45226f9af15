/*
 * Checks the geometry under routes: bearings, the distance from a point to a route, the nearest
 * point or node, line fitting, thinning and length. Inputs are laid out in metres through M where
 * a distance matters, and in raw map units where exact results are expected. Small helpers turn
 * point lists into the array types and back. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <utility>

#include "route_fixtures.h"
#include "routing/manual_route.h"

using namespace routefix;

namespace {

// Bearings are degrees clockwise from north with y growing northwards, and west comes out as 270
// rather than -90. Two equal points have no direction and give exactly 0.
TEST(SphericalBearing, CompassDirections) {
  EXPECT_NEAR(SphericalBearing({0, 0}, {100, 0}), 90, 1e-5);
  EXPECT_NEAR(SphericalBearing({0, 0}, {-100, 0}), 270, 1e-5);
  EXPECT_NEAR(SphericalBearing({0, 0}, {0, 100}), 0, 1e-5);
  EXPECT_NEAR(SphericalBearing({0, 0}, {0, -100}), 180, 1e-5);
  EXPECT_EQ(SphericalBearing({5, 5}, {5, 5}), 0);
}

RoutePointArray Line(std::initializer_list<MapPoint> pts) {
  RoutePointArray a;
  for (MapPoint p : pts) {
    RoutePoint r;
    r.x = p.x;
    r.y = p.y;
    a.Append(r);
  }
  return a;
}

// The distance comes back as an angle in radians, so it is multiplied by the earth's radius to
// compare metres. A direction limits the search to segments that run along it; a null one admits
// them all.
TEST(DistanceToRoutePolyline, TravelDirectionChoosesTheForwardSegment) {
  // Out east along y = 0 and back west along y = 100 m; P lies 10 m from the way out.
  const RoutePointArray pts = Line({M(0, 0), M(500, 0), M(500, 100), M(0, 100)});
  const MapPoint p = M(250, 10);
  ValuePoint at;
  SegmentRecord seg;
  const float any = DistanceToRoutePoints(pts.data(), pts.count(), false, p, nullptr, &at, &seg);
  EXPECT_NEAR(any * kEarthRadius, 10, 0.5);
  EXPECT_EQ(seg.first, 0);
  // Heading west rules out the near segment, which runs east, and leaves the way back at 100 - 10
  // = 90 m.
  const MapPoint west{-1, 0};
  const float back = DistanceToRoutePoints(pts.data(), pts.count(), false, p, &west, &at, &seg);
  EXPECT_NEAR(back * kEarthRadius, 90, 0.5);
  EXPECT_EQ(seg.first, 2);
  const MapPoint south{0, -1};
  // Cleared so that the record checked below can't be left over from the westward query. No
  // segment runs south: two are at right angles to it and one is opposite, so the result is pi,
  // half a turn, the greatest distance on a sphere.
  seg = {};
  const float none = DistanceToRoutePoints(pts.data(), pts.count(), false, p, &south, &at, &seg);
  EXPECT_FLOAT_EQ(none, 3.14159265f);
  EXPECT_EQ(seg, (SegmentRecord{0, 0, 1}));
  // {0, 0} is no direction.
  const MapPoint zero{0, 0};
  EXPECT_FLOAT_EQ(DistanceToRoutePoints(pts.data(), pts.count(), false, p, &zero, &at, &seg), any);
}

TEST(NearestPoint, FirstOfEqualDistancesWins) {
  Route r;
  Lay(r, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {500, 0}, {600, 0}, {700, 0}});
  uint32_t index = 0;
  MapPoint at;
  ASSERT_TRUE(r.FindNearestPoint(M(500, 0), &index, &at));
  EXPECT_EQ(index, 5u);
  // Halfway between points 3 and 7 of a route that comes back on itself.
  Lay(r, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 500}, {500, 500}, {600, 500}, {300, 0}});
  // Points 3 and 7 have the same coordinates, so both are 1 m from the query and the lower index
  // must win.
  ASSERT_TRUE(r.FindNearestPoint(M(300, 1), &index, &at));
  EXPECT_EQ(index, 3u);
  Route empty;
  EXPECT_FALSE(empty.FindNearestPoint(M(0, 0), &index, &at));
}

// A vertical run has no spread in x, so y can't be fitted as a function of x and the axes are
// exchanged. The index range includes both ends. A single point, or points that all coincide,
// define no line and are refused.
TEST(FitLine, VerticalRunsFitXOfY) {
  const MapPoint pts[] = {{5, 0}, {5, 10}, {5, 20}, {5, 30}};
  RectI ends;
  // Start at -1, which no error can be, so the zeros below prove that both were written.
  double worst = -1, mean = -1;
  ASSERT_TRUE(FitLineLeastSquares(pts, 0, 3, &ends, &worst, &mean));
  EXPECT_EQ(ends, (RectI{5, 0, 5, 30}));
  EXPECT_EQ(worst, 0);
  EXPECT_EQ(mean, 0);
  EXPECT_FALSE(FitLineLeastSquares(pts, 2, 2, &ends, nullptr, nullptr));
  const MapPoint same[] = {{1, 1}, {1, 1}, {1, 1}};
  EXPECT_FALSE(FitLineLeastSquares(same, 0, 2, &ends, nullptr, nullptr));
}

PointArray Points(const std::vector<MapPoint>& v) {
  PointArray a;
  for (MapPoint p : v) a.Append(p);
  return a;
}

std::vector<MapPoint> Vec(const PointArray& a) { return {a.begin(), a.end()}; }

TEST(Thinning, StraightLineGivesItsFittedEnds) {
  std::vector<MapPoint> line;
  for (int i = 0; i < 100; ++i) line.push_back({1000 + 10 * i, 2000 + 3 * i});
  PointArray out;
  ThinPolyline(Points(line), out, 7.0);
  // The last point is i = 99: 1000 + 990 and 2000 + 297. The array is used again below, so
  // thinning must replace its contents and not append.
  EXPECT_EQ(Vec(out), (std::vector<MapPoint>{{1000, 2000}, {1990, 2297}}));
  ThinPolyline(Points({{0, 0}, {50, 50}}), out, 7.0);
  EXPECT_EQ(Vec(out), (std::vector<MapPoint>{{0, 0}, {50, 50}}));
  RoutePointArray routePoints;
  ThinPolylineToRoutePoints(Points(line), routePoints, 7.0);
  ASSERT_EQ(routePoints.count(), 2u);
  EXPECT_EQ(routePoints[1].Xy(), (MapPoint{1990, 2297}));
  EXPECT_EQ(routePoints[1].roadId, -1);
}

TEST(Thinning, CornerKeepsBothLegs) {
  std::vector<MapPoint> l;
  for (int i = 0; i <= 50; ++i) l.push_back({10 * i, 0});
  for (int i = 1; i <= 50; ++i) l.push_back({500, 10 * i});
  PointArray out;
  ThinPolyline(Points(l), out, 7.0);
  // Thinning joins fitted lines instead of picking input points, so the ends and the corner are
  // checked within a few units, not for equality.
  ASSERT_GE(out.count(), 3u);
  // The ends are those of the fitted lines.
  EXPECT_LE(std::abs(out[0].x) + std::abs(out[0].y), 4);
  const MapPoint end = out[out.count() - 1];
  EXPECT_LE(std::abs(end.x - 500) + std::abs(end.y - 500), 4);
  bool corner = false;
  for (MapPoint p : out) corner |= std::abs(p.x - 500) <= 10 && std::abs(p.y) <= 10;
  EXPECT_TRUE(corner);
}

// Near the edge of the map units the joint of two fits, halfway between two coordinates, stays
// inside them: their sum in single precision rounds up past the int32 limit.
TEST(Thinning, JointsNextToTheLimitOfTheUnitsStayBesideTheLine) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Distances below the limit. The first two x values add up to 4294967289; floats of that size
  // are 256 apart, so the sum rounds to 4294967296, and half of it is 2147483648, one more than an
  // int32 holds.
  const std::vector<std::pair<int32_t, int32_t>> below = {
      {4, 472}, {1, 549}, {6, 1308}, {9, 2878}, {58, 1596}, {67, 2709}, {19, 1671}, {97, 1352}};
  std::vector<MapPoint> line;
  for (const auto& [dx, dy] : below) line.push_back({kMax - dx, kMax - dy});
  PointArray out;
  ThinPolyline(Points(line), out, 2.0);
  ASSERT_GE(out.count(), 2u);
  // The inputs lie at most 97 and 2878 below the limit, so these bounds just enclose them; a joint
  // that wrapped to a negative value would fall far outside.
  for (MapPoint p : Vec(out)) {
    EXPECT_GE(p.x, kMax - 100) << p.x << "," << p.y;
    EXPECT_GE(p.y, kMax - 3000) << p.x << "," << p.y;
  }
}

TEST(RoutePolylineLength, SumsTheSegments) {
  const RoutePointArray pts = Line({M(0, 0), M(300, 0), M(300, 400)});
  float metres = 0;
  ASSERT_TRUE(RoutePolylineLength(pts, &metres));
  EXPECT_NEAR(metres, 700, 1);
  EXPECT_FALSE(RoutePolylineLength(RoutePointArray{}, &metres));
}

TEST(NearestNode, TapPicksTheNearestNode) {
  ManualRoute r;
  for (double e : {0.0, 100.0, 200.0}) {
    RouteNode n;
    const MapPoint m = M(e, 0);
    n.position = {m.x, m.y, 4};
    r.AppendNode(n, RoutePointArray{});
  }
  // The tap is 50 m from node 1 (40 east, 30 north), about 67 m from node 2 and 143 m from node 0.
  // The index starts at 9, which is no node, so a stale value can't pass.
  uint32_t index = 9;
  ValuePoint at;
  ASSERT_TRUE(r.FindNearestNode(M(140, 30), &index, &at));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(at.value, 4u);
}

}  // namespace
