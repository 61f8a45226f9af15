// Route building on the border grids of the map set tests: three 4 x 3 street grids A, B and C
// side by side, meeting at shared border columns (tests/mapset/core/border_grid.h).
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "mapdata/peer_marker.h"
#include "mapset/core/map_set_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "mapview/routebuild/route_view_fixture.h"
#include "platform/files.h"
#include "routing/manual_route.h"
#include "support/view_fixes.h"

namespace nivalo {

namespace {

using setfix::NodePoint;

struct RouteBuild : RouteViewTest {
  void SetUp() override {
    setfix::WriteMap(dir, "a.ndm", setfix::MapA());
    setfix::WriteMap(dir, "b.ndm", setfix::MapB());
    setfix::WriteMap(dir, "c.ndm", setfix::MapC());
    OpenMaps();
  }
  ManualRoute& route() { return *view.Planner().GetManualRoute(); }

  // A point a little off grid node (c, r) of the merged grid, on its east-west street.
  static MapPoint Near(int c, int r) {
    MapPoint p = NodePoint(c, r);
    return {p.x + 40, p.y + 6};
  }
  std::set<uint32_t> MapsOfLastLeg() {
    std::set<uint32_t> ids;
    for (const LegRoads& roads : route().nodes[route().nodes.size() - 2].legRoads)
      if (roads.map) ids.insert(roads.map->fileId);
    return ids;
  }
  static bool Close(const RoutePoint& p, MapPoint q, int32_t tolerance = 60) {
    return std::abs(p.x - q.x) <= tolerance && std::abs(p.y - q.y) <= tolerance;
  }
  // The own position handed over as the route demonstration hands it (exactly at the point),
  // coming from `from`; a job launched then takes it with its inputs.
  void DriveTo(MapPoint at, MapPoint from) {
    testing_support::SimulateFix(view, from, 30, 0);
    testing_support::SimulateFix(view, at, 30, 0);
  }
  void DriveTo(MapPoint at) { DriveTo(at, at); }
  // The route's point `index` selected with the next-point command, as the user selects it.
  void SelectNode(int32_t index) {
    for (size_t i = 0; i <= route().nodes.size() && route().selectedNode != index; ++i)
      view.SelectRouteNode(true);
    ASSERT_EQ(route().selectedNode, index);
  }
};

TEST_F(RouteBuild, ALegInsideOneMapFollowsItsRoads) {
  view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
  ASSERT_EQ(route().nodes.size(), 1u);
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(1, 2));
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].legState, 1u);
  EXPECT_EQ(MapsOfLastLeg(), std::set<uint32_t>{11});
  ASSERT_GE(route().points.count(), 3u);
  EXPECT_TRUE(Close(route().points[0], Near(0, 0)));
  EXPECT_TRUE(Close(route().points.back(), Near(1, 2)));
}

TEST_F(RouteBuild, ALegAcrossThreeMapsJoinsTheirPieces) {
  std::vector<int32_t> reported;
  RoutePlanner::Inputs in = view.RouteInputs();
  in.progress = [&](int32_t p) { reported.push_back(p); };
  view.Planner().ManualRoute_New(in, Near(0, 1), u"test");
  view.Planner().ManualRoute_AddNode(in, Near(8, 1));
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].legState, 1u);
  EXPECT_EQ(MapsOfLastLeg(), (std::set<uint32_t>{11, 12, 13}));
  EXPECT_TRUE(Close(route().points[0], Near(0, 1)));
  EXPECT_TRUE(Close(route().points.back(), Near(8, 1)));
  // Consecutive points never jump: the pieces share their joints.
  for (uint32_t i = 1; i < route().points.count(); ++i) {
    const RoutePoint& a = route().points[i - 1];
    const RoutePoint& b = route().points[i];
    EXPECT_LE(std::abs(a.x - b.x) + std::abs(a.y - b.y), 2 * setfix::kSpacing) << i;
  }
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 100);
}

// The planner builds on the map set the view holds at the time, whichever it was lent last.
TEST_F(RouteBuild, ARouteIsBuiltOnTheMapSetTheViewHoldsNow) {
  MapSet none;
  const struct {
    MapSet* lent;
    uint32_t legState;  // 1 along the roads, 0 straight (no roads)
  } cases[] = {{&none, 0}, {&set, 1}, {&none, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lent == &set ? "the maps" : "no maps");
    view.LendMapSet(c.lent);
    view.Planner().ClearManualRoute();
    view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
    view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(1, 2));
    ASSERT_EQ(route().nodes.size(), 2u);
    EXPECT_EQ(route().nodes[0].legState, c.legState);
  }
}

