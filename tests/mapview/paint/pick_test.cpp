// Taps on the painted town: the hit list with the map's objects, the nearest waypoint, peer and
// track route, the best slot and what it selects; the manual route's point and node under a tap.
#include <gtest/gtest.h>

#include <set>

#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "paint_fixture.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo::paintfix {
namespace {

constexpr int32_t kAllKinds = 31;

struct Picking : ::testing::Test {
  Picking() {
    set = LoadTown(v.dir);
    v.Load(set.get());
    v.view->LendWaypoints(&waypoints);
    v.view->LendPeers(&peers);
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    v.Frame();
  }
  ~Picking() override {
    v.view->LendWaypoints(nullptr);
    v.view->LendPeers(nullptr);
    v.view->LendTrackRoutes({});
  }
  POINT Screen(MapPoint p) {
    POINT s{};
    EXPECT_TRUE(v.view->Camera().WorldToScreen(p, &s));
    return s;
  }
  void AddWaypoint(MapPoint p, const char16_t* name) {
    auto w = std::make_unique<GeoPoint>();
    w->x = p.x;
    w->y = p.y;
    w->name = name;
    waypoints.AddItem(std::move(w));
  }
  PeerMarker* AddPeer(MapPoint p, const char16_t* name) {
    PeerMarker* m = peers.AddMarker(peers.Count() == 0);
    m->x = p.x;
    m->y = p.y;
    m->name = name;
    return m;
  }

  PaintView v{120, 160};
  std::unique_ptr<MapSet> set;
  WaypointSet waypoints;
  PeerMarkerSet peers;
  ObjectHitList hits;
};

// The order holds every slot once: those with an object first, within the radius before the
// others, then by distance.
void ExpectSorted(const ObjectHitList& hits) {
  std::set<const MapObjectInfo*> seen(hits.order.begin(), hits.order.end());
  EXPECT_EQ(seen.size(), ObjectHitList::kSlotCount);
  for (size_t i = 1; i < hits.order.size(); ++i) {
    const MapObjectInfo* a = hits.order[i - 1];
    const MapObjectInfo* b = hits.order[i];
    if (!b->object) continue;
    ASSERT_TRUE(a->object) << i;
    EXPECT_GE(a->flag, b->flag) << i;
    if (a->flag == b->flag) {
      EXPECT_LE(a->distance, b->distance) << i;
    }
  }
}

TEST_F(Picking, ARoadUnderTheTap) {
  const POINT tap = Screen(At(0, -150));  // on "Cross"
  ASSERT_TRUE(v.view->FindObjectsAt(tap, kAllKinds, &hits, 20));
  ASSERT_EQ(hits.best, &hits.polyline);
  ASSERT_TRUE(hits.polyline.name);
  EXPECT_EQ(*hits.polyline.name, u"Cross");
  EXPECT_EQ(hits.polyline.flag, 1);
  EXPECT_LE(hits.polyline.distance, 1.0f);
  EXPECT_EQ(hits.order[0], &hits.polyline);
  EXPECT_TRUE(hits.waypoint.IsEmpty());
  EXPECT_TRUE(hits.peer.IsEmpty());
  EXPECT_TRUE(hits.trackRoute.IsEmpty());
  ExpectSorted(hits);
}

TEST_F(Picking, AWaypointBecomesTheCurrentOne) {
  AddWaypoint(At(-200, 200), u"Far");
  AddWaypoint(At(200, -60), u"Home");
  AddWaypoint(At(0, 20000), u"Outside");  // beyond the visible bounds
  const POINT tap = Screen(At(200, -60));
  ASSERT_TRUE(v.view->FindObjectsAt(tap, kAllKinds, &hits, 20));
  ASSERT_EQ(hits.best, &hits.waypoint);
  EXPECT_EQ(hits.KindOf(hits.best), ObjectHitList::kKindWaypoint);
  EXPECT_EQ(hits.waypoint.id, 1u);
  EXPECT_EQ(waypoints.GetCurrentIndex(), 1);
  EXPECT_EQ(*hits.waypoint.name, u"Home");
  EXPECT_EQ(*hits.waypoint.secondText, u"Путевая точка");
  EXPECT_EQ(hits.waypoint.distance, 0.0f);  // squared pixels once projected
  ExpectSorted(hits);

  // A tap elsewhere: the waypoint is no longer current, though the slot holds the nearest.
  ASSERT_TRUE(v.view->FindObjectsAt(Screen(At(0, -150)), kAllKinds, &hits, 20));
  EXPECT_EQ(hits.best, &hits.polyline);
  EXPECT_EQ(waypoints.GetCurrentIndex(), -1);
  EXPECT_EQ(hits.waypoint.id, 1u);
  EXPECT_EQ(hits.waypoint.flag, 0);
}

// A peer beside a nearer road wins when its squared pixel distance is below 20 or below half
// the squared radius.
TEST_F(Picking, APeerCloseToTheTapWinsOverANearerRoad) {
  struct Case {
    int32_t offset;  // pixels below the peer, along the road
    int32_t radius;
    bool peerWins;
  };
  const Case cases[] = {{4, 5, true}, {4, 20, true}, {7, 10, true}, {8, 10, false},
                        {6, 5, false}};
  PeerMarker* own = AddPeer(At(-300, 150), u"Me");
  PeerMarker* other = AddPeer(At(0, -150), u"Anna");  // on "Cross"
  ASSERT_EQ(own->id, 0);
  const POINT at = Screen(At(0, -150));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " px, radius " << c.radius);
    const POINT tap{at.x, at.y + c.offset};
    ASSERT_TRUE(v.view->FindObjectsAt(tap, kAllKinds, &hits, c.radius));
    ASSERT_EQ(hits.peer.object, other);
    EXPECT_EQ(hits.peer.distance, float(c.offset * c.offset));
    EXPECT_EQ(hits.peer.id, 0u);  // not the prime peer
    EXPECT_EQ(*hits.peer.secondText, u"GPS приёмник");
    EXPECT_LE(hits.polyline.distance, 1.0f);
    EXPECT_EQ(hits.best, c.peerWins ? &hits.peer : &hits.polyline);
    ExpectSorted(hits);
  }
  // The prime peer's slot says so.
  ASSERT_TRUE(v.view->FindObjectsAt(Screen(At(-300, 150)), kAllKinds, &hits, 20));
  EXPECT_EQ(hits.peer.object, own);
  EXPECT_EQ(hits.peer.id, 1u);
}

