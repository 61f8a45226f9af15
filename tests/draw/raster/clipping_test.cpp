/*
 * Checks the clipping helpers on hand-computed cases: region codes, integer segments, polygon
 * bounds and a floating-point polygon clipper. The segment tests go from whole segments to single
 * endpoints with their line-stepping error, then to coordinates near the 32-bit limits. The
 * integer tests share one inclusive box, so 99 is inside and 100 is outside.
 */
#include <gtest/gtest.h>

#include "draw/clipping.h"

namespace nivalo {

namespace {
const RECT kBox{0, 0, 99, 99};
// With ends at plus and minus 2^30 a difference reaches 2^31, which no longer fits in int32_t.
constexpr int32_t kFar = 1 << 30;
}  // namespace

TEST(RegionCodes, NineRegionsYFirst) {
  EXPECT_EQ(PointRegion(kBox, -1, -1), REGION_ABOVE_LEFT);
  EXPECT_EQ(PointRegion(kBox, 50, -1), REGION_ABOVE);
  EXPECT_EQ(PointRegion(kBox, 100, -1), REGION_ABOVE_RIGHT);
  EXPECT_EQ(PointRegion(kBox, 100, 0), REGION_RIGHT);
  EXPECT_EQ(PointRegion(kBox, 100, 100), REGION_BELOW_RIGHT);
  EXPECT_EQ(PointRegion(kBox, 99, 100), REGION_BELOW);
  EXPECT_EQ(PointRegion(kBox, -1, 100), REGION_BELOW_LEFT);
  EXPECT_EQ(PointRegion(kBox, -1, 99), REGION_LEFT);
  EXPECT_EQ(PointRegion(kBox, 0, 99), REGION_INSIDE);
}

TEST(ClipSegment, RejectsAndClips) {
  // Both ends lie left of the box, so no crossing needs computing and the points keep their
  // values.
  POINT a{-10, 5}, b{-3, 50};
  EXPECT_EQ(ClipSegmentToRect(kBox, &a, &b, nullptr), 0);
  EXPECT_EQ(a, (POINT{-10, 5}));  // rejected before any arithmetic
  POINT c{50, -10}, d{120, 50};
  CanvasSegment s;
  EXPECT_EQ(ClipSegmentToRect(kBox, &c, &d, &s), 1);
  EXPECT_EQ(s.y1, 0);
  EXPECT_EQ(s.x2, 99);
  POINT e{-10, 5}, f{5, 5};
  EXPECT_EQ(ClipSegmentToRect(kBox, &e, &f, &s), 1);
  EXPECT_EQ(s, (CanvasSegment{0, 5, 5, 5}));
  POINT g{-5, -5}, h{-5, 200};  // vertical line left of the box: regions 1 and 7
  EXPECT_EQ(ClipSegmentToRect(kBox, &g, &h, nullptr), 0);
  POINT i{-10, 50}, j{50, -10};  // crosses the corner region at (0, 40)..(40, 0)
  EXPECT_EQ(ClipSegmentToRect(kBox, &i, &j, &s), 1);
  // The line is x + y = 40. Both ends are outside, in the left and above regions, yet the middle
  // crosses the box, so end regions alone cannot reject it.
  EXPECT_EQ(s, (CanvasSegment{0, 40, 40, 0}));
}

// A clipped line must light the same pixels as the unclipped one, so the error term at the entry
// point matters as much as the point. First case: y = 10 x 7 / 30 = 2 with remainder 10. Second: 1
// x 10 / 3 = 3 with remainder 1, so y moves on to 4 and the error is 3 - 1 = 2.
TEST(ClipSegment, EndpointErrorKeepsTheBresenhamWalk) {
  struct Case {
    POINT from, to;
    int code;
    int64_t x, y, error;
  };
  const Case cases[] = {
      {{-10, 0}, {20, 7}, REGION_LEFT, 0, 2, 10},   // flat: stays, error = remainder
      {{-1, 0}, {2, 10}, REGION_LEFT, 0, 4, 2},     // steep: one further, error = |dx| − |ρ|
      {{0, -1}, {10, 2}, REGION_ABOVE, 4, 0, 2},    // flat onto a row: one further
      {{5, -10}, {5, 10}, REGION_ABOVE, 5, 0, 0},   // vertical
      {{-5, 7}, {50, 7}, REGION_LEFT, 0, 7, 0},     // horizontal
  };
  for (const Case& c : cases) {
    // Starting at -1 proves that the error is written even where the expected value is 0.
    int64_t x = c.from.x, y = c.from.y, err = -1;
    ASSERT_EQ(ClipEndpointToRect(kBox, c.code, &x, &y, int64_t(c.to.x) - c.from.x,
                                 int64_t(c.to.y) - c.from.y, &err), 1);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(err, c.error) << c.from.x << "," << c.from.y;
  }
  int64_t x = 5, y = -10;
  // With dx = 0 the line never meets a vertical border, and finding the crossing would mean
  // dividing by dx. The null pointer shows that the error output is optional.
  EXPECT_EQ(ClipEndpointToRect(kBox, REGION_LEFT, &x, &y, 0, 5, nullptr), 0);
}

TEST(ClipSegment, FarCoordinatesDoNotOverflow) {
  // Products like (Y − y1)·dx reach 2^62 here; the clipped points must still be the exact
  // crossings of the line.
  const POINT ends[][2] = {{{-kFar, -kFar}, {kFar, kFar}},
                           {{-kFar, 5}, {kFar, 7}},
                           {{INT32_MIN, INT32_MIN + 3}, {INT32_MAX, INT32_MAX - 7}},
                           {{kFar, -kFar + 1}, {-kFar + 3, kFar}},
                           {{50, -kFar}, {51, kFar}}};
  for (const auto& e : ends) {
    POINT a = e[0], b = e[1];
    CanvasSegment s;
    ASSERT_EQ(ClipSegmentToRect(kBox, &a, &b, &s), 1) << e[0].x << "," << e[0].y;
    // Measured from the original ends, because the clip overwrites a and b. The full-range case
    // gives products just above 2^63, hence the 128-bit check.
    const __int128 dx = int64_t(e[1].x) - e[0].x, dy = int64_t(e[1].y) - e[0].y;
    for (POINT p : {a, b}) {
      EXPECT_TRUE(RectContains(kBox, p.x, p.y));
      __int128 off = (__int128(p.y) - e[0].y) * dx - (__int128(p.x) - e[0].x) * dy;
      __int128 limit = dx > 0 ? dx : -dx;
      __int128 limitY = dy > 0 ? dy : -dy;
      // The cross product divided by the longer extent is the distance from the line along the
      // shorter axis, so this allows at most one pixel of rounding.
      EXPECT_LE(off < 0 ? -off : off, limit > limitY ? limit : limitY);
    }
  }
  EXPECT_EQ(PointRegion(kBox, INT32_MIN, INT32_MAX), REGION_BELOW_LEFT);
}

// The result comes from the bounding box: 0 is wholly inside, 1 wholly beyond one side, and 2
// means the bounds straddle the border and need clipping.
TEST(PolygonOutcode, SidesAndCorners) {
  const POINT aboveRight[] = {{50, -5}, {150, -5}, {150, 50}};
  const POINT above[] = {{-5, -5}, {50, -10}, {150, -1}};
  const POINT inside[] = {{1, 1}, {2, 2}, {3, 1}};
  const POINT partly[] = {{1, 1}, {200, 2}, {3, 1}};
  RECT box;
  EXPECT_EQ(PolygonBoundsOutcode(aboveRight, 3, kBox, &box), 2);
  EXPECT_EQ(box, (RECT{50, -5, 150, 50}));
  EXPECT_EQ(PolygonBoundsOutcode(above, 3, kBox, nullptr), 1);
  EXPECT_EQ(PolygonBoundsOutcode(inside, 3, kBox, nullptr), 0);
  EXPECT_EQ(PolygonBoundsOutcode(partly, 3, kBox, nullptr), 2);
  const POINT far[] = {{-kFar, -kFar}, {-kFar, kFar}, {-1, 0}};
  EXPECT_EQ(PolygonBoundsOutcode(far, 3, kBox, nullptr), 1);
}

TEST(FloatClipper, HalfPlaneAndQuad) {
  const FloatPoint square[4] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  // Each of the four sides can add at most one corner to a convex quad, so eight points are
  // enough.
  FloatPoint out[8];
  int n = 0;
  ClipPolygonHalfPlane(square, 4, HalfPlane{0, 0, 0, 1}, out, &n);  // x >= 0: all inside
  ASSERT_EQ(n, 4);
  // One pass emits the end of each edge, which turns the order by one: the output starts at
  // square[1] and ends with square[0].
  EXPECT_EQ(out[0], square[1]);
  EXPECT_EQ(out[3], square[0]);
  const float rect[4] = {0, 0, 10, 10};
  EXPECT_EQ(ClipQuadToRect(square, rect, out, &n), 2);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], square[i]);  // four passes: own order again
  const float away[4] = {20, 0, 30, 10};
  EXPECT_EQ(ClipQuadToRect(square, away, out, &n), 1);
  EXPECT_EQ(n, 0);
  const FloatPoint across[4] = {{-2, 2}, {4, 2}, {4, 4}, {-2, 4}};
  // The two corners at x = -2 are replaced by two crossings at x = 0, so the count stays four. A
  // result of 2 comes with points, and 1 with none.
  EXPECT_EQ(ClipQuadToRect(across, rect, out, &n), 2);
  EXPECT_EQ(n, 4);
  for (int i = 0; i < n; ++i) EXPECT_GE(out[i].x, 0.0f);
}

}  // namespace nivalo
