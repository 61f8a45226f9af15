// What lies under the stylus: the map objects, the nearest track route, waypoint and peer at a
// tapped point gathered into the hit list, and the manual route's point or node under a tap.
// The application picks only while no route work runs, so the manual route is not changing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mapdata/nearest_road.h"
#include "mapdata/peer_marker.h"
#include "mapdata/spherical_geometry.h"
#include "mapdata/waypoint_set.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

namespace {

constexpr char16_t kWaypointText[] = u"Путевая точка";
constexpr char16_t kPeerText[] = u"GPS приёмник";

bool Contains(const RectI& b, int32_t x, int32_t y) {
  return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
}

// The nearest item of the set inside the bounds into the slot; the item, or null when none
// lies inside. `index` gets the item's place in the set.
const GeoPoint* NearestItem(const GeoObjectSet& set, const MapPoint& p, const RectI& bounds,
                            MapObjectInfo& slot, size_t* index) {
  const GeoPoint* found = nullptr;
  const GeoReference tap = GeoReference::FromPoint(p);
  for (size_t i = 0; i < set.Count(); ++i) {
    const GeoPoint* item = set.Item(i);
    if (!item || !Contains(bounds, item->x, item->y)) continue;
    const float d = static_cast<float>(CentralAngle(tap, MapPoint{item->x, item->y}));
    if (slot.distance >= 0.0f && !(d < slot.distance)) continue;
    slot.object = item;
    slot.distance = d;
    slot.point = ValuePoint{item->x, item->y, 0};
    found = item;
    *index = i;
  }
  return found;
}

// Slots holding an object first, among them those within the radius, then the nearer. The
// spare slot counts as empty whatever the caller keeps in it.
bool OrdersBefore(const ObjectHitList& hits, const MapObjectInfo* a, const MapObjectInfo* b) {
  const bool hasA = a->object && a != &hits.spare, hasB = b->object && b != &hits.spare;
  if (!hasA) return false;
  if (!hasB) return true;
  if (a->flag != b->flag) return a->flag != 0;
  return a->distance < b->distance;
}

}  // namespace

bool MapView::FindObjectsAt(const POINT& screen, int32_t searchDistance, ObjectHitList* hits,
                            int32_t pickRadius) {
  if (!hits) return false;
  // Nothing of an earlier search stays, even when this one cannot run.
  for (size_t i = 0; i < ObjectHitList::kSlotCount; ++i)
    if (i != ObjectHitList::kSpareSlot) hits->Slot(i).Reset();
  hits->best = nullptr;
  // Ties go to the fixed order, not to the order the previous tap sorted.
  hits->ResetOrder();
  if (currentSquareSize == 0) return false;

  MapPoint p;
  if (!TapWorldPoint(screen, &p)) return false;

  // The maps' search takes the caller's value as the kinds of object to look for.
  for (MapFile* map : drawnMaps)
    if (map) map->FindObjectsAt(p, hits, static_cast<uint32_t>(searchDistance));

  if (waypoints) waypoints->ClearCurrent();
  PickWaypoint(p, Cam().areaBounds, hits);
  PickPeer(p, Cam().areaBounds, hits);
  selectedTrackRoute = -1;
  PickTrackRoute(p, Cam().areaBounds, hits);

  const int64_t r2 = int64_t(pickRadius) * pickRadius;
  int64_t bestD2 = 0;
  int64_t peerD2 = -1;
  for (MapObjectInfo* slot : hits->order) {
    if (!slot || !slot->object || slot == &hits->spare) continue;
    POINT s;
    const Vector3i at{slot->point.x, slot->point.y, static_cast<int32_t>(slot->point.value)};
    if (!viewCamera_.WorldToScreen3(at, &s)) continue;
    const int64_t dx = int64_t(s.x) - screen.x, dy = int64_t(s.y) - screen.y;
    const int64_t d2 = dx * dx + dy * dy;
    slot->flag = d2 <= r2 ? 1 : 0;
    slot->distance = static_cast<float>(d2);
    if (slot == &hits->peer) peerD2 = d2;
    if (!hits->best || d2 < bestD2) {
      hits->best = slot;
      bestD2 = d2;
    }
  }
  if (hits->best) {
    std::stable_sort(hits->order.begin(), hits->order.end(),
                     [hits](const MapObjectInfo* a, const MapObjectInfo* b) {
                       return OrdersBefore(*hits, a, b);
                     });
    // A peer close to the tap wins over a nearer map object: the pointer is drawn over it.
    MapObjectInfo* peer = &hits->peer;
    if (peer->object && peer->flag && peer != hits->best && peerD2 >= 0 &&
        (static_cast<float>(peerD2) < 20.0f || peerD2 < r2 / 2))
      hits->best = peer;
    const uint8_t kind = hits->KindOf(hits->best);
    if (kind == ObjectHitList::kKindTrackRoute) {
      const uint32_t i = hits->best->id;
      selectedTrackRoute = i < trackRoutes.size() ? static_cast<int32_t>(i) : -1;
    } else if (kind == ObjectHitList::kKindWaypoint && waypoints) {
      waypoints->SelectIndex(static_cast<int32_t>(hits->best->id));
    }
  }
  for (size_t i = 0; i < ObjectHitList::kSlotCount; ++i) {
    if (i == ObjectHitList::kTrackRouteSlot || i == ObjectHitList::kSpareSlot) continue;
    if (hits->Slot(i).object) return true;
  }
  return false;
}

