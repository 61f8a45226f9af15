// The map view's side of the user's collections: waypoints (load, save, add, rename, delete)
// and the peer markers (the own position's start, fitting all peers into the view).
#include "app/format.h"
#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "mapview/map_view.h"
#include "routing/date_time.h"

namespace nivalo {

int MapView::LoadWaypoints(std::u16string_view path) {
  // 0 covers both a missing waypoint set and a failed load.
  return waypoints != nullptr && waypoints->LoadWpt(path) ? 1 : 0;
}

int MapView::SaveWaypoints(std::u16string_view path, const LockWait& wait) {
  return waypoints != nullptr && waypoints->SaveWpt(path, wait) ? 1 : 0;
}

bool MapView::DeleteSelectedWaypoint() {
  return waypoints != nullptr && waypoints->RemoveCurrentAndRefresh();
}

bool MapView::RenameSelectedWaypoint(const char16_t* name) {
  return waypoints != nullptr && waypoints->RenameCurrentAndRefresh(name);
}

bool MapView::AddWaypoint(PointF degrees, const char16_t* name) {
  if (!waypoints) return false;
  auto point = std::make_unique<GeoPoint>();
  point->longitude = degrees.x;
  point->latitude = degrees.y;
  // Both axes use the same factor, and the cast drops the fraction towards zero: 1.0 degree
  // becomes 186413.
  point->x = static_cast<int32_t>(degrees.x * 186413.52f);
  point->y = static_cast<int32_t>(degrees.y * 186413.52f);
  point->altitude = GeoPoint::kNoAltitude;
  // An unnamed waypoint is called by the number of waypoints before it.
  point->name = name && name[0] ? std::u16string(name)
                                : FormatWide(u"%d", static_cast<int32_t>(waypoints->Count()));
  // Ownership passes to the set here. The count was read before this, so an unnamed waypoint added
  // to an empty set is called "0".
  waypoints->AddItem(std::move(point));
  return true;
}

void MapView::SetStartPosition(PointF degrees, uint32_t tick) {
  if (!peers) return;
  PeerMarker* prime = peers->GetPrime();
  if (!prime) prime = peers->AddMarker(true);
  // Work on a copy of the marker's last fix, so that fields not set below keep their values when
  // ApplyFix receives it.
  GpsFix fix = prime->fix;
  fix.fix = 1;
  DateTime now;
  now.SetFromSystemTime();
  now.StoreToFix(fix);
  // The tracker's filter is restarted only when the own marker is the selected one; otherwise just
  // the marker gets the new position.
  const bool selected = peers->IsPrimeSelected();
  // Degrees outside these ranges select the map centre instead, so a latitude of 95 places the
  // start there. Longitude may run a full turn either way.
  if (degrees.x < -360.0f || degrees.x > 360.0f || degrees.y < -90.0f || degrees.y > 90.0f) {
    const PointF at = viewCamera_.UnitsToDegrees(MapPoint{Cam().centre.x, Cam().centre.y});
    fix.longitude = at.x;
    fix.latitude = at.y;
    // The centre is already in map units, so it goes to the filter without a detour through
    // degrees.
    if (selected) tracker_.ResetFilterTo(Cam().centre);
  } else {
    fix.longitude = degrees.x;
    fix.latitude = degrees.y;
    if (selected) tracker_.ResetFilterToDegrees(degrees);
  }
  Peer::ApplyFix(*prime, fix, Cam().zoomExponent, tick);
}

bool MapView::ShowAllPeers() {
  RectI bounds;
  // Without peers or usable bounds the camera is left as it was.
  if (!peers || !peers->GetBounds(&bounds, true)) return false;
  viewCamera_.ShowBounds(bounds);
  return true;
}

}  // namespace nivalo
