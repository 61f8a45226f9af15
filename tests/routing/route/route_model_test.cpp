#include <gtest/gtest.h>

#include <cmath>

#include "route_fixtures.h"

using namespace routefix;

namespace {

// ---- route point arrays ----------------------------------------------------------------------

RoutePointArray Xs(std::initializer_list<int32_t> xs) {
  RoutePointArray a;
  for (int32_t x : xs) {
    RoutePoint p;
    p.x = x;
    a.Append(p);
  }
  return a;
}

std::vector<int32_t> XsOf(const RoutePointArray& a) {
  std::vector<int32_t> out;
  for (const RoutePoint& p : a) out.push_back(p.x);
  return out;
}

TEST(RoutePointArray, SetCountKeepsPointsAndNewOnesAreEmpty) {
  RoutePointArray a = Xs({1, 2, 3});
  a[1].roadId = 7;
  ASSERT_TRUE(a.SetCount(40));
  EXPECT_EQ(a[1].roadId, 7);
  EXPECT_EQ(a[2].x, 3);
  EXPECT_EQ(a[39].roadId, -1);
  EXPECT_EQ(a[39].nodeId, -1);
  EXPECT_EQ(a[39].name, nullptr);
  ASSERT_TRUE(a.Reset(5));
  EXPECT_EQ(a.count(), 5u);
  EXPECT_EQ(a[1].roadId, -1);
}

TEST(RoutePointArray, InsertRules) {
  RoutePointArray empty;
  RoutePoint p;
  p.x = 9;
  EXPECT_FALSE(empty.InsertAt(p, 1));
  EXPECT_TRUE(empty.InsertAt(p, 0));
  EXPECT_EQ(XsOf(empty), (std::vector<int32_t>{9}));

  RoutePointArray a = Xs({1, 2, 3});
  a.cursor = 2;
  EXPECT_FALSE(a.InsertAt(p, 3));  // not an append
  EXPECT_TRUE(a.InsertAt(p, 1));
  EXPECT_EQ(XsOf(a), (std::vector<int32_t>{1, 9, 2, 3}));
  EXPECT_EQ(a.cursor, -1);

  RoutePointArray b = Xs({1, 2, 3});
  EXPECT_TRUE(b.InsertArray(Xs({7, 8}), 0));
  EXPECT_EQ(XsOf(b), (std::vector<int32_t>{7, 8, 1, 2, 3}));
  EXPECT_FALSE(b.InsertArray(Xs({7}), 5));
  EXPECT_TRUE(b.InsertArray(RoutePointArray{}, 9));  // nothing to insert changes nothing
  RoutePointArray c;
  RoutePointArray src = Xs({4, 5});
  src.cursor = 1;
  EXPECT_TRUE(c.InsertArray(src, 0));
  EXPECT_EQ(XsOf(c), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(c.cursor, 1);
}

TEST(RoutePointArray, AppendRangeWrapsAroundAndRemoveDuplicatesKeepsTheFirst) {
  const RoutePointArray src = Xs({0, 1, 2, 3, 4});
  struct Case {
    uint32_t first, last;
    std::vector<int32_t> expected;
  };
  for (const Case& c : {Case{1, 3, {1, 2, 3}}, Case{3, 1, {3, 4, 0, 1}}, Case{5, 1, {}},
                        Case{1, 5, {}}, Case{2, 2, {2}}}) {
    RoutePointArray out;
    out.AppendRange(src, c.first, c.last);
    EXPECT_EQ(XsOf(out), c.expected) << c.first << ".." << c.last;
  }
  RoutePointArray d = Xs({1, 1, 2, 2, 2, 1, 3, 3});
  d[1].roadId = 5;
  d.RemoveDuplicates();
  EXPECT_EQ(XsOf(d), (std::vector<int32_t>{1, 2, 1, 3}));
  EXPECT_EQ(d[0].roadId, -1);
  d.Reverse();
  EXPECT_EQ(XsOf(d), (std::vector<int32_t>{3, 1, 2, 1}));
}

// ---- segments ----------------------------------------------------------------------------------

TEST(RouteSegments, LengthsTimesAndTotals) {
  Route r;
  Lay(r, {{0, 0}, {100, 0, 50}, {100, 250, 0}, {400, 250, 100}});
  ASSERT_EQ(r.manoeuvres.count(), 4u);
  const std::vector<uint32_t> len = Lengths(r);
  EXPECT_EQ(len[0], 0u);
  EXPECT_NEAR(len[1], 100, 1);
  EXPECT_NEAR(len[2], 250, 1);
  EXPECT_NEAR(len[3], 300, 1);
  // Seconds = metres × 4.68 / km/h in single precision; an unknown speed gives no time but the
  // length still counts.
  EXPECT_EQ(r.manoeuvres[1].time, uint32_t(float(len[1]) * 4.68f / 50.0f));
  EXPECT_EQ(r.manoeuvres[2].time, 0u);
  EXPECT_EQ(r.manoeuvres[3].time, uint32_t(float(len[3]) * 4.68f / 100.0f));
  EXPECT_EQ(r.totalLength, len[1] + len[2] + len[3]);
  EXPECT_EQ(r.totalTime, r.manoeuvres[1].time + r.manoeuvres[3].time);
  EXPECT_EQ(r.bounds, (RectI{M(0, 0).x, M(0, 0).y, M(400, 0).x, M(0, 250).y}));
}

TEST(RouteSegments, OnePointLeavesTheManoeuvresAndTheCellIndex) {
  Route r;
  r.InitCellIndex({36});
  Lay(r, {{0, 0}, {100, 0}});
  ASSERT_EQ(r.manoeuvres.count(), 2u);
  Lay(r, {{50, 50}});
  EXPECT_EQ(r.totalLength, 0u);
  EXPECT_EQ(r.manoeuvres.count(), 2u);
  // Still the two points' cells of the earlier layout.
  const RouteCellMap* cells = r.CellIndexFor(36);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->begin()->second.front(), (std::vector<uint32_t>{0, 1}));
}

TEST(RouteSegments, ReversalMovesLengthsAndTimesWithTheirSegments) {
  Route r;
  Lay(r, {{0, 0}, {10, 0}, {30, 0}});
  const uint32_t t1 = r.manoeuvres[1].time, t2 = r.manoeuvres[2].time;
  const uint32_t l1 = r.manoeuvres[1].length, l2 = r.manoeuvres[2].length;
  ASSERT_NEAR(l1, 10, 1);
  ASSERT_NEAR(l2, 20, 1);
  const MapPoint last = r.points[2].Xy();
  r.Reverse();
  EXPECT_EQ(r.reversed, 1u);
  EXPECT_EQ(Lengths(r), (std::vector<uint32_t>{0, l2, l1}));
  EXPECT_EQ(r.manoeuvres[1].time, t2);
  EXPECT_EQ(r.manoeuvres[2].time, t1);
  EXPECT_EQ(r.points[0].Xy(), last);
  r.Reverse();
  EXPECT_EQ(r.reversed, 0u);
  EXPECT_EQ(Lengths(r), (std::vector<uint32_t>{0, l1, l2}));
}

// ---- manoeuvres --------------------------------------------------------------------------------

TEST(Manoeuvres, ClassificationAtTheThresholds) {
  struct Case {
    float angle;
    uint32_t type;
  };
  for (const Case& c : {Case{0, 0}, Case{29.9f, 0}, Case{30, 4}, Case{59.9f, 4}, Case{60, 6},
                        Case{109.9f, 6}, Case{110, 8}, Case{159.9f, 8}, Case{160, 10},
                        Case{179.9f, 10}, Case{180, 9}, Case{199.9f, 9}, Case{200, 7},
                        Case{249.9f, 7}, Case{250, 5}, Case{299.9f, 5}, Case{300, 3},
                        Case{329.9f, 3}, Case{330, 0}, Case{359.9f, 0}}) {
    EXPECT_EQ(ClassifyTurn(c.angle), c.type) << c.angle;
  }
}

// East 200 m, then 200 m on a heading turned by `angle` to the right, then on 200 m further.
TEST(Manoeuvres, TurnsFoundByTheForwardSearch) {
  struct Case {
    double angle;
    uint32_t type;
  };
  for (const Case& c : {Case{10, 12}, Case{45, 4}, Case{90, 6}, Case{135, 8}, Case{170, 10},
                        Case{190, 9}, Case{225, 7}, Case{270, 5}, Case{315, 3}, Case{350, 12}}) {
    SCOPED_TRACE(c.angle);
    const double heading = (90 + c.angle) * M_PI / 180;  // clockwise from north
    const double e = 200 + 200 * std::sin(heading), n = 200 * std::cos(heading);
    Route r;
    Lay(r, {{0, 0}, {200, 0}, {e, n}, {e + 200 * std::sin(heading), n + 200 * std::cos(heading)}});
    uint32_t at = 99;
    const ManoeuvreInfo m = r.FindNextManoeuvre(0, &at);
    EXPECT_EQ(m.type, c.type);
    if (c.type == kManoeuvreFinish) {
      EXPECT_EQ(at, 3u);
      EXPECT_EQ(m.distance, r.totalLength);
      continue;
    }
    EXPECT_EQ(at, 1u);
    EXPECT_NEAR(m.turnAngle, c.angle, 0.5);
    EXPECT_EQ(m.distance, r.manoeuvres[1].length);
    EXPECT_NEAR(m.bearing, std::fmod(90 + c.angle, 360.0), 0.5);
  }
}

// A route planned from a point beside the road starts with the piece to the road, here 0.4 m
// west: no turn lies at its end, and the first manoeuvre is the left turn 300 m south. A point
// repeated in a turn leaves the turn as it is.
TEST(Manoeuvres, ASegmentUnderAMetreMakesNoTurn) {
  struct Case {
    const char* name;
    std::initializer_list<P> points;
    uint32_t at, type;
  };
  const Case cases[] = {
      {"piece to the road", {{0, 0}, {-0.4, 0}, {-0.4, -300}, {300, -300}}, 2, kManoeuvreTurnLeft},
      {"repeated point in a turn",
       {{0, 0}, {0, -300}, {0.3, -300}, {300, -300}, {300, 0}},
       1,
       kManoeuvreTurnLeft},
      {"piece from the road at the end", {{0, 0}, {0, -300}, {0.4, -300}}, 2, kManoeuvreFinish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Route r;
    Lay(r, c.points);
    uint32_t at = 99;
    EXPECT_EQ(r.FindNextManoeuvre(0, &at).type, c.type);
    EXPECT_EQ(at, c.at);
  }
}

TEST(Manoeuvres, RoundaboutEntryCountsExitsAndLeaving) {
  Route r;
  // Points 2-4 lie on the roundabout; 3 and 4 have more than one branch.
  Lay(r, {{0, 0},
          {100, 0},
          {120, 10, 30, kRound | 1},
          {130, 30, 30, kRound | 3},
          {120, 50, 30, kRound | 2},
          {100, 60},
          {0, 60}});
  uint32_t at = 99;
  ManoeuvreInfo m = r.FindNextManoeuvre(0, &at);
  EXPECT_EQ(m.type, kManoeuvreRoundaboutEnter);
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(m.exits >> 3, 2);
  EXPECT_EQ(r.manoeuvres[1].flags >> 3, 2);
  m = r.FindNextManoeuvre(2, &at);
  EXPECT_EQ(m.type, kManoeuvreRoundaboutLeave);
  EXPECT_EQ(at, 4u);
  // Backwards the roles swap: the route enters at the last roundabout point walked.
  m = r.FindPreviousManoeuvre(6, &at);
  EXPECT_EQ(m.type, kManoeuvreRoundaboutLeave);
  EXPECT_EQ(at, 5u);
  m = r.FindPreviousManoeuvre(3, &at);
  EXPECT_EQ(m.type, kManoeuvreRoundaboutEnter);
  EXPECT_EQ(at, 2u);
}

TEST(Manoeuvres, StartAndFinish) {
  Route r;
  LayStraight(r, 8, 100);
  uint32_t at = 99;
  ManoeuvreInfo m = r.FindPreviousManoeuvre(1, &at);
  EXPECT_EQ(m.type, kManoeuvreStart);
  EXPECT_EQ(m.distance, r.manoeuvres[1].length);
  m = r.FindPreviousManoeuvre(5, &at);
  EXPECT_EQ(m.type, kManoeuvreStart);
  EXPECT_EQ(at, 0u);
  uint32_t five = 0;
  for (int k = 1; k <= 5; ++k) five += r.manoeuvres[uint32_t(k)].length;
  EXPECT_EQ(m.distance, five);
  at = 99;
  m = r.FindPreviousManoeuvre(0, &at);
  EXPECT_EQ(m.type, kManoeuvreStart);
  EXPECT_EQ(at, 99u);  // not written
  m = r.FindNextManoeuvre(6, &at);
  EXPECT_EQ(m.type, kManoeuvreFinish);
  EXPECT_EQ(at, 7u);
  EXPECT_EQ(m.distance, r.manoeuvres[7].length);
  EXPECT_NEAR(m.bearing, 90, 0.01);
  at = 99;
  m = r.FindNextManoeuvre(7, &at);
  EXPECT_EQ(m.type, kManoeuvreFinish);
  EXPECT_EQ(at, 99u);
}

// ---- road pieces and names ------------------------------------------------------------------

ValuePointArray Piece(std::initializer_list<MapPoint> pts) {
  ValuePointArray a;
  for (MapPoint p : pts) a.Append({p.x, p.y, 3});
  return a;
}

TEST(RoadPieces, SharedEndsAndRepeatsCollapse) {
  Route r;
  RoutePointArray pts;
  r.AppendRoadPiece(Piece({{10, 0}, {20, 0}, {20, 0}, {30, 0}}), u"Tverskaya", 5, 0, 60, 0x0B, pts);
  EXPECT_EQ(XsOf(pts), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(pts[0].flags, 0x30);  // grade bits from the low three bits of the class byte
  EXPECT_EQ(pts[0].speed, 60);
  EXPECT_EQ(pts[0].roadId, 5);
  EXPECT_EQ(pts[0].nodeId, -1);
  EXPECT_EQ(pts[0].value, 3u);
  ASSERT_NE(pts[0].name, nullptr);
  EXPECT_EQ(*pts[0].name, u"Tverskaya");
  // The piece in front ends where the route starts: one point, and the old second point takes
  // the piece's speed.
  r.PrependRoadPiece(Piece({{0, 0}, {10, 0}}), u"", 6, 1, 20, 0, pts);
  EXPECT_EQ(XsOf(pts), (std::vector<int32_t>{0, 10, 20, 30}));
  EXPECT_EQ(pts[0].name, nullptr);
  EXPECT_EQ(pts[1].roadId, 6);
  EXPECT_EQ(pts[1].flags, kRoutePointRoundabout);
  EXPECT_EQ(pts[2].speed, 20);
  r.AppendRoadPiece(Piece({{30, 0}, {40, 0}}), u"Tverskaya", 7, 0, 60, 0, pts);
  EXPECT_EQ(XsOf(pts), (std::vector<int32_t>{0, 10, 20, 30, 40}));
  EXPECT_EQ(pts[4].name, pts[2].name);
}

// A point names the street of the segment that ends there. A leg comes east along Arbat to a
// crossing, and its end point lies north of it on Lesnaya: the crossing ends an Arbat segment
// and keeps Arbat; only the points past it are Lesnaya's.
TEST(RoadPieces, AnEndPieceLeavesTheJointTheStreetThatEndsThere) {
  Route r;
  RoutePointArray pts;
  r.AppendRoadPiece(Piece({{0, 0}, {10, 0}, {20, 0}}), u"Arbat", 1, 0, 60, 0, pts);
  r.AppendRoadPiece(Piece({{20, 0}, {20, 5}, {20, 8}}), u"Lesnaya", 2, 0, 40, 0, pts);
  ASSERT_EQ(XsOf(pts), (std::vector<int32_t>{0, 10, 20, 20, 20}));
  std::vector<std::u16string> names;
  for (const RoutePoint& p : pts) names.push_back(p.name ? *p.name : u"");
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Arbat", u"Arbat", u"Arbat", u"Lesnaya", u"Lesnaya"}));
}

// The end piece names the points past the joint with the street of the route's end, and the
// joint keeps the street of the route's last segment, on a route of two streets before it:
// south along Школьная, east along Садовая, and to its end north on Почтовая.
TEST(RoadPieces, AnEndPieceAfterTwoStreetsNamesItsOwnPointsOnly) {
  Route r;
  RoutePointArray pts;
  r.AppendRoadPiece(Piece({{0, 20}, {0, 10}, {0, 0}}), u"Школьная", 1, 0, 60, 0, pts);
  r.AppendRoadPiece(Piece({{0, 0}, {10, 0}, {20, 0}}), u"Садовая", 2, 0, 60, 0, pts);
  r.AppendRoadPiece(Piece({{20, 0}, {20, 5}, {20, 8}}), u"Почтовая", 3, 0, 40, 0, pts);
  ASSERT_EQ(XsOf(pts), (std::vector<int32_t>{0, 0, 0, 10, 20, 20, 20}));
  std::vector<std::u16string> names;
  for (const RoutePoint& p : pts) names.push_back(p.name ? *p.name : u"");
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Школьная", u"Школьная", u"Школьная", u"Садовая",
                                                u"Садовая", u"Почтовая", u"Почтовая"}));
}

