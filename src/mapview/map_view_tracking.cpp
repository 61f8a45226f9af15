// What a fix does to the view: the position tracker takes it, the view turns with the heading
// and takes the speed view; the route demonstration and the peer cursor drive both.
#include <cmath>

#include "mapdata/peer_marker.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

TrackingView MapView::Tracking() {
  TrackingView v;
  v.metresPerUnitX = Cam().metresPerUnitX;
  v.metresPerUnitY = Cam().metresPerUnitY;
  v.cosLatitude = Cam().cosLatitude;
  v.zoomExponent = Cam().zoomExponent;
  v.turnsAlongRoute = Cam().orientationMode == OrientationMode::kRoute;
  v.followedRoute = guidance_.Followed();
  v.plannedRoute = planner_.GetManualRoute();
  v.handOver = &planner_.HandOver();
  v.mapSet = mapSet;
  return v;
}

void MapView::ApplySpeedRow(float speedKmh) {
  const SpeedViewRow* row = speedTable.Lookup(int32_t(speedKmh));
  if (row && row->scale > 0 && Cam().followMode == FollowMode::kFollow &&
      (Cam().orientationMode == OrientationMode::kMovement ||
       Cam().orientationMode == OrientationMode::kRoute))
    viewCamera_.ApplySpeedView(1.0f / row->scale, 90.0f - row->angle);
}

void MapView::FollowFix(float speedKmh) {
  // The pointer, the map turned along the way and GetHeading follow the heading.
  viewCamera_.TurnTo(tracker_.Heading());
  // The animation starts from the scale and the tilt the fix found.
  viewCamera_.MarkAnimationStart();
  ApplySpeedRow(speedKmh);
}

void MapView::OnGpsFix(const GpsFix& fix, uint32_t interval) {
  if (tracker_.OnGpsFix(fix, interval, Tracking())) FollowFix(fix.speed);
}

std::u16string MapView::CurrentStreetName() { return tracker_.CurrentStreetName(Tracking()); }

uint32_t MapView::ApplySimulatedFix(const GpsFix& fix, const Vector3i& exact) {
  const uint32_t ms = tracker_.ApplySimulatedFix(fix, exact, Tracking());
  FollowFix(fix.speed);
  return ms;
}

std::unique_ptr<RouteDemo> MapView::StartOnRoute(int32_t mode, int32_t placement) {
  (void)mode;  // the route keeps no mode of its own here
  Route* followed = guidance_.Followed();
  if (!followed) followed = SelectFollowedRoute(guidance_.FollowedSource());
  if (!followed) return nullptr;
  RouteReadScope read(planner_.HandOver());
  if (!read) return nullptr;  // the route worker is changing the route
  const Route& route = *followed;

  const Vector3i viewPoint =
      highlight.IsShown() ? Vector3i{highlight.mapPoint.x, highlight.mapPoint.y, 0}
                          : Cam().centre;
  Vector3i at;
  float speed = 0;
  std::unique_ptr<RouteDemo> demo = tracker_.PlaceOnRoute(route, placement, viewPoint, &speed, &at);
  if (!demo) return nullptr;
  viewCamera_.StopAnimation();
  GpsFix fix{};
  fix.speed = speed;
  fix.course = 90.0f - tracker_.Heading();
  ApplySimulatedFix(fix, at);
  return demo;
}

uint32_t MapView::TakeFix(const PositionFix& f) {
  if (!f.exact) {
    OnGpsFix(f.fix, f.interval);
    return 0;
  }
  if (f.drivesAnew) {
    tracker_.BeginRouteDemo(f.fix.course);
    viewCamera_.FinishPositionAnimation();
  }
  const uint32_t ms = ApplySimulatedFix(f.fix, f.at);
  tracker_.EndRouteDemoStep(f.street);
  return ms;
}

// The cursor moved: the view shows the current marker's last fix as a fresh start.
bool MapView::FollowCurrentPeer() {
  viewCamera_.StopAnimation();
  tracker_.ResetFilter();
  const auto* marker = static_cast<const PeerMarker*>(peers->CurrentItem());
  if (!marker) return false;
  const GpsFix fix = marker->fix;
  OnGpsFix(fix, 0);
  return true;
}

bool MapView::SelectAdjacentPeer(bool next) {
  if (!peers || !peers->SelectAdjacent(next)) return false;
  return FollowCurrentPeer();
}

bool MapView::ShowPrimePeer() {
  if (!peers || !peers->SelectPrime()) return false;
  return FollowCurrentPeer();
}

}  // namespace nivalo
