#include <gtest/gtest.h>

#include <algorithm>

#include "route_fixtures.h"
#include "mapdata/map_file.h"
#include "mapdata/map_object.h"
#include "routing/manual_route.h"

using namespace routefix;

namespace {

RouteNode Straight(double east, double north) {
  RouteNode n;
  const MapPoint m = M(east, north);
  n.position = {m.x, m.y, 0};
  return n;
}

RouteNode Joined(double east, double north) {
  RouteNode n = Straight(east, north);
  n.legState = 1;
  n.attached = 1;
  return n;
}

// A road path from a to b in `n` points.
RoutePointArray Path(double ae, double an, double be, double bn, int n) {
  RoutePointArray p;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    const MapPoint m = M(ae + (be - ae) * t, an + (bn - an) * t);
    RoutePoint r;
    r.x = m.x;
    r.y = m.y;
    r.speed = 60;
    p.Append(r);
  }
  return p;
}

std::vector<uint32_t> Indexes(const ManualRoute& r) {
  std::vector<uint32_t> v;
  for (const RouteNode& n : r.nodes) v.push_back(n.pointIndex);
  return v;
}
std::vector<uint32_t> LegCounts(const ManualRoute& r) {
  std::vector<uint32_t> v;
  for (const RouteNode& n : r.nodes) v.push_back(n.legCount);
  return v;
}

// Every leg starts at its node's point and ends at the next node's point.
void ExpectLegsChain(const ManualRoute& r) {
  for (size_t i = 0; i + 1 < r.nodes.size(); ++i)
    EXPECT_EQ(r.nodes[i].pointIndex + r.nodes[i].legCount - 1, r.nodes[i + 1].pointIndex) << i;
  if (!r.nodes.empty()) {
    EXPECT_EQ(r.nodes.back().pointIndex + 1, r.points.count());
  }
  EXPECT_EQ(r.manoeuvres.count(), r.points.count() >= 2 ? r.points.count() : r.manoeuvres.count());
}

