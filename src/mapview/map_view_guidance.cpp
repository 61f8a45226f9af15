// Route progress and the rerouting check for the followed route, from the filtered position.
#include "mapview/map_view.h"
#include "routing/guidance_state.h"
#include "routing/manual_route.h"
#include "routing/route.h"
#include "routing/route_geometry.h"

namespace nivalo {

const GuidanceState* MapView::CheckReroute(float* speed) {
  // Asked for afresh at every check: a position back on the route asks for no reroute.
  rerouteRequested = 0;
  if (!followedRoute || !positionFilter.IsInitialised()) return nullptr;
  RouteReadScope read(routeHandOver);
  if (!read) return nullptr;  // the route worker is changing the route
  const Vector3i& p = positionFilter.Current();
  const Vector3i& v = positionFilter.Velocity();
  const int32_t s = speed ? int32_t(*speed) : int32_t(lastFix.speed);
  const GuidanceState* g = followedRoute->MatchAndCheckReroute({p.x, p.y}, {v.x, v.y}, &s);
  // Only the planned route can be planned again; a followed track stays as it is.
  if (g && g->rerouteRequested && followedRoute == manualRoute) {
    followedRoute->SetReroutePhrase();
    rerouteRequested = 1;
  }
  return g;
}

std::u16string MapView::NextStreetName() const {
  const std::u16string* street = followedRoute ? followedRoute->NextStreetName() : nullptr;
  return street ? *street : std::u16string();
}

bool MapView::UpdateRouteProgress() {
  // Guidance starts here: the route locates the position and finds its next manoeuvres. Called
  // when route work has handed the route over (or none runs), so the route is read freely.
  if (!followedRoute || !positionFilter.IsInitialised()) return false;
  const Vector3i& p = positionFilter.Current();
  const Vector3i& v = positionFilter.Velocity();
  return followedRoute->UpdateProgress({p.x, p.y}, {v.x, v.y}, nullptr, nullptr, nullptr);
}

bool MapView::FollowReadyRoute(RouteSource source) {
  const bool guided = SelectFollowedRoute(source) && UpdateRouteProgress();
  SetRouteReady(guided ? 1 : 0);
  return guided;
}

bool MapView::IsPositionAtRouteStart() const {
  if (!followedRoute || !positionFilter.IsInitialised() || followedRoute->points.count() < 2)
    return false;
  const Vector3i& p = positionFilter.Current();
  const MapPoint start = followedRoute->points[0].Xy();
  const double metres = CentralAngleAt({p.x, p.y}, start, followedRoute->level) * kEarthRadius;
  return metres < double(followedRoute->onRouteTolerance);
}

const Route* MapView::ShowRouteFromItsStart() {
  // Matched where the position is, a start put behind it would count as driven: the route is
  // shown whole, its figures from that start, until the position reaches it.
  if (!followedRoute || !positionFilter.IsInitialised() || IsPositionAtRouteStart()) return nullptr;
  return followedRoute->StartGuidance(nullptr, nullptr, nullptr) ? followedRoute : nullptr;
}

}  // namespace nivalo
