// The map view's commands on the user's waypoint collection.
#include "mapdata/waypoint_set.h"
#include "mapview/map_view.h"

namespace nivalo {

int MapView::LoadWaypoints(std::u16string_view path) {
  return waypoints != nullptr && waypoints->LoadWpt(path) ? 1 : 0;
}

int MapView::SaveWaypoints(std::u16string_view path) {
  return waypoints != nullptr && waypoints->SaveWpt(path) ? 1 : 0;
}

bool MapView::DeleteSelectedWaypoint() {
  return waypoints != nullptr && waypoints->RemoveCurrentAndRefresh();
}

bool MapView::RenameSelectedWaypoint(const char16_t* name) {
  return waypoints != nullptr && waypoints->RenameCurrentAndRefresh(name);
}

}  // namespace nivalo
