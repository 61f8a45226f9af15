// Route progress and the rerouting check for the followed route: the position tracker's, on the
// route the view follows.
#include "mapview/map_view.h"
#include "routing/guidance_state.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

const GuidanceState* MapView::CheckReroute(float* speed) {
  return tracker_.CheckReroute(speed, Tracking());
}

std::u16string MapView::NextStreetName() const {
  const std::u16string* street = followedRoute ? followedRoute->NextStreetName() : nullptr;
  return street ? *street : std::u16string();
}

bool MapView::UpdateRouteProgress() { return tracker_.UpdateRouteProgress(followedRoute); }

bool MapView::FollowReadyRoute(RouteSource source) {
  const bool guided = SelectFollowedRoute(source) && UpdateRouteProgress();
  SetRouteReady(guided ? 1 : 0);
  return guided;
}

bool MapView::IsPositionAtRouteStart() const {
  return tracker_.IsPositionAtRouteStart(followedRoute);
}

const Route* MapView::ShowRouteFromItsStart() {
  return tracker_.ShowRouteFromItsStart(followedRoute);
}

}  // namespace nivalo
