// Waypoints and speed cameras over the map. Their collections are wired into the view with
// their own classes; until then the view holds no collection and these layers draw nothing.
#include "mapview/map_view.h"

namespace nivalo {

void MapView::DrawWaypoints() {}

void MapView::DrawSpeedCameras() {}

}  // namespace nivalo