bool MapView::PickWaypoint(const MapPoint& p, const RectI& bounds, ObjectHitList* hits) {
  if (!waypoints || !hits) return false;
  MapObjectInfo& slot = hits->waypoint;
  size_t index = 0;
  const GeoPoint* item = NearestItem(*waypoints, p, bounds, slot, &index);
  if (!item) return false;
  slot.id = static_cast<uint32_t>(index);
  slot.Set(item->name.c_str(), kWaypointText, nullptr);
  return true;
}

bool MapView::PickPeer(const MapPoint& p, const RectI& bounds, ObjectHitList* hits) {
  if (!peers || !hits) return false;
  MapObjectInfo& slot = hits->peer;
  size_t index = 0;
  const GeoPoint* item = NearestItem(*peers, p, bounds, slot, &index);
  if (!item) return false;
  slot.id = static_cast<const PeerMarker*>(item)->id == 0 ? 1u : 0u;
  slot.Set(item->name.c_str(), kPeerText, nullptr);
  return true;
}

bool MapView::PickTrackRoute(const MapPoint& p, const RectI& bounds, ObjectHitList* hits) {
  if (!hits) return false;
  MapObjectInfo& slot = hits->trackRoute;
  const DistanceScale scale{static_cast<int32_t>(Cam().cosLatitude * 1024.0f), 10};
  std::vector<MapPoint> line;
  Route* found = nullptr;
  int64_t bestD2 = -1;
  for (size_t i = 0; i < trackRoutes.size(); ++i) {
    Route* route = trackRoutes[i];
    if (!route || route->points.count() == 0 || !RectIntersect(route->bounds, bounds, nullptr))
      continue;
    line.resize(route->points.count());
    for (uint32_t k = 0; k < route->points.count(); ++k) line[k] = route->points[k].Xy();
    PolylineFoot foot;
    const int32_t d2 =
        PointToPolylineSquaredDistance(line.data(), line.size(), nullptr, p, scale, nullptr, &foot);
    if (found && d2 >= bestD2) continue;
    found = route;
    bestD2 = d2;
    slot.object = route;
    slot.id = static_cast<uint32_t>(i);
    slot.point = ValuePoint{foot.point.x, foot.point.y, 0};
  }
  if (!found) return false;
  slot.distance = std::sqrt(static_cast<float>(bestD2)) * Cam().metresPerUnitY;
  slot.Set(found->name ? found->name->c_str() : nullptr, nullptr, nullptr);
  tracker_.ForgetRouteFigures(found);
  return true;
}

bool MapView::TapWorldPoint(const POINT& screen, MapPoint* out) {
  Vector3i world;
  bool above = false;
  if (!viewCamera_.ScreenToWorld(screen, &world, &above) || above) return false;
  *out = MapPoint{world.x, world.y};
  return true;
}

bool MapView::WithinTapRadius(const POINT& screen, const MapPoint& at, int32_t radius) {
  POINT s;
  if (!viewCamera_.WorldToScreen(at, &s)) return false;
  const int64_t dx = int64_t(s.x) - screen.x, dy = int64_t(s.y) - screen.y;
  return dx * dx + dy * dy <= int64_t(radius) * radius;
}

bool MapView::PickRoutePoint(const POINT& screen, int32_t radius) {
  const ManualRoute* manualRoute = PlannedRoute();
  MapPoint tap;
  if (!manualRoute || !TapWorldPoint(screen, &tap)) return false;
  uint32_t index = 0;
  MapPoint at;
  if (manualRoute->FindNearestPoint(tap, &index, &at) && WithinTapRadius(screen, at, radius)) {
    if (index < manualRoute->points.count()) selectedRoutePoint = static_cast<int32_t>(index);
    return true;
  }
  selectedRoutePoint = -1;
  return false;
}

bool MapView::PickManualRouteNode(const POINT& screen, int32_t radius) {
  const ManualRoute* manualRoute = PlannedRoute();
  MapPoint tap;
  if (!manualRoute || !TapWorldPoint(screen, &tap)) return false;
  uint32_t index = 0;
  ValuePoint at;
  if (manualRoute->FindNearestNode(tap, &index, &at) &&
      WithinTapRadius(screen, MapPoint{at.x, at.y}, radius)) {
    planner_.SelectNode(index);
    return true;
  }
  planner_.ClearNodeSelection();
  return false;
}

}  // namespace nivalo
