// Route progress and the rerouting check for the followed route: the position tracker's, on the
// route the view follows.
#include "mapview/map_view.h"
#include "routing/guidance_state.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

std::optional<GuidanceState> MapView::CheckReroute(float* speed) {
  return tracker_.CheckReroute(speed, Tracking());
}

std::optional<GuidanceState> MapView::RouteFigures() const {
  return tracker_.RouteFigures(followedRoute);
}

bool MapView::UpdateRouteProgress() { return tracker_.UpdateRouteProgress(followedRoute); }

bool MapView::FollowReadyRoute(RouteSource source) {
  const Route* route = SelectFollowedRoute(source);
  const bool guided = route && (tracker_.IsGuidedOn(route) || UpdateRouteProgress());
  SetRouteReady(guided ? 1 : 0);
  return guided;
}

bool MapView::HasReachedRoute() const { return tracker_.HasReachedRoute(followedRoute); }

std::optional<GuidanceState> MapView::ShowRouteFromItsStart() {
  return tracker_.ShowRouteFromItsStart(followedRoute);
}

}  // namespace nivalo