TEST_F(RouteBuild, APointFarFromAnyRoadGivesAStraightLeg) {
  view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
  MapPoint far = Near(4, 1);
  far.y += 3000000;
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), far);
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].legState, 0u);
  EXPECT_EQ(route().nodes[0].legCount, 2u);
}

TEST_F(RouteBuild, TheFirstPointWithoutARouteStartsFromTheOwnPosition) {
  MapPoint own = Near(1, 0);
  DriveTo(own);
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(2, 2));
  ASSERT_EQ(route().nodes.size(), 2u);
  ASSERT_NE(route().name, nullptr);
  EXPECT_EQ(*route().name, u"Маршрут");
  EXPECT_EQ(route().nodes[0].position, (ValuePoint{own.x, own.y, 0}));
  EXPECT_EQ(route().nodes[0].legState, 1u);
}

// While the view follows another peer, the prime peer's own position and movement are used.
TEST_F(RouteBuild, TheFirstPointStartsFromThePrimePeerWhenAnotherPeerIsFollowed) {
  peers.AddMarker(false);
  ASSERT_TRUE(peers.SelectAdjacent(true));
  ASSERT_FALSE(peers.IsPrimeSelected());
  const MapPoint primeAt = Near(1, 0);
  PeerMarker& prime = *peers.GetPrime();
  prime.x = primeAt.x;
  prime.y = primeAt.y;
  DriveTo(Near(6, 2));
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(2, 2));
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].position, (ValuePoint{primeAt.x, primeAt.y, 0}));
}

// Until the program makes the prime peer, the view's own position stands in for it.
TEST_F(RouteBuild, WithoutAPrimePeerTheOwnPositionIsTheStart) {
  PeerMarkerSet none;
  view.LendPeers(&none);
  const MapPoint own = Near(1, 0);
  DriveTo(own);
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(2, 2));
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].position, (ValuePoint{own.x, own.y, 0}));
}

TEST_F(RouteBuild, RerouteFromThePrimePeerWhileAnotherPeerIsFollowed) {
  view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(8, 2));
  peers.AddMarker(false);
  ASSERT_TRUE(peers.SelectAdjacent(true));
  MapPoint p{NodePoint(5, 1).x + 6, NodePoint(5, 1).y + 50};
  PeerMarker& prime = *peers.GetPrime();
  prime.x = p.x;
  prime.y = p.y;
  prime.moveX = 0;
  prime.moveY = 20;
  // The view's own position lies on the route: it must not stop the reroute.
  DriveTo(Near(0, 0));
  ASSERT_TRUE(view.Planner().Reroute(view.RouteInputs()));
  EXPECT_TRUE(Close(route().points[0], p));
  EXPECT_TRUE(Close(route().points.back(), Near(8, 2)));
}

TEST_F(RouteBuild, DeletingPointsAndReversing) {
  view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(4, 1));
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(8, 2));
  ASSERT_EQ(route().nodes.size(), 3u);
  std::vector<ValuePoint> before;
  route().NodePositionsToVector(before);

  // Reversing a route of three points rebuilds it as third, second, first.
  ASSERT_TRUE(view.Planner().ReverseRoute(view.RouteInputs()));
  std::vector<ValuePoint> after;
  route().NodePositionsToVector(after);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[2]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[0]);
  EXPECT_EQ(route().nodes[0].legState, 1u);
  EXPECT_TRUE(Close(route().points[0], Near(8, 2)));

  // The middle point: its neighbours are joined by a new leg.
  SelectNode(1);
  view.Planner().DeleteRoutePoint(view.RouteInputs());
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].legState, 1u);
  EXPECT_TRUE(Close(route().points.back(), Near(0, 0)));

  // The last point: removed without a new leg.
  SelectNode(1);
  view.Planner().DeleteRoutePoint(view.RouteInputs());
  EXPECT_EQ(route().nodes.size(), 1u);
}

