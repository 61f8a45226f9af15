// Position tracking: each fix through the filter, matched to the route or stuck to a road.
#include <algorithm>
#include <climits>
#include <cmath>

#include "draw/trig.h"
#include "mapdata/map_units.h"
#include "mapdata/peer_marker.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {
namespace {

constexpr double kUnitsPerMetreAtZoom0 = 2.4985079e-8;  // 1 / (2 pi kEarthRadius)

// Below this speed any road direction will do; above it the road must run near the movement.
float ScoreThreshold(float speedKmh) {
  if (speedKmh < 20) return 0.0f;
  if (speedKmh < 40) return 0.07f;
  if (speedKmh < 60) return 0.5f;
  return 0.75f;
}

}  // namespace

// The scale and tilt of the speed view while following with the view turned along the way.
void MapView::ApplySpeedRow(float speedKmh) {
  const SpeedViewRow* row = speedTable.Lookup(int32_t(speedKmh));
  if (row && row->scale > 0 && Cam().followMode == FollowMode::kFollow &&
      (Cam().orientationMode == OrientationMode::kMovement ||
       Cam().orientationMode == OrientationMode::kRoute))
    viewCamera_.ApplySpeedView(1.0f / row->scale, 90.0f - row->angle);
}

void MapView::OnGpsFix(const GpsFix& fix, uint32_t interval) {
  animate = 0;
  if (fix.fix == 0) {
    positionFilter.OnNoFix();
    busy = 1;
    return;
  }
  lastFix = fix;
  busy = 0;
  snappedPoint.z = 0;
  nearestRoad.streetName.clear();
  // Twice the distance driven in the interval, squared.
  const double reach = double(interval) * fix.speed * 2.0 / 3600.0;
  matchRadiusSquared = float(reach * reach);
  if (firstFixState == 0) firstFixState = 1;
  previousHeading = heading;
  animate = positionFilter.Step({fix.longitude, fix.latitude, -500.0f}, fix.speed, heading,
                                 Cam().metresPerUnitX, Cam().metresPerUnitY, interval);
  const Vector3i p0 = positionFilter.Current();

  bool matched = false;
  if (followedRoute) {
    // While the route worker changes the route the fix is taken as if there were none.
    RouteReadScope read(routeHandOver);
    if (read && followedRoute->MatchPosition({p0.x, p0.y}, Cam().cosLatitude, nearestRoad) &&
        !nearestRoad.found.empty()) {
      const RoadCandidate& c = nearestRoad.found[0];
      routeHeading = VectorAngleNear(heading, c.sx, c.sy);
      matched = true;
    }
  }
  if (stickToRoute && matched) {
    const RoadCandidate& c = nearestRoad.found[0];
    snappedPoint = {c.nearest.x, c.nearest.y, 0};
    roadDirection = {c.sx, c.sy};
    heading = positionFilter.StickPosition(snappedPoint, c.sx, c.sy, fix.speed, previousHeading,
                                           Cam().metresPerUnitX, Cam().metresPerUnitY);
  } else if (stickRadius > 0) {
    float given = previousHeading;
    if (!FindNearestRoad(p0, positionFilter.Velocity(), nearestRoad, float(stickRadius), fix.speed,
                         nullptr, nullptr)) {
      snappedPoint = {p0.x, p0.y, 0};
      roadDirection = {0, 0};
      given = heading;
    }
    heading =
        positionFilter.StickPosition(snappedPoint, roadDirection.x, roadDirection.y, fix.speed,
                                     given, Cam().metresPerUnitX, Cam().metresPerUnitY);
  }
  TakeFilteredPosition();

  if (!followedRoute) routeHeading = heading;
  // The animation starts from the scale and the tilt the fix found.
  viewCamera_.MarkAnimationStart();
  if (Cam().orientationMode == OrientationMode::kRoute) heading = routeHeading;
  // The pointer, the map turned along the way and GetHeading follow the heading.
  viewCamera_.TurnTo(heading);
  ApplySpeedRow(fix.speed);
}

void MapView::TakeFilteredPosition() {
  // The position animates from the last filtered point to the new one over the fix interval,
  // so the pointer arrives where the next fix starts.
  filteredPosition = positionFilter.Current();
  fixPosition = positionFilter.Previous();
}