TEST_F(Picking, ATrackRouteAloneIsSelectedButFindsNothing) {
  Route far, near;
  for (MapPoint p : {At(-300, 200), At(300, 200)}) far.points.Append(RoutePoint{p.x, p.y});
  for (MapPoint p : {At(-300, -220), At(300, -220)}) near.points.Append(RoutePoint{p.x, p.y});
  far.ComputeManoeuvres();
  near.ComputeManoeuvres();
  near.SetName(u"Walk");
  v.view->LendTrackRoutes({&far, &near});
  const POINT tap = Screen(At(100, -220));
  // Whatever the caller keeps in the spare slot is left alone and counts for nothing.
  const int kept = 0;
  hits.spare.object = &kept;
  hits.spare.distance = 0.0f;
  hits.spare.flag = 1;
  // The maps asked for nothing: only the track route is found.
  EXPECT_FALSE(v.view->FindObjectsAt(tap, 0, &hits, 20));
  EXPECT_EQ(hits.spare.object, &kept);
  EXPECT_EQ(hits.order[0], &hits.trackRoute);
  EXPECT_EQ(hits.best, &hits.trackRoute);
  EXPECT_EQ(hits.trackRoute.object, &near);
  EXPECT_EQ(hits.trackRoute.id, 1u);
  EXPECT_EQ(*hits.trackRoute.name, u"Walk");
  EXPECT_EQ(v.view->State().selectedTrackRoute, 1);

  // With a waypoint in the view the tap finds something; the route stays selected as the best.
  AddWaypoint(At(-300, 150), u"Far");
  EXPECT_TRUE(v.view->FindObjectsAt(tap, 0, &hits, 20));
  EXPECT_EQ(hits.best, &hits.trackRoute);
  EXPECT_EQ(v.view->State().selectedTrackRoute, 1);
  // A road nearer than the route takes the selection away.
  EXPECT_TRUE(v.view->FindObjectsAt(Screen(At(0, -150)), kAllKinds, &hits, 20));
  EXPECT_EQ(hits.best, &hits.polyline);
  EXPECT_EQ(v.view->State().selectedTrackRoute, -1);
}

