// Position tracking: each fix through the filter, matched to the route or stuck to a road.
#include <cmath>

#include "draw/trig.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "routing/route.h"

namespace nivalo {
namespace {

constexpr double kUnitsPerMetreAtZoom0 = 2.4985079e-8;  // 1 / (2 pi 6.37e6)

// Below this speed any road direction will do; above it the road must run near the movement.
float ScoreThreshold(float speedKmh) {
  if (speedKmh < 20) return 0.0f;
  if (speedKmh < 40) return 0.07f;
  if (speedKmh < 60) return 0.5f;
  return 0.75f;
}

}  // namespace

void MapView::OnGpsFix(const GpsFix& fix, uint32_t interval) {
  positionChanged = 0;
  if (fix.fix == 0) {
    positionFilter.OnNoFix();
    noFix = 1;
    return;
  }
  lastFix = fix;
  noFix = 0;
  snappedPoint.z = 0;
  nearestRoad.streetName.clear();
  // Twice the distance driven in the interval, squared.
  const double reach = double(interval) * fix.speed * 2.0 / 3600.0;
  nearestRoad.bestDistance[1] = int32_t(std::min(reach * reach, 2147483647.0));
  if (firstFixState == 0) firstFixState = 1;
  previousHeading = heading;
  positionChanged = positionFilter.Step({fix.longitude, fix.latitude, -500.0f}, fix.speed, heading,
                                        metresPerUnitX, metresPerUnitY, interval);
  positionValid = positionFilter.IsInitialised() ? 1 : 0;
  const Vector3i p0 = positionFilter.Current();

  bool matched = false;
  if (followedRoute &&
      followedRoute->MatchPosition({p0.x, p0.y}, cosLatitude, nearestRoad) &&
      !nearestRoad.found.empty()) {
    const RoadCandidate& c = nearestRoad.found[0];
    routeHeading = VectorAngleNear(heading, c.sx, c.sy);
    matched = true;
  }
  if (stickToRoute && matched) {
    const RoadCandidate& c = nearestRoad.found[0];
    snappedPoint = {c.nearest.x, c.nearest.y, 0};
    roadDirection = {c.sx, c.sy};
    heading = positionFilter.StickPosition(snappedPoint, c.sx, c.sy, fix.speed, previousHeading,
                                           metresPerUnitX, metresPerUnitY);
  } else if (stickRadius > 0) {
    float given = previousHeading;
    if (!FindNearestRoad(p0, positionFilter.Velocity(), nearestRoad, float(stickRadius), fix.speed,
                         nullptr, nullptr)) {
      snappedPoint = {p0.x, p0.y, 0};
      roadDirection = {0, 0};
      given = heading;
    }
    heading = positionFilter.StickPosition(snappedPoint, roadDirection.x, roadDirection.y,
                                           fix.speed, given, metresPerUnitX, metresPerUnitY);
  }
  filteredPosition = positionFilter.Current();
  fixPosition = filteredPosition;

  if (!followedRoute) routeHeading = heading;
  previousScale = autoScale;
  previousTilt = tilt;
  if (orientationMode == 2) heading = routeHeading;
  const SpeedViewRow* row = speedTable.Lookup(int32_t(fix.speed));
  if (row && row->scale > 0 && followMode == 0 && (orientationMode == 1 || orientationMode == 2))
    ApplySpeedView(1.0f / row->scale, 90.0f - row->angle);
}

bool MapView::FindNearestRoad(const Vector3i& p, const Vector3i& v, NearestRoadQuery& query,
                              float radiusMetres, float speedKmh,
                              const std::vector<MapFile*>* maps, const float* factor) {
  query.Clear();
  const float f = factor ? *factor : cosLatitude;
  const double unitsPerMetre = std::ldexp(kUnitsPerMetreAtZoom0, zoomExponent);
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

  auto take = [&](const RoadCandidate& c, int32_t dx, int32_t dy, uint8_t flag) {
    query.streetName = c.name;
    RoadCandidate chosen = c;
    chosen.sx = dx;
    chosen.sy = dy;
    query.found.assign(1, chosen);
    if (&query != &nearestRoad) return;
    snappedPoint = {c.nearest.x, c.nearest.y, 0};
    roadDirection = {dx, dy};
    roadDirectionFlag = flag;
  };
  if (mx == 0 && my == 0) {
    take(candidates.front(), 0, 0, 0);
    return true;
  }
  struct Scored {
    const RoadCandidate* c = nullptr;
    int32_t dx = 0, dy = 0;
    bool along = false;
  };
  Scored firstEligible, firstAbove, best;
  float bestScore = -1;
  const float threshold = ScoreThreshold(speedKmh);
  const double m2 = double(mx) * mx + double(my) * my;
  for (const RoadCandidate& c : candidates) {
    const double dot = double(c.sx) * mx + double(c.sy) * my;
    const bool oneWay = (c.flags & kCandidateOneWay) != 0;
    if (dot == 0 || (oneWay && dot < 0)) continue;
    Scored s{&c, c.sx, c.sy, dot >= 1};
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
    const double kx = metresPerUnitX, ky = metresPerUnitY;
    if (ex * ex * kx * kx + ey * ey * ky * ky < 225.0 && score > bestScore) {
      bestScore = score;
      best = s;
    }
  }
  const Scored& chosen = best.c ? best : firstAbove.c ? firstAbove : firstEligible;
  if (!chosen.c) return false;
  take(*chosen.c, chosen.dx, chosen.dy, chosen.along ? 1 : 255);
  return true;
}

std::u16string MapView::CurrentStreetName() {
  if (nearestRoad.streetName.empty() && noFix == 0 && positionFilter.IsInitialised()) {
    NearestRoadQuery query;
    if (FindNearestRoad(positionFilter.Current(), positionFilter.Velocity(), query, 50.0f,
                        lastFix.speed, nullptr, nullptr))
      nearestRoad.streetName = query.streetName;
  }
  return nearestRoad.streetName;
}

}  // namespace nivalo