bool MapView::FindNearestRoad(const Vector3i& p, const Vector3i& v, NearestRoadQuery& query,
                              float radiusMetres, float speedKmh,
                              const std::vector<MapFile*>* maps, const float* factor) {
  query.Clear();
  const float f = factor ? *factor : Cam().cosLatitude;
  const double unitsPerMetre = std::ldexp(kUnitsPerMetreAtZoom0, Cam().zoomExponent);
  const int32_t ru = TruncToInt(unitsPerMetre * radiusMetres);
  const int32_t xScale = TruncToInt(f * 1024.0);
  const MapPoint radius{TruncToInt(ru / double(f)), ru};
  const int64_t mx = (int64_t(v.x) * xScale) >> 10, my = v.y;

  std::vector<MapFile*> own;
  if (!maps) {
    if (mapSet && !mapSet->Layers().empty())
      for (const auto& m : mapSet->Layers().front()->maps) own.push_back(m.get());
    maps = &own;
  }
  RoadCandidateList candidates;
  bool found = false;
  const int64_t limit = int64_t(ru) * ru;
  for (MapFile* map : *maps)
    if (map && map->FindNearestRoad({p.x, p.y}, radius, DistanceScale{xScale, 10},
                                    int32_t(std::min<int64_t>(limit, INT32_MAX)), query,
                                    candidates))
      found = true;
  if (!found || candidates.empty()) return false;

  auto take = [&](const RoadCandidate& c, int32_t dx, int32_t dy) {
    query.streetName = c.name;
    RoadCandidate chosen = c;
    chosen.sx = dx;
    chosen.sy = dy;
    query.found.assign(1, chosen);
    if (&query != &nearestRoad) return;
    snappedPoint = {c.nearest.x, c.nearest.y, 0};
    roadDirection = {dx, dy};
  };
  if (mx == 0 && my == 0) {
    take(candidates.front(), 0, 0);
    return true;
  }
  struct Scored {
    const RoadCandidate* c = nullptr;
    int32_t dx = 0, dy = 0;
  };
  Scored firstEligible, firstAbove, best;
  float bestScore = -1;
  const float threshold = ScoreThreshold(speedKmh);
  const double m2 = double(mx) * mx + double(my) * my;
  for (const RoadCandidate& c : candidates) {
    const double dot = double(c.sx) * mx + double(c.sy) * my;
    const bool oneWay = (c.flags & kCandidateOneWay) != 0;
    if (dot == 0 || (oneWay && dot < 0)) continue;
    Scored s{&c, c.sx, c.sy};
    if (dot < 0) {
      s.dx = -c.sx;
      s.dy = -c.sy;
    }
    if (!firstEligible.c) firstEligible = s;
    const double d2 = double(c.sx) * c.sx + double(c.sy) * c.sy;
    if (d2 == 0) continue;
    const float score = float(dot * dot / d2 / m2);
    if (!(score > threshold)) continue;
    if (!firstAbove.c) firstAbove = s;
    const double ex = double(c.nearest.x) - p.x, ey = double(c.nearest.y) - p.y;
    const double kx = Cam().metresPerUnitX, ky = Cam().metresPerUnitY;
    if (ex * ex * kx * kx + ey * ey * ky * ky < 225.0 && score > bestScore) {
      bestScore = score;
      best = s;
    }
  }
  const Scored& chosen = best.c ? best : firstAbove.c ? firstAbove : firstEligible;
  if (!chosen.c) return false;
  take(*chosen.c, chosen.dx, chosen.dy);
  return true;
}

std::u16string MapView::CurrentStreetName() {
  if (nearestRoad.streetName.empty() && !busy && positionFilter.IsInitialised()) {
    NearestRoadQuery query;
    if (FindNearestRoad(positionFilter.Current(), positionFilter.Velocity(), query, 50.0f,
                        lastFix.speed, nullptr, nullptr))
      nearestRoad.streetName = query.streetName;
  }
  return nearestRoad.streetName;
}

uint32_t MapView::ApplySimulatedFix(const GpsFix& fix, const Vector3i& exact) {
  busy = 0;
  lastFix = fix;
  previousHeading = heading;
  heading = NearestEquivalentAngle(360.0f, heading, 90.0f - fix.course);
  viewCamera_.TurnTo(heading);
  animate = positionFilter.StepExact(exact, fix.speed, heading, Cam().cosLatitude);
  TakeFilteredPosition();
  // The animation starts from the scale and the tilt the fix found.
  viewCamera_.MarkAnimationStart();
  ApplySpeedRow(fix.speed);
  if (!(fix.speed > 0)) return 0;
  const double ms = double(positionFilter.MeasuredDistance()) / fix.speed * 3600.0;
  return ms > 0 && ms < 4294967295.0 ? uint32_t(ms) : 0;
}