TEST(ManualRoute, StraightLegsAndDeletingTheMiddleNode) {
  ManualRoute r;
  RouteProgress rp{r};
  r.AppendNode(Straight(0, 0), {});
  r.AppendNode(Straight(300, 0), {});
  r.AppendNode(Straight(300, 400), {});
  EXPECT_EQ(r.points.count(), 3u);
  EXPECT_EQ(Indexes(r), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(LegCounts(r), (std::vector<uint32_t>{2, 2, 0}));
  EXPECT_NEAR(r.nodes[2].length, 400, 1);
  ExpectLegsChain(r);
  r.SelectNode(1);
  r.DeleteSelectedNode({}, {});
  EXPECT_EQ(r.nodes.size(), 2u);
  EXPECT_EQ(LegCounts(r), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(Indexes(r), (std::vector<uint32_t>{0, 1}));
  EXPECT_NEAR(r.nodes[1].length, 500, 1);
  EXPECT_EQ(r.points[1].Xy(), M(300, 400));
  EXPECT_EQ(r.selectedNode, -1);
  ExpectLegsChain(r);
}

TEST(ManualRoute, RemovingTheLastNodeOfATwoNodeStraightRouteLeavesOnePoint) {
  ManualRoute r;
  RouteProgress rp{r};
  r.AppendNode(Straight(0, 0), {});
  r.AppendNode(Straight(300, 0), {});
  r.RemoveNode();
  ASSERT_EQ(r.nodes.size(), 1u);
  EXPECT_EQ(r.points.count(), 1u);
  EXPECT_EQ(r.nodes[0].legCount, 0u);
  EXPECT_EQ(r.nodes[0].pointIndex, 0u);
  r.RemoveNode();
  EXPECT_TRUE(r.nodes.empty());
  EXPECT_EQ(r.points.count(), 0u);
  r.RemoveNode();
  r.RemoveFirstNode();  // nothing left to remove
}

TEST(ManualRoute, RoadLegsJoinAtSharedPoints) {
  ManualRoute r;
  RouteProgress rp{r};
  r.AppendNode(Joined(0, 0), {});
  EXPECT_EQ(r.points.count(), 0u);  // the first leg's path brings the point
  r.AppendNode(Joined(300, 0), Path(0, 0, 300, 0, 4));
  r.AppendNode(Joined(300, 300), Path(300, 0, 300, 300, 3));
  EXPECT_EQ(r.points.count(), 6u);
  EXPECT_EQ(LegCounts(r), (std::vector<uint32_t>{4, 3, 0}));
  EXPECT_EQ(Indexes(r), (std::vector<uint32_t>{0, 3, 5}));
  EXPECT_NEAR(r.nodes[2].length, 300, 1);
  ExpectLegsChain(r);
  uint32_t leg = 9;
  rp.currentIndex = 4;
  ASSERT_TRUE(r.CurrentLegIndex(rp.currentIndex, &leg));
  EXPECT_EQ(leg, 1u);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(r.NextNodePosition(rp.currentIndex, &x, &y));
  EXPECT_EQ((MapPoint{x, y}), M(300, 300));
  // The middle node goes; the new road path runs between its neighbours.
  r.SelectNode(1);
  r.DeleteSelectedNode({}, Path(0, 0, 300, 300, 5));
  EXPECT_EQ(r.points.count(), 5u);
  EXPECT_EQ(LegCounts(r), (std::vector<uint32_t>{5, 0}));
  EXPECT_EQ(Indexes(r), (std::vector<uint32_t>{0, 4}));
  ExpectLegsChain(r);
}

TEST(ManualRoute, ReroutingDropsThePassedLegs) {
  ManualRoute r;
  RouteProgress rp{r};
  for (int i = 0; i < 5; ++i) r.AppendNode(Straight(100.0 * i, 0), {});
  ASSERT_EQ(Indexes(r), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  rp.currentIndex = 3;  // on leg 2 (points 2 -> 3)
  r.SelectNode(4);
  RouteNode here = Joined(250, 30);
  r.ReplacePassedLegs(rp.currentIndex, here, Path(250, 30, 300, 0, 3));
  ASSERT_EQ(r.nodes.size(), 3u);
  EXPECT_EQ(r.nodes[0].position, here.position);
  EXPECT_EQ(r.nodes[0].length, 0);
  EXPECT_EQ(r.nodes[1].position.x, M(300, 0).x);
  EXPECT_EQ(r.points.count(), 4u);
  EXPECT_EQ(r.points[0].Xy(), M(250, 30));
  EXPECT_EQ(r.points[2].Xy(), M(300, 0));
  EXPECT_EQ(r.selectedNode, -1);
  ExpectLegsChain(r);
  // No leg holds the current point: nothing changes.
  rp.currentIndex = 99;
  r.ReplacePassedLegs(rp.currentIndex, here, Path(250, 30, 300, 0, 3));
  EXPECT_EQ(r.nodes.size(), 3u);
}

TEST(ManualRoute, PrependAndRemoveFirst) {
  ManualRoute r;
  RouteProgress rp{r};
  r.AppendNode(Straight(100, 0), {});
  r.AppendNode(Straight(200, 0), {});
  r.PrependNode(Straight(0, 0), {});
  EXPECT_EQ(Indexes(r), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_NEAR(r.nodes[1].length, 100, 1);
  EXPECT_EQ(r.points[0].Xy(), M(0, 0));
  ExpectLegsChain(r);
  r.RemoveFirstNode();
  EXPECT_EQ(Indexes(r), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(r.nodes[0].length, 0);
  EXPECT_EQ(r.points[0].Xy(), M(100, 0));
  ExpectLegsChain(r);
}

TEST(ManualRoute, StartFromTheStartEndpoint) {
  ManualRoute r;
  RouteProgress rp{r};
  const MapPoint p = M(10, 20);
  r.startEndpoint.point = {p.x, p.y, 0};
  r.Start(ManualRoute::kDefaultName);
  ASSERT_NE(r.name, nullptr);
  EXPECT_EQ(*r.name, u"Маршрут");
  ASSERT_EQ(r.nodes.size(), 1u);
  EXPECT_EQ(r.nodes[0].legState, 0u);
  EXPECT_EQ(r.points.count(), 1u);  // no candidate roads: the point itself
  EXPECT_EQ(r.progressMode, 1u);
  EXPECT_EQ(r.bounds, (RectI{p.x, p.y, p.x, p.y}));
  EXPECT_EQ(r.startEndpoint.role, 0u);
  EXPECT_EQ(r.endEndpoint.role, 1u);
  EXPECT_FALSE(r.EndpointsAttached());
  EXPECT_FALSE(r.EndpointsInSameBlock());
}

// Node numbers restart in every map: a road of another map whose node has the number of the
// route's start node, or of a node its legs use, is no part of the route.
TEST(ManualRoute, TheRouteIsTouchedOnlyByANodeOfTheSameMap) {
  MapFile a, b;
  MapPolyline road;
  auto legAt = [&](uint32_t roadId, uint32_t node) {
    EndpointLeg leg;
    leg.polyline = &road;
    leg.roadId = roadId;
    leg.nodeId = node;
    return leg;
  };
  ManualRoute r;
  RouteProgress rp{r};
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(500, 0), Path(0, 0, 500, 0, 3));
  r.nodes.front().legRoads.push_back({&a, {{4, 11}}});
  r.startEndpoint.map = &a;
  r.startEndpoint.legs.push_back(legAt(3, 7));
  struct Case {
    const char* name;
    MapFile* map;
    uint32_t road, node;
    bool touches;
  };
  const Case cases[] = {
      {"the start node in its map", &a, 3, 7, true},
      {"the start node's number in another map", &b, 3, 7, false},
      {"a node of a leg in its map", &a, 4, 11, true},
      {"that node's number in another map", &b, 4, 11, false},
      {"another node of the route's map", &a, 5, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RouteEndpoint here;
    here.map = c.map;
    here.legs.push_back(legAt(c.road, c.node));
    EXPECT_EQ(r.TouchesEndpoint(here), c.touches);
  }
}

// A road path through the corners, in metres east and north.
RoutePointArray Corners(std::initializer_list<std::pair<double, double>> corners) {
  RoutePointArray p;
  for (auto [east, north] : corners) {
    RoutePoint r;
    const MapPoint m = M(east, north);
    r.x = m.x;
    r.y = m.y;
    r.speed = 60;
    p.Append(r);
  }
  return p;
}

// The route turns right to a via point and comes back to the street it left further on:
//
//   (0,0) ---> (200,0)      (300,0) ----> (600,0)
//                 |            ^              |   then left to the finish (600,300)
//                 v            |
//            (200,-300) --> (300,-300)
//               via
//
// The car drives straight on past the right turn and joins the route at (300,0): the via point
// is passed by. The next manoeuvre is the left turn at (600,0), never the right turn behind the
// car, and the driver hears that the route changed.
TEST(ManualRouteGuidance, AViaPointPassedByGivesTheTurnsAheadAndIsAnnounced) {
  ManualRoute r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(200, -300), Corners({{0, 0}, {200, 0}, {200, -300}}));
  r.AppendNode(Joined(600, 300),
               Corners({{200, -300}, {300, -300}, {300, 0}, {600, 0}, {600, 300}}));
  ASSERT_EQ(r.points.count(), 7u);
  ASSERT_EQ(r.nodes[1].pointIndex, 2u);
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  ASSERT_EQ(rp.nextType, kManoeuvreTurnRight);

  const MapPoint east{1000, 0};
  const int32_t speed = 36;
  std::vector<std::u16string> heard;
  bool passed = false;
  for (double x = 20; x <= 560; x += 20) {
    SCOPED_TRACE(x);
    rp.LocatePosition(M(x, 0), &east, nullptr, nullptr);
    GuidanceState* g = rp.MatchAndCheckReroute(M(x, 0), east, &speed);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->rerouteRequested, 0);
    if (x < 270) continue;  // still beside the turn's street
    if (!passed) {
      passed = true;
      EXPECT_EQ(g->phrase[0], u"ReRouting.ogg");
    }
    EXPECT_EQ(g->type, kManoeuvreTurnLeft);
    EXPECT_EQ(g->manoeuvreIndex, 5u);
    for (const std::u16string& slot : g->phrase)
      if (!slot.empty()) heard.push_back(slot);
  }
  EXPECT_TRUE(passed);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), u"TurnRight.ogg"), 0);
  EXPECT_GT(std::count(heard.begin(), heard.end(), u"TurnLeft.ogg"), 0);
}