TEST_F(RouteBuild, ARouteFileIsComputedAgainWhenLoaded) {
  view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(4, 2));
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(8, 0));
  std::u16string file = dir.device() + u"route.idx";
  ASSERT_TRUE(route().Save(file));
  uint32_t count = route().points.count();
  route().Clear();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(file, bytes, platform::bound::kRoute));
  ASSERT_TRUE(view.Planner().LoadRouteFromFile(view.RouteInputs(), bytes));
  ASSERT_EQ(route().nodes.size(), 3u);
  EXPECT_EQ(route().points.count(), count);
  EXPECT_EQ(route().nodes[1].legState, 1u);
  EXPECT_FALSE(view.Planner().LoadRouteFromFile(view.RouteInputs(), {}));
}

// A point taken from a view moved past 180 degrees is the same place one turn round the globe:
// it enters the route wrapped, so the route saved with it loads again. A point beyond a pole
// is no place and is not added.
TEST_F(RouteBuild, APointOffTheGlobeEntersWrappedOrNotAtAllAndTheSavedRouteLoads) {
  const int32_t turn = int32_t(kUnitsPerCircle);
  const MapPoint east = {Near(4, 2).x + turn, Near(4, 2).y};
  MapPoint west = Near(0, 0);
  west.x -= turn;
  view.Planner().ManualRoute_New(view.RouteInputs(), west, u"test");
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), east);
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), {Near(8, 0).x, int32_t(kUnitsPerCircle / 4) + 1});
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), {Near(8, 0).x, -int32_t(kUnitsPerCircle / 4) - 1});
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].position.x, Near(0, 0).x);
  EXPECT_EQ(route().nodes[1].position.x, Near(4, 2).x);
  EXPECT_EQ(route().nodes[0].legState, 1u);  // the wrapped points lie on the map's roads

  const std::u16string file = dir.device() + u"route.idx";
  ASSERT_TRUE(route().Save(file));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(file, bytes, platform::bound::kRoute));
  ASSERT_TRUE(view.Planner().LoadRouteFromFile(view.RouteInputs(), bytes));
  EXPECT_EQ(route().nodes.size(), 2u);
}

TEST(RouteNodePlace, WrapsLongitudeAndRefusesBeyondThePoles) {
  const int32_t half = int32_t(kUnitsPerCircle / 2), quarter = half / 2;
  struct Case {
    MapPoint in;
    bool placed;
    MapPoint out;
  } cases[] = {
      {{half, quarter}, true, {half, quarter}},  // 180 E, 90 N: on the globe already
      {{-half, -quarter}, true, {-half, -quarter}},
      {{half + 1, 0}, true, {-half + 1, 0}},
      {{-half - 1, 5}, true, {half - 1, 5}},
      {{INT32_MAX, 0}, true, {-1, 0}},  // 2^31 - 1 is 32 turns less one unit
      {{INT32_MIN, 0}, true, {0, 0}},
      {{0, quarter + 1}, false, {}},
      {{0, INT32_MIN}, false, {}},
  };
  for (const Case& c : cases) {
    MapPoint p = c.in;
    SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y);
    ASSERT_EQ(ManualRoute::PlaceOnGlobe(&p), c.placed);
    if (!c.placed) continue;
    EXPECT_EQ(p, c.out);
    EXPECT_TRUE(ManualRoute::IsOnGlobe(p));
  }
}

TEST_F(RouteBuild, RerouteStartsANewFirstLegFromThePosition) {
  view.Planner().ManualRoute_New(view.RouteInputs(), Near(0, 0), u"test");
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), Near(8, 2));
  // Away from the route's roads: on the middle street of B.
  MapPoint p = Near(5, 1);
  p.x = NodePoint(5, 1).x + 6;
  p.y = NodePoint(5, 1).y + 50;
  DriveTo(p, {p.x, p.y - 20});
  bool rerouted = view.Planner().Reroute(view.RouteInputs());
  ASSERT_TRUE(rerouted);
  EXPECT_EQ(route().nodes.size(), 2u);
  EXPECT_TRUE(Close(route().points[0], p));
  EXPECT_TRUE(Close(route().points.back(), Near(8, 2)));
}

TEST_F(RouteBuild, ACancelledSearchGivesNoRoadLeg) {
  std::atomic<bool> cancel{true};
  RoutePlanner::Inputs in = view.RouteInputs();
  in.cancel = &cancel;
  view.Planner().ManualRoute_New(in, Near(0, 1), u"test");
  view.Planner().ManualRoute_AddNode(in, Near(8, 1));
  ASSERT_EQ(route().nodes.size(), 2u);
  EXPECT_EQ(route().nodes[0].legState, 0u);
}

}  // namespace

}  // namespace nivalo