int MapView::StartOnRoute(int32_t mode, int32_t placement) {
  (void)mode;  // the route keeps no mode of its own here
  if (!followedRoute) {
    switch (followedRouteSource) {
      case RouteSource::kTrack:
        if (selectedTrackRoute >= 0 && size_t(selectedTrackRoute) < trackRoutes.size())
          followedRoute = trackRoutes[size_t(selectedTrackRoute)];
        break;
      case RouteSource::kManual: followedRoute = manualRoute; break;
      case RouteSource::kKeep: break;
      default: followedRoute = nullptr; return 0;
    }
  }
  if (!followedRoute) return 0;
  RouteReadScope read(routeHandOver);
  if (!read) return 0;  // the route worker is changing the route
  Route& route = *followedRoute;
  route.started = 1;

  Vector3i at;
  float speed = 0;
  const Vector3i& v = positionFilter.Velocity();
  switch (placement) {
    case 0: {
      ValuePoint start;
      if (!route.StartGuidance(&start, &speed, nullptr)) return 0;
      positionFilter.Restart();
      at = {start.x, start.y, 0};
      break;
    }
    case 1:
    case 2: {
      Vector3i from;
      if (placement == 1) {
        from = highlight.IsShown() ? Vector3i{highlight.mapPoint.x, highlight.mapPoint.y, 0}
                                   : Cam().centre;
        if (from.x == -1 || from.y == -1) return 0;
      } else {
        if (!positionFilter.IsInitialised()) return 0;
        from = positionFilter.Current();
      }
      ValuePoint matched;
      if (!route.UpdateProgress({from.x, from.y}, {v.x, v.y}, &matched, &speed, &heading))
        return 0;
      at = placement == 1 ? Vector3i{matched.x, matched.y, 0} : from;
      break;
    }
    default: return 0;
  }
  positionFilter.ResetHistory();
  viewCamera_.StopAnimation();
  previousHeading = heading;
  GpsFix fix{};
  fix.speed = speed;
  fix.course = 90.0f - heading;
  ApplySimulatedFix(fix, at);
  return 1;
}

int MapView::StepRouteDemo(GpsFix& fix, uint32_t* interval) {
  if (!followedRoute) return 0;
  RouteReadScope read(routeHandOver);
  if (!read) return 0;  // no step while the route is being changed
  fix.fix = 1;
  RouteDemoStep step;
  followedRoute->DemoStep(step, {0, 0});
  if (step.state == RouteDemoStep::kNone) return 1;
  if (step.state == RouteDemoStep::kFirst) {
    positionFilter.Restart();
    heading = previousHeading = 90.0f - step.bearing;
    positionFilter.ResetHistory();
    viewCamera_.FinishPositionAnimation();
  }
  if (step.state <= RouteDemoStep::kMoving) {
    const double degreesPerUnit = 360.0 / std::ldexp(1.0, Cam().zoomExponent);
    fix.longitude = float(step.position.x * degreesPerUnit);
    fix.latitude = float(step.position.y * degreesPerUnit);
    fix.speed = float(step.speed);
    fix.course = step.bearing;
    const uint32_t ms = ApplySimulatedFix(fix, {step.position.x, step.position.y, 0});
    if (interval) *interval = ms;
  }
  const std::u16string* street = followedRoute->CurrentStreetName();
  nearestRoad.streetName = street ? *street : std::u16string();
  animate = 1;
  return 2;
}

// The cursor moved: the view shows the current marker's last fix as a fresh start.
bool MapView::FollowCurrentPeer() {
  viewCamera_.StopAnimation();
  positionFilter.Reset();
  const auto* marker = static_cast<const PeerMarker*>(peers->CurrentItem());
  if (!marker) return false;
  const GpsFix fix = marker->fix;
  OnGpsFix(fix, 0);
  return true;
}

bool MapView::SelectAdjacentPeer(bool next) {
  if (!peers || !peers->SelectAdjacent(next)) return false;
  return FollowCurrentPeer();
}

bool MapView::ShowPrimePeer() {
  if (!peers || !peers->SelectPrime()) return false;
  return FollowCurrentPeer();
}

}  // namespace nivalo