// The ReRouting prompts a check gives, asked for as the map view does while the car is off the
// planned route.
int ReroutingPrompt(RouteProgress& rp, MapPoint at, MapPoint way) {
  const int32_t speed = 36;
  rp.LocatePosition(at, &way, nullptr, nullptr);
  GuidanceState* g = rp.MatchAndCheckReroute(at, way, &speed);
  if (!g) return 0;
  if (g->rerouteRequested) rp.SetReroutePhrase();
  return g->phrase[0] == u"ReRouting.ogg" ? 1 : 0;
}

// East along y = 0 to 3000 m; the car turns left 2500 m along and drives 320 m north. A route is
// planned again from there: back south to the street and east to the end, 750 m, which runs
// nowhere the car drives. Its position is the new route's own, at its start, not the old one
// clamped to the new route's last segment.
TEST(ManualRouteGuidance, ARouteThatReplacesTheFollowedOneStartsWithItsOwnPosition) {
  ManualRoute r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(3000, 0), Path(0, 0, 3000, 0, 31));
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  const MapPoint east{1000, 0}, north{0, 1000};
  for (double x = 20; x <= 2500; x += 20) ReroutingPrompt(rp, M(x, 0), east);
  ASSERT_GT(rp.currentIndex, 20u);
  int prompts = 0;
  for (double y = 20; y <= 320; y += 20) prompts += ReroutingPrompt(rp, M(2500, y), north);
  ASSERT_EQ(rp.offRoute, 1);
  EXPECT_EQ(prompts, 1);

  r.ReplacePassedLegs(rp.currentIndex, Joined(2500, 320),
                      Corners({{2500, 250}, {2500, 0}, {3000, 0}}));
  ASSERT_EQ(r.points.count(), 3u);
  EXPECT_FALSE(rp.IsOn(&r)) << "the progress outlives the route it was made on";
  RouteProgress fresh{r};
  ASSERT_TRUE(fresh.UpdateProgress(M(2500, 330), north, nullptr, nullptr, nullptr));
  EXPECT_EQ(fresh.currentIndex, 1u);
  EXPECT_EQ(fresh.nextIndex, 1u);
  EXPECT_EQ(fresh.guidance.type, kManoeuvreTurnLeft);  // south, then east
  EXPECT_NEAR(fresh.guidance.distanceToManoeuvre, 250, 1);
  EXPECT_NEAR(fresh.guidance.distanceToDestination, 750, 3);
}