TEST(RoadPieces, InterningGivesOnePointerPerName) {
  Route r;
  const std::u16string* a = r.InternStreetName(u"Arbat");
  const std::u16string* b = r.InternStreetName(std::u16string(u"Arbat"));
  EXPECT_EQ(a, b);
  EXPECT_NE(r.InternStreetName(u"arbat"), a);
  EXPECT_EQ(r.InternStreetName(u""), nullptr);
  EXPECT_EQ(r.streetNames.size(), 2u);
}

TEST(RouteFromPolyline, ThinnedTrackBecomesTheRoute) {
  auto track = std::make_unique<MapPolyline>();
  for (int i = 0; i <= 200; ++i) track->points.Append(M(i * 10.0, (i % 2) * 0.5));
  for (int i = 1; i <= 100; ++i) track->points.Append(M(2000, i * 10.0));
  Route r;
  r.SetGeometry(std::move(track), 12.0f);
  ASSERT_NE(r.sourceGeometry, nullptr);
  ASSERT_NE(r.thinnedGeometry, nullptr);
  // Two straight runs: a start, the corner and an end, give or take a joint point.
  EXPECT_GE(r.points.count(), 3u);
  EXPECT_LE(r.points.count(), 5u);
  EXPECT_NEAR(r.totalLength, 3000, 30);
  EXPECT_EQ(r.manoeuvres.count(), r.points.count());
}

TEST(RouteClear, EmptiesPointsNamesAndGuidanceButKeepsTheCellIndexSizes) {
  Route r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  r.SetName(u"Home");
  LayStraight(r, 3, 100);
  r.points[1].name = r.InternStreetName(u"Arbat");
  r.Clear();
  EXPECT_EQ(r.points.count(), 0u);
  EXPECT_EQ(r.manoeuvres.count(), 0u);
  EXPECT_TRUE(r.streetNames.empty());
  EXPECT_EQ(rp.Guidance().type, kManoeuvreNone);
  EXPECT_EQ(rp.Guidance().currentPoint.name, nullptr);
  ASSERT_NE(r.name, nullptr);
  EXPECT_EQ(*r.name, u"Home");
  EXPECT_NE(r.CellIndexFor(360), nullptr);
}

}  // namespace
