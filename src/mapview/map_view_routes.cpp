// The routes the view follows and shows: the planned route, the track routes, and the figures
// the program reads from the followed one.
#include "mapdata/map_object.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "routing/route.h"
#include "routing/track.h"

namespace nivalo {

// A track index of -1 (none selected) or one beyond the list gives null, so callers must expect
// null from either source. The pointer is borrowed; ownership stays with the lists or the planner.
Route* MapView::RouteOf(RouteSource source) {
  switch (source) {
    case RouteSource::kTrack:
      return selectedTrackRoute >= 0 && size_t(selectedTrackRoute) < trackRoutes.size()
                 ? trackRoutes[size_t(selectedTrackRoute)]
                 : nullptr;
    case RouteSource::kManual: return planner_.GetManualRoute();
    default: return nullptr;
  }
}

Route* MapView::SelectFollowedRoute(RouteSource source) {
  if (source == RouteSource::kKeep) return guidance_.Followed();
  return guidance_.SetFollowed(source, RouteOf(source));
}

// Both lists change only at the end, so a file that fails to load or convert leaves them as they
// were.
bool MapView::AddTrackRoute(std::u16string_view path) {
  Track track;
  if (!track.Load(path)) return false;
  auto polyline = std::make_unique<MapPolyline>();
  if (!track.ToPolyline(Cam().zoomExponent, polyline.get())) return false;
  auto route = std::make_unique<Route>();
  if (mapSet) route->InitCellIndex(mapSet->RouteMapIds());
  route->SetGeometry(std::move(polyline), route->thinningTolerance);
  // Either separator counts: "a\b/c.gpx" is named "c.gpx", and a path without one is used whole.
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
  route->SetName(name.c_str());
  // Has to precede the move below, which empties the pointer; trackRoutes only borrows what
  // ownedTrackRoutes keeps alive.
  trackRoutes.push_back(route.get());
  ownedTrackRoutes.push_back(std::move(route));
  return true;
}

void MapView::ClearTrackRouteSelection() { selectedTrackRoute = -1; }

void MapView::SelectRouteNode(bool forward) {
  if (const ValuePoint* p = planner_.SelectAdjacentNode(forward))
    viewCamera_.CentreOn(MapPoint{p->x, p->y});
}

RoutePlanner::Inputs MapView::RouteInputs() {
  RoutePlanner::Inputs in;
  in.mapSet = mapSet;
  in.peers = peers;
  planner_.TakeCar(tracker_, in);
  // With no route followed yet, the one its chosen source would supply stands in, which may also
  // be null.
  in.reversed = guidance_.Followed() ? guidance_.Followed() : RouteOf(guidance_.FollowedSource());
  return in;
}

}  // namespace nivalo