// The car leaves the route north of it, and the route planned again from there finds no road:
// a straight line from where the car is to the end. Driving along that line is not being back
// on the route, so leaving the line is the same time off the route: one ReRouting prompt.
TEST(ManualRouteGuidance, AStraightLineFromTheCarIsNoWayBackOntoTheRoute) {
  ManualRoute r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(2000, 0), Path(0, 0, 2000, 0, 21));
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  const MapPoint east{1000, 0}, north{0, 1000};
  int prompts = 0;
  for (double x = 20; x <= 500; x += 20) prompts += ReroutingPrompt(rp, M(x, 0), east);
  for (double y = 20; y <= 300; y += 20) prompts += ReroutingPrompt(rp, M(500, y), north);
  ASSERT_EQ(rp.offRoute, 1);

  r.ReplacePassedLegs(rp.currentIndex, Straight(500, 300), {});
  ASSERT_EQ(r.points.count(), 2u);
  // The route planned again gets a progress of its own, which goes on with the time off it.
  RouteProgress fresh{r};
  fresh.TakeOffRouteTime(rp);
  const MapPoint along{1500, -300};
  ASSERT_TRUE(fresh.UpdateProgress(M(500, 300), along, nullptr, nullptr, nullptr));
  // Along the line for 500 m, then north away from it.
  for (double t = 0.05; t <= 0.34; t += 0.05)
    prompts += ReroutingPrompt(fresh, M(500 + 1500 * t, 300 - 300 * t), along);
  EXPECT_EQ(fresh.offRoute, 0);
  for (double y = 20; y <= 300; y += 20) prompts += ReroutingPrompt(fresh, M(1000, 200 + y), north);
  EXPECT_EQ(fresh.offRoute, 1);
  EXPECT_EQ(prompts, 1);
}

// The via point V ends the segment the car is on; the route turns north 10 m past it:
//
//                      | (310,400)
//                      |
//   (0,0) ---> (150,0) ---> V(300,0) -> (310,0)
//
// The car cuts the corner towards V and joins the street north just beyond it without ever
// being off the route: V counts as passed, and the driver hears once that the route changed.
TEST(ManualRouteGuidance, AViaPointEndingTheCarsSegmentCutPastCountsAsPassed) {
  ManualRoute r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(300, 0), Corners({{0, 0}, {150, 0}, {300, 0}}));
  r.AppendNode(Joined(310, 400), Corners({{300, 0}, {310, 0}, {310, 400}}));
  ASSERT_EQ(r.nodes[1].pointIndex, 2u);
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  const MapPoint east{1000, 0}, northEast{1000, 1000}, north{0, 1000};
  int prompts = 0;
  for (double x = 20; x <= 200; x += 20) prompts += ReroutingPrompt(rp, M(x, 0), east);
  ASSERT_EQ(rp.currentIndex, 2u);  // on the segment that ends at V
  for (double d = 20; d <= 80; d += 20) prompts += ReroutingPrompt(rp, M(200 + d, d), northEast);
  for (double y = 120; y <= 300; y += 20) prompts += ReroutingPrompt(rp, M(310, y), north);
  EXPECT_EQ(rp.offRoute, 0);
  EXPECT_EQ(rp.currentIndex, 4u);
  uint32_t leg = 0;
  ASSERT_TRUE(r.CurrentLegIndex(rp.currentIndex, &leg));
  EXPECT_EQ(leg, 1u);  // the leg that leaves V
  EXPECT_EQ(rp.guidance.type, kManoeuvreFinish);
  EXPECT_EQ(prompts, 1);
}

}  // namespace
