// The map view's side of the user's collections: following peers (the prime one and the others
// in turn), the own start position, fitting all peers, and waypoints added on the map.
#include <gtest/gtest.h>

#include <cmath>

#include "mapdata/map_units.h"
#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "mapview/map_view.h"
#include "support/gps_fix.h"

namespace nivalo {
namespace {

using testing_support::FixAt;

// Checks how a map view works on peer and waypoint sets that it is lent and does not create. Each
// test starts with both sets empty and their addresses already handed to the view, so a marker the
// test adds directly is seen by the view, and one the view adds can be read back from the set.
// Positions are compared after conversion to map units, or through the projection to screen
// points. Code that reads screen positions needs the projection updated first, after any camera
// change.
struct ViewCollections : ::testing::Test {
  MapView view{nullptr, nullptr, "", u""};
  PeerMarkerSet peers;
  WaypointSet waypoints;

  ViewCollections() {
    view.LendPeers(&peers);
    view.LendWaypoints(&waypoints);
  }
  // The view shows the fix's position: within a unit or two of the point.
  void ExpectShown(float longitude, float latitude) {
    // The 26 matches the one passed to ApplyFix in the tests, so both positions are on the same
    // scale.
    const MapPoint p = DegreesToMapUnits(longitude, latitude, 26);
    EXPECT_LE(std::abs(view.Tracker().FilteredPosition().x - p.x), 2);
    EXPECT_LE(std::abs(view.Tracker().FilteredPosition().y - p.y), 2);
  }
};

TEST_F(ViewCollections, PeersAreFollowedInTurnAndThePrimeOneOnRequest) {
  // With no markers, both calls must report failure and not select anything.
  EXPECT_FALSE(view.ShowPrimePeer());
  EXPECT_FALSE(view.SelectAdjacentPeer(true));

  PeerMarker* own = peers.AddMarker(true);
  Peer::ApplyFix(*own, FixAt(30.5f, 60.25f), 26, 0);
  PeerMarker* other = peers.AddMarker(false);
  Peer::ApplyFix(*other, FixAt(31.0f, 60.75f), 26, 0);

  ASSERT_TRUE(view.ShowPrimePeer());
  ExpectShown(30.5f, 60.25f);
  EXPECT_FALSE(view.ShowPrimePeer());  // already followed: the cursor does not move

  ASSERT_TRUE(view.SelectAdjacentPeer(true));
  EXPECT_EQ(peers.CurrentItem(), other);
  ExpectShown(31.0f, 60.75f);
  // With two peers, one step forward from the second lands on the first again; the step back below
  // wraps the other way.
  ASSERT_TRUE(view.SelectAdjacentPeer(true));  // wraps around
  EXPECT_TRUE(peers.IsPrimeSelected());
  ExpectShown(30.5f, 60.25f);
  ASSERT_TRUE(view.SelectAdjacentPeer(false));
  EXPECT_EQ(peers.CurrentItem(), other);
  ExpectShown(31.0f, 60.75f);
  // Changing the followed peer places the view at once, with no animation left running.
  EXPECT_EQ(view.Camera().IsAnimating(), 0u);
}

TEST_F(ViewCollections, TheStartPositionMakesThePrimePeerAndTheOwnPosition) {
  float lon = 0, lat = 0;
  view.GetOwnPosition(&lon, &lat);
  EXPECT_EQ(lon, 30.0f);
  EXPECT_EQ(lat, 60.0f);

  // The set is still empty here, so the call itself has to create the prime marker; its second
  // argument ends up as the fix tick.
  view.SetStartPosition(PointF{37.5f, 55.75f}, 100);
  PeerMarker* prime = peers.GetPrime();
  ASSERT_NE(prime, nullptr);
  EXPECT_EQ(prime->fix.fix, 1);
  EXPECT_GE(prime->fix.year, 2000);
  EXPECT_EQ(prime->fixTick, 100u);
  EXPECT_EQ(prime->x, DegreesToMapUnits(37.5f, 55.75f, 26).x);
  view.GetOwnPosition(&lon, &lat);
  EXPECT_EQ(lon, 37.5f);
  EXPECT_EQ(lat, 55.75f);

  // Selected, the prime peer restarts the filter; a point out of range takes the view centre.
  ASSERT_TRUE(peers.SelectPrime());
  // This centre is the fallback expected next, because longitude 400 is out of range.
  ASSERT_TRUE(view.Camera().SetCentreDegrees(20.0f, 50.0f));
  view.SetStartPosition(PointF{400.0f, 10.0f}, 200);
  // The second call reuses the existing prime marker, so the pointer taken earlier still shows the
  // new values.
  EXPECT_EQ(peers.Count(), 1u);
  EXPECT_NEAR(prime->fix.longitude, 20.0f, 1e-4);
  EXPECT_NEAR(prime->fix.latitude, 50.0f, 1e-4);
  EXPECT_EQ(view.Tracker().Filter().Current().x, view.Camera().Centre().x);
  // The filter must sit exactly on the new point, with no smoothing from the earlier one at 20,
  // 50.
  view.SetStartPosition(PointF{21.0f, 51.0f}, 300);
  EXPECT_EQ(view.Tracker().Filter().Current().x, DegreesToMapUnits(21.0f, 51.0f, 26).x);
}

TEST_F(ViewCollections, ShowAllPeersFitsTheirBoxWithoutTurnOrTilt) {
  EXPECT_FALSE(view.ShowAllPeers());
  PeerMarker* a = peers.AddMarker(false);
  PeerMarker* b = peers.AddMarker(false);
  Peer::ApplyFix(*a, FixAt(30.0f, 60.0f), 26, 0);
  Peer::ApplyFix(*b, FixAt(30.2f, 60.1f), 26, 0);
  // A tilted view turned to the north-east.
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetTiltAngle(30);
  view.Camera().SetRotationAngle(45);
  view.Camera().UpdateProjection();
  // Confirms that the tilt and turn took effect; otherwise the zero checks after fitting could
  // pass without proving anything.
  ASSERT_EQ(view.Camera().TiltAngle(), 30.0f);
  ASSERT_EQ(view.Camera().RotationAngle(), 45.0f);
  ASSERT_TRUE(view.ShowAllPeers());
  EXPECT_EQ(view.Camera().TiltAngle(), 0.0f);
  EXPECT_EQ(view.Camera().RotationAngle(), 0.0f);
  // Fitting moves the camera, so the projection is brought up to date before markers are converted
  // to screen points.
  view.Camera().UpdateProjection();
  for (const PeerMarker* m : {a, b}) {
    POINT s{};
    ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{m->x, m->y}, &s));
    EXPECT_GE(s.x, view.Camera().ViewRect().left);
    EXPECT_LE(s.x, view.Camera().ViewRect().right);
    EXPECT_GE(s.y, view.Camera().ViewRect().top);
    EXPECT_LE(s.y, view.Camera().ViewRect().bottom);
  }
}

