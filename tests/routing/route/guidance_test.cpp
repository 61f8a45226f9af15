#include <gtest/gtest.h>

#include <algorithm>

#include "../navblocks/log_capture.h"
#include "mapdata/map_file.h"
#include "route_fixtures.h"

using namespace routefix;

namespace {

TEST(ApproachSpeed, SlowsDownNearManoeuvres) {
  Route r;
  RouteProgress rp{r};
  struct Case {
    int32_t distance;
    uint32_t type;
    int32_t speed;
  };
  for (const Case& c : {Case{150, 6, 350}, Case{150, 4, 375}, Case{250, 4, 400}, Case{0, 13, 400},
                        Case{0, 12, 300}, Case{300, 12, 400}, Case{301, 12, 400},
                        Case{200, 11, 400}, Case{100, 11, 350}, Case{50, 16, 400}}) {
    EXPECT_EQ(rp.ApproachSpeed(c.distance, c.type), c.speed) << c.distance << " " << c.type;
  }
}

// Out east 400 m and back west 120 m further north.
//
//   (0,120) <------------------------------ (400,120)
//                                               ^
//   (0,0) --> (100,0) --> ... --> (400,0) ------+
struct OutAndBack : ::testing::Test {
  void SetUp() override {
    r.InitCellIndex({36, 360});
    Lay(r, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {400, 120}, {0, 120}});
    r.progressMode = 1;
    ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
    ASSERT_EQ(rp.CurrentIndex(), 1u);
  }
  Route r;
  RouteProgress rp{r};
};

TEST_F(OutAndBack, BesideTheSegmentWithinTheToleranceStaysOnRoute) {
  GuidanceState* g = rp.MatchAndCheckReroute(M(50, 69.5), {0, 0}, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rp.IsOffRoute(), 0);
  EXPECT_EQ(g->rerouteRequested, 0);
  EXPECT_EQ(rp.CurrentIndex(), 1u);
  EXPECT_EQ(g->type, kManoeuvreTurnLeft);  // at (400, 0), to the north
  EXPECT_EQ(g->manoeuvreIndex, 4u);
  EXPECT_EQ((MapPoint{g->matchedPosition.x, g->matchedPosition.y}), M(50, 0));
}

TEST_F(OutAndBack, FartherButNearALaterSegmentJumpsThereAndLogs) {
  navblocks_test::LogCapture log;
  GuidanceState* g = rp.MatchAndCheckReroute(M(50, 70.5), {0, 0}, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rp.IsOffRoute(), 0);
  EXPECT_EQ(rp.CurrentIndex(), 6u);
  EXPECT_TRUE(log.Contains("ReRouting - wrong routeposition: 1, dist: 70."));
  EXPECT_TRUE(log.Contains("true routeposition: 6, trueDistToRoute: 49."));
}