TEST_F(Picking, NothingAboveTheHorizonOrWithoutALayer) {
  AddWaypoint(At(200, -60), u"Home");
  v.Apply(ViewParams{"", MapSkin::kDay, true, 0});
  v.view->Camera().SetTiltAngle(90);  // as far as it goes: the top rows lie beyond the far limit
  v.Frame();
  const POINT sky{v.width / 2, 1};
  Vector3i world;
  bool above = false;
  ASSERT_TRUE(v.view->Camera().ScreenToWorld(sky, &world, &above));
  ASSERT_TRUE(above);
  // Below the horizon the tilted view finds what lies there; above it the list is emptied.
  ASSERT_TRUE(v.view->FindObjectsAt(POINT{v.width / 2, v.height - 20}, kAllKinds, &hits, 20));
  ASSERT_NE(hits.best, nullptr);
  EXPECT_FALSE(v.view->FindObjectsAt(sky, kAllKinds, &hits, 20));
  EXPECT_EQ(hits.best, nullptr);
  for (size_t i = 0; i < ObjectHitList::kSlotCount; ++i) EXPECT_TRUE(hits.Slot(i).IsEmpty()) << i;

  // Far from the maps no layer is drawn.
  v.view->Camera().SetCentreDegrees(10.0f, 10.0f);
  v.Frame();
  ASSERT_EQ(v.view->State().currentSquareSize, 0u);
  EXPECT_FALSE(v.view->FindObjectsAt(POINT{v.width / 2, v.height - 20}, kAllKinds, &hits, 20));
  EXPECT_FALSE(v.view->FindObjectsAt(POINT{v.width / 2, v.height / 2}, kAllKinds, nullptr, 20));
}

TEST_F(Picking, ManualRoutePointAndNodeWithinTheRadius) {
  ManualRoute& route = *v.view->Planner().GetManualRoute();
  for (MapPoint p : {At(-300, 6), At(-100, 10), At(200, 7)}) route.points.Append(RoutePoint{p.x, p.y});
  for (MapPoint p : {At(-300, -60), At(200, -100)}) {
    RouteNode n;
    n.position = ValuePoint{p.x, p.y, 0};
    route.nodes.push_back(n);
  }
  const POINT point = Screen(At(-100, 10)), node = Screen(At(200, -100));
  // Taps on the last point and the first node select them.
  auto selectOthers = [&] {
    ASSERT_TRUE(v.view->PickRoutePoint(Screen(At(200, 7)), 5));
    ASSERT_EQ(v.view->State().selectedRoutePoint, 2);
    ASSERT_TRUE(v.view->PickManualRouteNode(Screen(At(-300, -60)), 5));
    ASSERT_EQ(route.selectedNode, 0);
  };
  struct Case {
    int32_t dx, radius;
    bool within;
  };
  for (const Case& c : {Case{3, 5, true}, Case{5, 5, true}, Case{6, 5, false}}) {
    SCOPED_TRACE(testing::Message() << c.dx << " px, radius " << c.radius);
    selectOthers();
    EXPECT_EQ(v.view->PickRoutePoint(POINT{point.x, point.y + c.dx}, c.radius), c.within);
    EXPECT_EQ(v.view->State().selectedRoutePoint, c.within ? 1 : -1);
    EXPECT_EQ(v.view->PickManualRouteNode(POINT{node.x, node.y + c.dx}, c.radius), c.within);
    EXPECT_EQ(route.selectedNode, c.within ? 1 : -1);
  }
  // Outside the view nothing is converted and the selections stay.
  ASSERT_TRUE(v.view->PickRoutePoint(point, 5));
  ASSERT_TRUE(v.view->PickManualRouteNode(node, 5));
  EXPECT_FALSE(v.view->PickRoutePoint(POINT{-5, 10}, 1000));
  EXPECT_FALSE(v.view->PickManualRouteNode(POINT{-5, 10}, 1000));
  EXPECT_EQ(v.view->State().selectedRoutePoint, 1);
  EXPECT_EQ(route.selectedNode, 1);
  route.Clear();
  route.nodes.clear();
  EXPECT_FALSE(v.view->PickRoutePoint(point, 1000));
  EXPECT_FALSE(v.view->PickManualRouteNode(node, 1000));
}

}  // namespace
}  // namespace nivalo::paintfix