TEST_F(ViewCollections, WaypointsAddedOnTheMapAreNumberedWhenUnnamed) {
  ASSERT_TRUE(view.AddWaypoint(PointF{37.618423f, 55.751244f}, u"Кремль"));
  // A null name and an empty one both count as unnamed.
  ASSERT_TRUE(view.AddWaypoint(PointF{30.0f, 60.0f}, nullptr));
  ASSERT_TRUE(view.AddWaypoint(PointF{31.0f, 61.0f}, u""));
  ASSERT_EQ(waypoints.Count(), 3u);
  const GeoPoint& first = *waypoints.Item(0);
  EXPECT_EQ(first.name, u"Кремль");
  // Repeats the single-precision product and the truncation: near 7.01 million a float moves in
  // steps of 0.5, so double arithmetic could give a different unit.
  EXPECT_EQ(first.x, int32_t(37.618423f * 186413.52f));
  EXPECT_EQ(first.y, int32_t(55.751244f * 186413.52f));
  EXPECT_EQ(first.altitude, -777.0f);
  EXPECT_EQ(first.symbol, 0);
  // Numbers here are 1 and 2, not 2 and 3, although a named waypoint comes first.
  EXPECT_EQ(waypoints.Item(1)->name, u"1");
  EXPECT_EQ(waypoints.Item(2)->name, u"2");
  EXPECT_EQ(waypoints.Pager().PageCount(), 1);  // the list screen was refreshed
  // A view without a waypoint set refuses the addition and returns false.
  view.LendWaypoints(nullptr);
  EXPECT_FALSE(view.AddWaypoint(PointF{1, 2}, u"x"));
}

TEST_F(ViewCollections, PeerIconsAreTrackedOnScreen) {
  view.Camera().SetScale(1.0f);
  PeerMarker* a = peers.AddMarker(false);
  view.Camera().UpdateProjection();
  // 1 << 22 is 4194304 units east of the centre, far outside the view at scale 1. The coordinates
  // are set directly, without a fix.
  a->x = view.Camera().Centre().x + (1 << 22);
  a->y = view.Camera().Centre().y;
  view.TrackPeerIcons();
  EXPECT_EQ(view.ArePeersVisible(), false);
  a->x = view.Camera().Centre().x;
  // Moving a marker does not update its visibility by itself; this second pass notices that the
  // icon has come on screen, hence the change reported below.
  view.TrackPeerIcons();
  EXPECT_TRUE(view.ArePeersVisible());
  EXPECT_TRUE(view.ArePeerIconsChanged());
  EXPECT_TRUE(a->flags & PeerMarker::kShown);
}

}  // namespace
}  // namespace nivalo