// After a jump the next manoeuvre, its distance and its prompt are those of the new position:
// on the last segment, the finish 50 m ahead, not the left turn already passed.
TEST_F(OutAndBack, AJumpTakesTheManoeuvreOfTheNewPosition) {
  const MapPoint west{-1000, 0};
  GuidanceState* g = rp.MatchAndCheckReroute(M(50, 70.5), west, nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(rp.CurrentIndex(), 6u);
  EXPECT_EQ(g->type, kManoeuvreFinish);
  EXPECT_EQ(g->manoeuvreIndex, 6u);
  EXPECT_NEAR(g->distanceToManoeuvre, 50, 1);
  EXPECT_NEAR(g->distanceToDestination, 50, 1);
  EXPECT_EQ((MapPoint{g->manoeuvrePosition.x, g->manoeuvrePosition.y}), M(0, 120));
  const int32_t speed = 30;
  g = rp.MatchAndCheckReroute(M(40, 120), west, &speed);
  EXPECT_EQ(g->phrase[0], u"Finish.ogg");
}

// A car at the edge of the tolerance, or crossing the route, does not go on and off it at every
// check: it leaves beyond the tolerance and is back only near the route, driving along it.
TEST_F(OutAndBack, LeavingAndComingBackHaveAMargin) {
  const MapPoint east{1000, 0}, north{0, 1000}, none{0, 0};
  struct Check {
    MapPoint at, direction;
    bool off;
  };
  const Check drive[] = {
      {M(50, -69), east, false},  {M(60, -71), east, true},   // leaves beyond the tolerance
      {M(70, -69), east, true},   {M(80, -40), east, true},   // near, but not near enough
      {M(90, -20), north, true},  {M(90, 0), north, true},    // crosses the route
      {M(90, 20), north, true},   {M(110, -20), east, false},  // along it near it: back
      {M(120, -71), east, true},  {M(130, -69), none, true},  // standing at the edge
      {M(140, -10), none, false},
  };
  int step = 0;
  for (const Check& c : drive) {
    SCOPED_TRACE(step++);
    GuidanceState* g = rp.MatchAndCheckReroute(c.at, c.direction, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(rp.IsOffRoute(), c.off ? 1 : 0);
    EXPECT_EQ(g->rerouteRequested, c.off ? 1 : 0);
  }
}

TEST_F(OutAndBack, AwayFromEverySegmentGoesOffRouteAndAsksForARoute) {
  GuidanceState* g = rp.MatchAndCheckReroute(M(50, -70.5), {0, 0}, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rp.IsOffRoute(), 1);
  EXPECT_EQ(g->type, kManoeuvreOffRoute);
  EXPECT_EQ(g->followUpType, kManoeuvreNone);
  EXPECT_EQ(g->rerouteRequested, 1);
  for (const std::u16string& s : g->phrase) EXPECT_TRUE(s.empty());
  rp.SetReroutePhrase();
  EXPECT_EQ(g->phrase[0], u"ReRouting.ogg");
  // Still away: off route again; back near the route: relocated and guided again.
  g = rp.MatchAndCheckReroute(M(150, -100), {0, 0}, nullptr);
  EXPECT_EQ(rp.IsOffRoute(), 1);
  EXPECT_TRUE(g->phrase[0].empty());
  g = rp.MatchAndCheckReroute(M(250, -10), {0, 0}, nullptr);
  EXPECT_EQ(rp.IsOffRoute(), 0);
  EXPECT_EQ(g->rerouteRequested, 0);
  EXPECT_EQ(rp.CurrentIndex(), 3u);
  EXPECT_EQ(rp.Stage(), 2u);  // relocating set stage 1, and the phrase builder moved on
}

// The rerouting prompt is asked for at every check while off the route; it is given once per
// time the position leaves the route.
TEST_F(OutAndBack, TheReroutingPromptIsGivenOncePerTimeOffTheRoute) {
  struct Check {
    MapPoint at;
    bool prompt;
  };
  const Check drive[] = {
      {M(50, -70.5), true},  {M(60, -90), false}, {M(150, -100), false},
      {M(250, -10), false},  // back on the route
      {M(280, -90), true},   {M(290, -95), false},
  };
  int step = 0;
  for (const Check& c : drive) {
    SCOPED_TRACE(step++);
    GuidanceState* g = rp.MatchAndCheckReroute(c.at, {0, 0}, nullptr);
    ASSERT_NE(g, nullptr);
    if (g->rerouteRequested) rp.SetReroutePhrase();
    EXPECT_EQ(g->phrase[0] == u"ReRouting.ogg", c.prompt);
  }
}

// The new route's prompt takes the way every route prompt takes: it comes with the prompts of
// the check after the route was built, first, once in a time off the route.
TEST_F(OutAndBack, TheNewRoutePromptComesWithTheNextCheck) {
  GuidanceState* g = rp.MatchAndCheckReroute(M(50, -90), {0, 0}, nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->rerouteRequested);
  rp.SetReroutePhrase();
  ASSERT_EQ(g->phrase[0], u"ReRouting.ogg");
  EXPECT_TRUE(rp.AnnounceNewRoute());
  EXPECT_FALSE(rp.AnnounceNewRoute());  // the routes planned after it change silently
  auto count = [](const GuidanceState& s, const std::u16string& name) {
    return std::count(s.phrase.begin(), s.phrase.end(), name);
  };
  g = rp.MatchAndCheckReroute(M(60, -95), {0, 0}, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->phrase[0], u"RouteIn.ogg");
  EXPECT_EQ(count(*g, u"RouteIn.ogg"), 1);
  g = rp.MatchAndCheckReroute(M(70, -95), {0, 0}, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(count(*g, u"RouteIn.ogg"), 0);
}

TEST_F(OutAndBack, TravelDirectionAgainstEverySegmentFindsNothing) {
  const MapPoint south{0, -5};
  SegmentRecord seg;
  ValuePoint at;
  EXPECT_GT(r.FindNearestOnRoute(M(50, 10), &south, 70, &at, &seg), 1.9e7f);
  GuidanceState* g = rp.MatchAndCheckReroute(M(50, 75), south, nullptr);
  EXPECT_EQ(g->type, kManoeuvreOffRoute);
}

TEST_F(OutAndBack, NoCellIndexMeansNoJump) {
  Route plain;
  Lay(plain, {{0, 0}, {100, 0}, {200, 0}});
  EXPECT_EQ(plain.FindNearestOnRoute(M(50, 1), nullptr, 70, nullptr, nullptr), 20000000.0f);
}

TEST_F(OutAndBack, RelocateWithoutAFoundSegmentStaysInsideTheRoute) {
  r.cellIndex.clear();
  RouteProgressProbe::CurrentIndex(rp) = 6;
  const float d = rp.Relocate(M(5000, 5000), {0, 0}, nullptr);
  EXPECT_EQ(d, 20000000.0f);
  EXPECT_EQ(rp.CurrentIndex(), 6u);
  RouteProgressProbe::CurrentIndex(rp) = 0;
  rp.Relocate(M(5000, 5000), {0, 0}, nullptr);
  EXPECT_EQ(rp.CurrentIndex(), 1u);
}

TEST_F(OutAndBack, RelocateOntoTheLastPoint) {
  float bearing = -1;
  const float d = rp.Relocate(M(0, 120), {0, 0}, &bearing);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(rp.CurrentIndex(), 6u);
  EXPECT_NEAR(bearing, 270, 0.01);
  EXPECT_EQ(rp.Next().type, kManoeuvreFinish);
  EXPECT_EQ(rp.RemainingLength(), r.manoeuvres[6].length);
  EXPECT_EQ(rp.RemainingTime(), 0u);
}

// Round the corner at (400, 0) and 15 m up the street north, or on the corner itself (where a
// position stuck to the route lies while the filter runs on past it), while the way the car is
// taken to drive still points east, as a filter's does for a fix or two after a turn: the turn is
// passed, and the figures are those of the next manoeuvre, the left turn at (400, 120), never
// 0 m to the turn behind.
TEST_F(OutAndBack, PastTheTurnTheNextManoeuvreIsShown) {
  const MapPoint east{1000, 0}, northEast{1000, 10};
  for (double x = 10; x <= 390; x += 10) rp.LocatePosition(M(x, 0), &east, nullptr, nullptr);
  ASSERT_EQ(rp.CurrentIndex(), 4u);
  struct Case {
    MapPoint at, way;
    int32_t distance;
  };
  for (const Case c : {Case{M(400, 15), east, 105}, Case{M(400, 15), northEast, 105},
                       Case{M(400, 0), east, 120}}) {
    SCOPED_TRACE(testing::Message() << c.at.y << " " << c.way.y);
    RouteProgress past{r};
    ASSERT_TRUE(past.StartGuidance(nullptr, nullptr, nullptr));
    for (double x = 10; x <= 390; x += 10) past.LocatePosition(M(x, 0), &east, nullptr, nullptr);
    past.LocatePosition(c.at, &c.way, nullptr, nullptr);
    EXPECT_EQ(past.CurrentIndex(), 5u);
    const GuidanceState* g = past.MatchAndCheckReroute(c.at, c.way, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, kManoeuvreTurnLeft);
    EXPECT_EQ(g->manoeuvreIndex, 5u);
    EXPECT_NEAR(g->distanceToManoeuvre, c.distance, 2);
  }
}

// A car that drove on east past the turn at (400, 0), which guidance took it round when its
// position stood on the corner: once its fix lies clearly nearer the street it came along than
// the street the route turns into, it is stuck to the route no more (a fix on the corner, short
// of it or up the street north still is). Within the route's tolerance it is on the route, with
// the way back to the corner in its figures, a distance that grows, and no prompt of the turn
// ahead; beyond it, off.
TEST_F(OutAndBack, StraightOnPastATurnTheWayBackToItGrows) {
  const MapPoint east{1000, 0};
  for (double x = 10; x <= 400; x += 10) rp.LocatePosition(M(x, 0), &east, nullptr, nullptr);
  ASSERT_EQ(rp.CurrentIndex(), 5u);
  struct Fix {
    MapPoint at;
    bool past;
  };
  for (const Fix f : {Fix{M(415, 0), true}, Fix{M(430, 3), true}, Fix{M(405, 0), false},
                      Fix{M(400, 0), false}, Fix{M(390, 0), false}, Fix{M(403, 15), false}}) {
    SCOPED_TRACE(testing::Message() << f.at.x << " " << f.at.y);
    EXPECT_EQ(rp.TurnNotTaken(f.at), f.past);
    NearestRoadQuery q;
    EXPECT_EQ(rp.MatchPosition(M(400, 0), 1.0f, q, east, &f.at), !f.past);
  }
  struct Check {
    double east;
    bool off;
    int32_t toTheTurn;  // the left turn at (400, 120), 120 m from the corner
  };
  for (const Check c : {Check{20, false, 140}, Check{40, false, 160}, Check{65, false, 185},
                        Check{80, true, 0}}) {
    SCOPED_TRACE(c.east);
    const MapPoint fix = M(400 + c.east - 15, 0);  // the position runs ahead of the fix
    const GuidanceState* g = rp.MatchAndCheckReroute(M(400 + c.east, 0), east, nullptr, &fix);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(rp.IsOffRoute(), c.off);
    if (c.off) continue;
    EXPECT_EQ(g->type, kManoeuvreTurnLeft);
    EXPECT_NEAR(g->distanceToManoeuvre, c.toTheTurn, 2);
    for (const std::u16string& said : g->phrase) EXPECT_TRUE(said.empty());
  }
}

// A car driving back along the route is stuck to no segment of it, so that it faces the way it
// drives; standing, or driving along it, it is.
TEST_F(OutAndBack, ACarDrivingBackIsNotStuckToTheRoute) {
  struct Case {
    MapPoint way;
    bool stuck;
  };
  for (const Case c : {Case{{-1000, 0}, false}, Case{{-1000, 900}, false}, Case{{0, 0}, true},
                       Case{{1000, 0}, true}, Case{{0, 1000}, true}}) {
    SCOPED_TRACE(testing::Message() << c.way.x << " " << c.way.y);
    NearestRoadQuery q;
    EXPECT_EQ(rp.MatchPosition(M(50, 5), 1.0f, q, c.way), c.stuck);
  }
}

TEST_F(OutAndBack, FiguresFromThePosition) {
  // 30 m into the second segment: the manoeuvre is 230 m ahead, the destination 230 + 120 + 400.
  EXPECT_TRUE(rp.LocatePosition(M(120, 0), nullptr, nullptr, nullptr));
  ASSERT_EQ(rp.CurrentIndex(), 2u);
  const int32_t speed = 50;
  GuidanceState* g = rp.MatchAndCheckReroute(M(130, 0), {0, 0}, &speed);
  const auto len = [&](uint32_t k) { return int32_t(r.manoeuvres[k].length); };
  EXPECT_NEAR(g->distanceToManoeuvre, len(2) + len(3) + len(4) - 30, 1);
  EXPECT_EQ(g->announcedDistance, g->distanceToManoeuvre);
  EXPECT_NEAR(g->distanceToDestination, len(2) + len(3) + len(4) + len(5) + len(6) - 30, 1);
  EXPECT_EQ(g->timeOfWholeSegments, r.manoeuvres[3].time + r.manoeuvres[4].time);
  EXPECT_EQ(g->speed, 50);
  EXPECT_EQ(g->currentIndex, 2u);
  EXPECT_EQ(g->manoeuvrePosition.x, M(400, 0).x);
}

TEST(Guidance, RestOfTheSegmentAtLowAndNormalSpeeds) {
  Route r;
  RouteProgress rp{r};
  Lay(r, {{0, 0}, {100, 0}, {200, 0}});
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  r.manoeuvres[1].length = 100;
  r.manoeuvres[2].time = 0;
  for (auto [speed, seconds] : {std::pair{2, 119u}, std::pair{36, 10u}, std::pair{-36, 10u}}) {
    rp.PublishGuidance(r.points[0].Xy(), &speed);
    EXPECT_EQ(rp.Guidance().timeToManoeuvre, seconds) << speed;
  }
}

TEST(Guidance, LocateAdvancesAndArrives) {
  Route r;
  RouteProgress rp{r};
  Lay(r, {{0, 0}, {100, 0}, {200, 0}});
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  const MapPoint east{1, 0};
  int32_t speed = 0;
  float bearing = 0;
  EXPECT_FALSE(rp.LocatePosition(M(50, 0), &east, &speed, &bearing));
  EXPECT_TRUE(rp.LocatePosition(M(150, 0), &east, &speed, &bearing));
  EXPECT_EQ(rp.CurrentIndex(), 2u);
  EXPECT_EQ(rp.HasArrived(), 0);
  EXPECT_NEAR(bearing, 90, 0.01);
  rp.LocatePosition(M(190, 0), &east, &speed, &bearing);
  EXPECT_EQ(rp.HasArrived(), 1);
  NearestRoadQuery q;
  EXPECT_FALSE(rp.MatchPosition(M(190, 0), 1.0f, q));
}

TEST(Guidance, MatchPositionSticksToTheNearerSegment) {
  Route r;
  RouteProgress rp{r};
  Lay(r, {{0, 0}, {100, 0}, {100, 100}});
  r.points[2].name = r.InternStreetName(u"Lesnaya");
  r.points[1].name = r.InternStreetName(u"Arbat");
  RouteProgressProbe::CurrentIndex(rp) = 1;
  NearestRoadQuery q;
  ASSERT_TRUE(rp.MatchPosition(M(95, 40), 1.0f, q));
  EXPECT_EQ(q.streetName, u"Lesnaya");
  ASSERT_EQ(q.found.size(), 1u);
  EXPECT_EQ(q.found[0].nearest, M(100, 40));
  EXPECT_EQ(q.found[0].sx, 0);
  EXPECT_GT(q.found[0].sy, 0);
  EXPECT_EQ(q.bestDistance[0], 5);
  EXPECT_FALSE(rp.MatchPosition(M(20, 90), 1.0f, q));
  // On the first segment only point 0 counts.
  RouteProgressProbe::CurrentIndex(rp) = 0;
  EXPECT_TRUE(rp.MatchPosition(M(0, 60), 1.0f, q));
  EXPECT_FALSE(rp.MatchPosition(M(0, 75), 1.0f, q));
}

TEST(Guidance, UpdateProgressAfterARouteComputation) {
  Route r;
  RouteProgress rp{r};
  r.InitCellIndex({36});
  Lay(r, {{0, 0}, {100, 0}, {200, 0}, {300, 0}});
  r.progressMode = 1;
  RouteProgressProbe::OffRoute(rp) = 1;
  ValuePoint matched;
  float speed = 0, bearing = -1;
  ASSERT_TRUE(rp.UpdateProgress(M(150, 20), {0, 0}, &matched, &speed, &bearing));
  EXPECT_EQ(rp.IsOffRoute(), 0);
  EXPECT_EQ(rp.CurrentIndex(), 2u);
  EXPECT_NEAR(matched.x, M(150, 0).x, 1);
  EXPECT_EQ(matched.y, 0);
  EXPECT_EQ(speed, 300.0f);
  EXPECT_NEAR(bearing, 90, 0.01);
  EXPECT_TRUE(rp.Guidance().valid);
  r.progressMode = 7;
  EXPECT_FALSE(rp.UpdateProgress(M(150, 20), {0, 0}, &matched, &speed, &bearing));
}

TEST(Guidance, TooFewPointsGiveNothing) {
  Route r;
  RouteProgress rp{r};
  Lay(r, {{0, 0}});
  r.progressMode = 1;
  EXPECT_FALSE(rp.StartGuidance(nullptr, nullptr, nullptr));
  EXPECT_EQ(rp.MatchAndCheckReroute(M(0, 0), {0, 0}, nullptr), nullptr);
  EXPECT_FALSE(rp.LocatePosition(M(0, 0), nullptr, nullptr, nullptr));
}

}  // namespace
