// Guidance along the followed route: the position tracker's guide, on the route the view
// follows.
#include "mapview/map_view.h"
#include "routing/guidance_state.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

GuideStep MapView::Guide(const GuideFrame& frame, const float* speed) {
  return tracker_.Guide(Tracking(), frame, speed);
}

std::optional<GuidanceState> MapView::RouteFigures() const {
  return tracker_.RouteFigures(followedRoute);
}

bool MapView::FollowReadyRoute(RouteSource source) {
  return tracker_.FollowRoute(SelectFollowedRoute(source));
}

bool MapView::IsPositionAtRouteStart() const {
  return tracker_.IsPositionAtRouteStart(followedRoute);
}

std::optional<GuidanceState> MapView::ShowRouteFromItsStart() {
  return tracker_.ShowRouteFromItsStart(followedRoute);
}

}  // namespace nivalo
