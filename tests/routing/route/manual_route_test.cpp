#include <gtest/gtest.h>

#include <algorithm>

#include "route_fixtures.h"
#include "mapdata/map_file.h"
#include "mapdata/map_object.h"
#include "routing/manual_route.h"

using namespace routefix;

namespace {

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
  RouteProgressProbe::CurrentIndex(rp) = 4;
  ASSERT_TRUE(r.CurrentLegIndex(rp.CurrentIndex(), &leg));
  EXPECT_EQ(leg, 1u);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(r.NextNodePosition(rp.CurrentIndex(), &x, &y));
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
  RouteProgressProbe::CurrentIndex(rp) = 3;  // on leg 2 (points 2 -> 3)
  r.SelectNode(4);
  RouteNode here = Joined(250, 30);
  r.ReplacePassedLegs(rp.CurrentIndex(), here, Path(250, 30, 300, 0, 3));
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
  RouteProgressProbe::CurrentIndex(rp) = 99;
  r.ReplacePassedLegs(rp.CurrentIndex(), here, Path(250, 30, 300, 0, 3));
  EXPECT_EQ(r.nodes.size(), 3u);
}

TEST(ManualRoute, PrependAndRemoveFirst) {
  ManualRoute r;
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
  ASSERT_EQ(rp.Next().type, kManoeuvreTurnRight);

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


}  // namespace
