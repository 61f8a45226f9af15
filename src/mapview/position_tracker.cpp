// Position tracking: each fix through the filter, matched to the route or stuck to a road; the
// guide along the followed route.
#include "mapview/position_tracker.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "draw/trig.h"
#include "mapdata/map_units.h"
#include "mapset/map_set.h"
#include "mapview/map_draw_utils.h"
#include "mapview/route_hand_over.h"
#include "mapview/view_animation.h"
#include "routing/guidance_state.h"
#include "routing/route.h"
#include "routing/route_geometry.h"

namespace nivalo {
namespace {

// Below this speed any road direction will do; above it the road must run near the movement.
float ScoreThreshold(float speedKmh) {
  if (speedKmh < 20) return 0.0f;
  if (speedKmh < 40) return 0.07f;
  if (speedKmh < 60) return 0.5f;
  return 0.75f;
}

}  // namespace

// ---- fixes ---------------------------------------------------------------------------------

bool PositionTracker::OnGpsFix(const GpsFix& fix, uint32_t interval, const TrackingView& view) {
  animate = 0;
  if (fix.fix == 0) {
    positionFilter.OnNoFix();
    busy = 1;
    return false;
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
                                 view.metresPerUnitX, view.metresPerUnitY, interval);
  const Vector3i p0 = positionFilter.Current();
  // A fix that moves nothing is a car standing: it goes on facing the way it last drove,
  // whichever way the route under it runs (a route that turns round ahead passes there twice).
  const bool standing = !animate;

  const Route* const followedRoute = view.followedRoute;
  bool matched = false;
  if (followedRoute) {
    // While the route worker changes the route the fix is taken as if there were none.
    RouteReadScope read(*view.handOver);
    // Without a guide on the route as it stands, only its start is known to be near the car.
    const RouteGuide* guide = read ? GuideOn(followedRoute) : nullptr;
    // A car that drives against the route, or on past a turn it did not take, is stuck to the
    // road it is on, and faces the way it drives.
    const Vector3i& v = positionFilter.Velocity();
    const MapPoint way = standing ? MapPoint{0, 0} : MapPoint{v.x, v.y};
    const MapPoint at{p0.x, p0.y};
    const MapPoint measured{positionFilter.Measured().x, positionFilter.Measured().y};
    const bool onRoute =
        read && (guide ? guide->MatchPosition(at, view.cosLatitude, nearestRoad, way, &measured)
                       : RouteProgress(*followedRoute)
                             .MatchPosition(at, view.cosLatitude, nearestRoad, way, &measured));
    if (onRoute && !nearestRoad.found.empty()) {
      const RoadCandidate& c = nearestRoad.found[0];
      if (!standing) routeHeading = VectorAngleNear(heading, c.sx, c.sy);
      matched = true;
    }
  }
  if (stickToRoute && matched) {
    const RoadCandidate& c = nearestRoad.found[0];
    snappedPoint = {c.nearest.x, c.nearest.y, 0};
    roadDirection = {c.sx, c.sy};
    heading = positionFilter.StickPosition(snappedPoint, standing ? 0 : c.sx, standing ? 0 : c.sy,
                                           fix.speed, previousHeading, view.metresPerUnitX,
                                           view.metresPerUnitY);
  } else if (stickRadius > 0) {
    float given = previousHeading;
    if (!FindNearestRoad(p0, positionFilter.Velocity(), nearestRoad, float(stickRadius), fix.speed,
                         view)) {
      snappedPoint = {p0.x, p0.y, 0};
      roadDirection = {0, 0};
      given = heading;
    }
    heading = positionFilter.StickPosition(snappedPoint, roadDirection.x, roadDirection.y,
                                           fix.speed, given, view.metresPerUnitX,
                                           view.metresPerUnitY);
  }
  TakeFilteredPosition();

  if (!followedRoute) routeHeading = heading;
  if (view.turnsAlongRoute) heading = routeHeading;
  return true;
}

void PositionTracker::TakeFilteredPosition() {
  // The position animates from the last filtered point to the new one over the fix interval,
  // so the pointer arrives where the next fix starts.
  filteredPosition = positionFilter.Current();
  fixPosition = positionFilter.Previous();
  // A standing car still faces the way it came: its last step is kept.
  const MapPoint step{int32_t(uint32_t(filteredPosition.x) - uint32_t(fixPosition.x)),
                      int32_t(uint32_t(filteredPosition.y) - uint32_t(fixPosition.y))};
  if (lastFix.speed > 0 && (step.x != 0 || step.y != 0)) lastMovement = step;
}

bool PositionTracker::FindNearestRoad(const Vector3i& p, const Vector3i& v,
                                      NearestRoadQuery& query, float radiusMetres, float speedKmh,
                                      const TrackingView& view) {
  query.Clear();
  const float f = view.cosLatitude;
  const double unitsPerMetre = std::ldexp(kUnitsPerMetreAtZoom0, view.zoomExponent);
  const int32_t ru = TruncToInt(unitsPerMetre * radiusMetres);
  const int32_t xScale = TruncToInt(f * 1024.0);
  const MapPoint radius{TruncToInt(ru / double(f)), ru};
  const int64_t mx = (int64_t(v.x) * xScale) >> 10, my = v.y;

  std::vector<MapFile*> maps;
  if (view.mapSet && !view.mapSet->Layers().empty())
    for (const auto& m : view.mapSet->Layers().front()->maps) maps.push_back(m.get());
  RoadCandidateList candidates;
  bool found = false;
  const int64_t limit = int64_t(ru) * ru;
  for (MapFile* map : maps)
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
    const double kx = view.metresPerUnitX, ky = view.metresPerUnitY;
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

std::u16string PositionTracker::CurrentStreetName(const TrackingView& view) {
  if (nearestRoad.streetName.empty() && !busy && positionFilter.IsInitialised()) {
    NearestRoadQuery query;
    if (FindNearestRoad(positionFilter.Current(), positionFilter.Velocity(), query, 50.0f,
                        lastFix.speed, view))
      nearestRoad.streetName = query.streetName;
  }
  return nearestRoad.streetName;
}

uint32_t PositionTracker::ApplySimulatedFix(const GpsFix& fix, const Vector3i& exact,
                                            const TrackingView& view) {
  busy = 0;
  lastFix = fix;
  previousHeading = heading;
  heading = NearestEquivalentAngle(360.0f, heading, 90.0f - fix.course);
  animate = positionFilter.StepExact(exact, fix.speed, heading, view.cosLatitude);
  TakeFilteredPosition();
  if (!(fix.speed > 0)) return 0;
  const double ms = double(positionFilter.MeasuredDistance()) / fix.speed * 3600.0;
  return ms > 0 && ms < 4294967295.0 ? uint32_t(ms) : 0;
}

// ---- the route demonstration ---------------------------------------------------------------

std::unique_ptr<RouteDemo> PositionTracker::PlaceOnRoute(const Route& route, int32_t placement,
                                                         const Vector3i& viewPoint, float* speed,
                                                         Vector3i* at) {
  const Vector3i& v = positionFilter.Velocity();
  guide_.reset();
  std::unique_ptr<RouteDemo> demo;
  switch (placement) {
    case 0: {
      ValuePoint start;
      demo = RouteDemo::AtItsStart(route, &start, speed);
      guide_ = RouteGuide::AtItsStart(route);
      if (!demo || !guide_) return nullptr;
      positionFilter.Restart();
      *at = {start.x, start.y, 0};
      break;
    }
    case 1:
    case 2: {
      Vector3i from;
      if (placement == 1) {
        from = viewPoint;
        if (from.x == -1 || from.y == -1) return nullptr;
      } else {
        if (!positionFilter.IsInitialised()) return nullptr;
        from = positionFilter.Current();
      }
      ValuePoint matched;
      demo = RouteDemo::NearPoint(route, {from.x, from.y}, {v.x, v.y}, &matched, speed, &heading);
      guide_ = RouteGuide::NearPoint(route, {from.x, from.y}, {v.x, v.y}, nullptr, nullptr,
                                     nullptr);
      if (!demo || !guide_) return nullptr;
      *at = placement == 1 ? Vector3i{matched.x, matched.y, 0} : from;
      break;
    }
    default: return nullptr;
  }
  positionFilter.ResetHistory();
  previousHeading = heading;
  return demo;
}

void PositionTracker::BeginRouteDemo(float bearing) {
  positionFilter.Restart();
  heading = previousHeading = 90.0f - bearing;
  positionFilter.ResetHistory();
}

void PositionTracker::EndRouteDemoStep(const std::u16string& street) {
  nearestRoad.streetName = street;
  animate = 1;
}

bool PositionTracker::GuideFromItsStart(const Route& route) {
  guide_ = RouteGuide::AtItsStart(route);
  return guide_ != nullptr;
}

// ---- guidance along the followed route --------------------------------------------------

CarPosition PositionTracker::Car(const float* speed) const {
  const Vector3i& p = positionFilter.Current();
  const Vector3i& v = positionFilter.Velocity();
  CarPosition car;
  car.at = {p.x, p.y};
  car.fix = {positionFilter.Measured().x, positionFilter.Measured().y};
  car.way = {v.x, v.y};
  car.facing = lastMovement;
  car.settled = positionFilter.HasHistory();
  car.speed = speed ? int32_t(*speed) : int32_t(lastFix.speed);
  return car;
}

const RouteGuide* PositionTracker::GuideOn(const Route* route) const {
  return guide_ && guide_->IsOn(route) ? guide_.get() : nullptr;
}

uint32_t PositionTracker::RouteIndexOn(const Route* route) const {
  const RouteGuide* guide = GuideOn(route);
  return guide ? guide->CurrentIndex() : 0;
}

bool PositionTracker::AnnounceNewRoute() { return guide_ && guide_->AnnounceNewRoute(); }

GuideStep PositionTracker::Guide(const TrackingView& view, const GuideFrame& frame,
                                 const float* speed) {
  GuideStep out;
  const Route* const followedRoute = view.followedRoute;
  // Guidance without a route to follow is over.
  if (!followedRoute) {
    out.arrived = true;
    return out;
  }
  RouteReadScope read(*view.handOver);
  if (!read) return out;  // the route worker is changing the route
  if (!positionFilter.IsInitialised()) {
    out.arrived = GuideOn(followedRoute) && GuideOn(followedRoute)->HasArrived();
    return out;
  }
  const CarPosition car = Car(speed);
  // A route changed under the guide (a job's hand-over before its route is made ready): the
  // frame reads a guide placed where the car is, never one nothing placed.
  if (!GuideOn(followedRoute)) {
    guide_ = RouteGuide::WhereTheCarJoins(*followedRoute, car, guide_.get());
    if (!guide_) return out;
  }
  GuideFrame f = frame;
  f.mayReroute = followedRoute == view.plannedRoute;
  const GuideStep step = guide_->Step(car, f);
  // Back on the route, the street is the route's from this check on, not from the next fix.
  if (step.backOnRoute) {
    const std::u16string* street = guide_->CurrentStreetName();
    nearestRoad.streetName = street ? *street : std::u16string();
  }
  return step;
}

std::optional<GuidanceState> PositionTracker::RouteFigures(const Route* followed) const {
  const RouteGuide* guide = GuideOn(followed);
  return guide ? guide->Figures() : std::nullopt;
}

bool PositionTracker::FollowRoute(const Route* followedRoute, bool goOn) {
  // Called when route work has handed the route over (or none runs), so the route is read
  // freely.
  if (!followedRoute) return false;
  if (goOn && GuideOn(followedRoute)) return true;
  if (!positionFilter.IsInitialised()) {
    guide_.reset();
    return false;
  }
  guide_ = RouteGuide::WhereTheCarJoins(*followedRoute, Car(), guide_.get());
  return guide_ != nullptr;
}

bool PositionTracker::IsPositionAtRouteStart(const Route* followedRoute) const {
  if (!followedRoute || !positionFilter.IsInitialised() || followedRoute->points.count() < 2)
    return false;
  const Vector3i& p = positionFilter.Current();
  const MapPoint start = followedRoute->points[0].Xy();
  const double metres = CentralAngleAt({p.x, p.y}, start, followedRoute->level) * kEarthRadius;
  return metres < double(followedRoute->onRouteTolerance);
}


std::optional<GuidanceState> PositionTracker::ShowRouteFromItsStart(const Route* followedRoute) {
  // Matched where the position is, a start put behind it would count as driven: the route is
  // shown whole, its figures from that start, until the position reaches it (also before the
  // first fix).
  if (!followedRoute || IsPositionAtRouteStart(followedRoute)) return std::nullopt;
  guide_ = RouteGuide::AtItsStart(*followedRoute);
  return guide_ ? guide_->Figures() : std::nullopt;
}

// ---- placing and resetting -----------------------------------------------------------------

void PositionTracker::ForgetFixes() {
  animate = 0;
  lastMovement = {0, 0};
  busy = 1;
  lastFix.fix = 0;
  firstFixState = 0;
}

void PositionTracker::ResetPosition(const GpsFix& fix) {
  positionFilter.ResetToDegrees(fix.longitude, fix.latitude);
  filteredPosition = fixPosition = positionFilter.Current();
  lastMovement = {0, 0};
  lastFix.longitude = fix.longitude;
  lastFix.latitude = fix.latitude;
}

bool PositionTracker::TakeFirstFix() {
  if (firstFixState != 1) return false;
  firstFixState = 2;
  return true;
}

void PositionTracker::BindPositionAnimator(PointAnimator& animator) {
  animator.Bind(&filteredPosition, &fixPosition);
}

}  // namespace nivalo
