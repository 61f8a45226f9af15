// The routes the view follows and shows: the manual route, the track routes, and the figures the
// program reads from the followed one.
#include "mapdata/map_object.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "routing/route.h"
#include "routing/track.h"

namespace nivalo {

Route* MapView::SelectFollowedRoute(RouteSource source) {
  if (source == RouteSource::kKeep) return followedRoute;
  followedRouteSource = source;
  if (source == RouteSource::kTrack) {
    followedRoute = selectedTrackRoute >= 0 && size_t(selectedTrackRoute) < trackRoutes.size()
                        ? trackRoutes[size_t(selectedTrackRoute)]
                        : nullptr;
  } else if (source == RouteSource::kManual) {
    followedRoute = manualRoute;
  } else {
    followedRoute = nullptr;
  }
  return followedRoute;
}

uint8_t MapView::GetRouteState() {
  if (!followedRoute) return 1;
  RouteReadScope read(routeHandOver);
  return read ? followedRoute->arrived : 0;  // nothing to report while the route is changed
}

const uint32_t* MapView::GetFinishDistanceField() const {
  // A deleted (emptied) route keeps its last figures; it has no finish to be distant from.
  return manualRoute && manualRoute->points.count() >= 2 ? &manualRoute->remainingLength
                                                         : nullptr;
}

void MapView::ClearManualRoute() {
  if (manualRoute) manualRoute->Clear();
}

bool MapView::SaveRouteFile(std::u16string_view path) {
  return manualRoute && manualRoute->Save(path);
}

bool MapView::AddTrackRoute(std::u16string_view path) {
  Track track;
  if (!track.Load(path)) return false;
  auto polyline = std::make_unique<MapPolyline>();
  if (!track.ToPolyline(Cam().zoomExponent, polyline.get())) return false;
  auto route = std::make_unique<Route>();
  if (mapSet) route->InitCellIndex(mapSet->RouteMapIds());
  route->SetGeometry(std::move(polyline), route->thinningTolerance);
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
  route->SetName(name.c_str());
  trackRoutes.push_back(route.get());
  ownedTrackRoutes.push_back(std::move(route));
  return true;
}

void MapView::ClearTrackRouteSelection() { selectedTrackRoute = -1; }

void MapView::SelectRouteNode(bool forward) {
  if (!manualRoute || manualRoute->nodes.empty()) return;
  const int32_t count = int32_t(manualRoute->nodes.size());
  int32_t index = manualRoute->selectedNode;
  if (index < 0 || index >= count) {
    index = 0;
  } else if (forward) {
    index = index + 1 == count ? 0 : index + 1;
  } else {
    index = index == 0 ? count - 1 : index - 1;
  }
  manualRoute->SelectNode(uint32_t(index));
  const ValuePoint& p = manualRoute->nodes[size_t(index)].position;
  viewCamera_.CentreOn(MapPoint{p.x, p.y});
}

int MapView::UpdateRouteInfo() {
  if (!followedRoute || !positionFilter.IsInitialised()) return 0;
  RouteReadScope read(routeHandOver);
  if (!read) return 0;  // the route worker is changing the route
  const Vector3i& p = positionFilter.Current();
  const Vector3i& v = positionFilter.Velocity();
  MapPoint direction{v.x, v.y};
  int32_t speed = int32_t(lastFix.speed);
  float bearing = 0;
  return followedRoute->LocatePosition({p.x, p.y}, &direction, &speed, &bearing) ? 1 : 0;
}

}  // namespace nivalo
