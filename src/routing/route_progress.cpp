// The car's progress along a route: matching the position to a segment, the figures to the
// next manoeuvre and to the destination, leaving the route and asking for a new one.
#include "routing/route_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_units.h"
#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

namespace {

double Metres(double angle) { return angle * kEarthRadius; }

// A car this much nearer the line it came along than the route's way on has gone straight on
// past the turn (m): more than a fix's noise, less than a second's drive.
constexpr double kTurnNotTakenMargin = 10.0;
// Distances this close count as equal (m): a position put on a corner is as near the segment
// after it as the one before, up to rounding.
constexpr double kSameDistance = 1.0;

}  // namespace

RouteProgress::RouteProgress(const Route& route) : route_(route), revision_(route.revision) {}

RouteProgress::RouteProgress(const Route& route, DriveOnly)
    : keepsFigures_(false), route_(route), revision_(route.revision) {}

void RouteProgress::ResetGuidanceFigures() {
  const int32_t announced = guidance.announcedDistance;
  guidance.Reset();
  guidance.announcedDistance = announced;
}

int32_t RouteProgress::ApproachSpeed(int32_t d, uint32_t type) const {
  const int32_t high = kCruiseSpeed, low = kManoeuvreSpeed;
  // From the manoeuvre's speed at the point up to cruising `reach` metres before it.
  auto ramp = [&](int32_t reach) { return d <= reach ? low + (high - low) * d / reach : high; };
  switch (type) {
    case kManoeuvreAheadLeft:
    case kManoeuvreAheadRight:
    case kManoeuvreKeepLeft:
    case kManoeuvreKeepRight:
    case kManoeuvreStart:
      return ramp(200);
    case kManoeuvreTurnLeft:
    case kManoeuvreTurnRight:
    case kManoeuvreSharpLeft:
    case kManoeuvreSharpRight:
    case kManoeuvreUTurnLeft:
    case kManoeuvreUTurnRight:
    case kManoeuvreFinish:
      return ramp(300);
    default:
      return high;
  }
}

const std::u16string* RouteProgress::CurrentStreetName() const {
  return currentIndex < route_.points.count() ? route_.points[currentIndex].name : nullptr;
}

const std::u16string* RouteProgress::NextStreetName() const {
  // A point carries the street of the segment that ends there: the one after the manoeuvre
  // point names the street turned onto.
  const uint32_t n = route_.points.count();
  if (next.index >= n) return nullptr;
  return route_.points[next.index + 1 < n ? next.index + 1 : next.index].name;
}

ManoeuvreAhead RouteProgress::ManoeuvreAfter(uint32_t from, uint32_t unfound) const {
  ManoeuvreAhead m;
  m.index = unfound;
  const ManoeuvreInfo info = route_.FindNextManoeuvre(from, &m.index);
  m.type = info.type;
  m.distance = int32_t(info.distance);
  m.bearingAfter = info.bearing;
  m.turnAngle = info.turnAngle;
  return m;
}

float RouteProgress::BearingLeaving(uint32_t i) const {
  return i + 1 < route_.points.count()
             ? float(SphericalBearing(route_.points[i].Xy(), route_.points[i + 1].Xy(), route_.level))
             : 0.0f;
}

void RouteProgress::FindManoeuvresFromStart() {
  previous.type = kManoeuvreStart;
  previous.index = 0;
  previous.distance = 0;
  currentIndex = 1;
  const uint32_t n = route_.points.count();
  currentBearing = float(
      SphericalBearing(route_.points[0].Xy(), route_.points[n > 1 ? 1 : 0].Xy(), route_.level));
  next = ManoeuvreAfter(0, 0);
  following = ManoeuvreAfter(next.index, following.index);
}

void RouteProgress::AdvanceToFollowingManoeuvre() {
  // From here on the distance behind counts from the manoeuvre just passed.
  previous.distance = 0;
  next = following;
  next.bearingAfter = BearingLeaving(next.index);
  following = ManoeuvreAfter(next.index, following.index);
  stage = 1;
}

float RouteProgress::Relocate(MapPoint p, MapPoint direction, float* bearing) {
  if (!route_.HasFigures()) return 20000000.0f;
  ValuePoint np;
  SegmentRecord sr;
  const float d =
      route_.FindNearestOnRoute(p, AsDirection(direction), route_.onRouteTolerance, &np, &sr);
  // Without a segment found the position stays on its segment; a match on the last point
  // belongs to the last segment.
  uint32_t s = currentIndex > 0 ? currentIndex - 1 : 0;
  if (sr.first >= 0) {
    s = uint32_t(sr.first);
    guidance.matchedPosition.x = np.x;
    guidance.matchedPosition.y = np.y;
  }
  MoveToSegment(s);
  if (bearing) *bearing = currentBearing < 0 ? currentBearing + 360.0f : currentBearing;
  return d;
}

void RouteProgress::MoveToSegment(uint32_t s) {
  const uint32_t n = route_.points.count();
  s = std::min(s, n - 2);
  stage = 1;
  const uint32_t k = s + 1;
  currentIndex = k;
  currentBearing =
      float(SphericalBearing(route_.points[s].Xy(), route_.points[k].Xy(), route_.level));
  const ManoeuvreInfo behind = route_.FindPreviousManoeuvre(k, &previous.index);
  previous.distance = int32_t(behind.distance) - int32_t(route_.manoeuvres[k].length);
  previous.type = behind.type;
  next = ManoeuvreAfter(s, next.index);
  next.bearingAfter = BearingLeaving(next.index);
  following = ManoeuvreAfter(next.index, following.index);
  distanceToNextPoint = -1.0f;
  if (!keepsFigures_) return;
  remainingLength = 0;
  remainingTime = 0;
  for (uint32_t i = k; i < route_.manoeuvres.count(); ++i) {
    remainingLength += route_.manoeuvres[i].length;
    if (i > k) remainingTime += route_.manoeuvres[i].time;
  }
}

RouteProgress::OnRouteMatch RouteProgress::MatchOnRoute(MapPoint p, MapPoint direction,
                                                        bool returning) const {
  // A car coming back must be within this share of the tolerance and drive within 30 degrees
  // of the segment's own direction.
  constexpr float kReturnShare = 0.5f;
  constexpr double kReturnCosine = 0.8660254;
  OnRouteMatch m;
  m.index = currentIndex;
  const uint32_t n = route_.points.count();
  if (n < 2) return m;
  const MapPoint* dir = AsDirection(direction);
  SegmentRecord sr;
  m.distance = route_.FindNearestOnRoute(p, dir, route_.onRouteTolerance, &m.nearest, &sr);
  if (sr.first < 0) return m;
  m.index = std::min(uint32_t(sr.first) + 1, n - 1);
  if (!(m.distance < route_.onRouteTolerance * (returning ? kReturnShare : 1.0f))) return m;
  if (returning && dir) {
    // Map units run shorter east-west by the cosine of the latitude.
    const double c = std::cos(p.y * 2.0 * 3.14159265358979323846 / std::ldexp(1.0, route_.level));
    const double sx = (double(route_.points[m.index].x) - route_.points[m.index - 1].x) * c;
    const double sy = double(route_.points[m.index].y) - route_.points[m.index - 1].y;
    const double vx = double(dir->x) * c, vy = double(dir->y);
    const double lengths = std::hypot(sx, sy) * std::hypot(vx, vy);
    if (lengths > 0 && (sx * vx + sy * vy) < kReturnCosine * lengths) return m;
  }
  m.on = true;
  return m;
}

bool RouteProgress::StartGuidance(ValuePoint* start, float* speed, float* viewAngle) {
  ResetGuidanceFigures();
  const uint32_t n = route_.points.count();
  ValuePoint at;
  if (route_.progressMode == 1) {
    if (!route_.HasFigures()) return false;
    const RoutePoint& p0 = route_.points[0];
    at = {p0.x, p0.y, p0.value};
  } else if (route_.progressMode == 0) {
    if (!route_.sourceGeometry || route_.sourceGeometry->points.count() < 3 || n == 0) return false;
    const MapPoint s = route_.sourceGeometry->points[SourceStartIndex()];
    at = {s.x, s.y, 0};
  } else {
    return false;
  }
  FindManoeuvresFromStart();
  if (speed) *speed = float(kManoeuvreSpeed);
  if (start) *start = at;
  if (viewAngle) {
    float v = 90.0f - currentBearing;
    *viewAngle = v < 0 ? v + 360.0f : v;
  }
  distanceToNextPoint = -1.0f;
  stage = 1;
  offRoute = 0;
  arrived = 0;
  if (!keepsFigures_) return true;
  remainingLength = route_.totalLength;
  remainingTime =
      route_.totalTime - (route_.manoeuvres.count() > 1 ? route_.manoeuvres[1].time : 0);
  PublishGuidance({at.x, at.y}, &kManoeuvreSpeed);
  return true;
}

uint32_t RouteProgress::SourceStartIndex() const {
  return route_.reversed == 1 ? route_.sourceGeometry->points.count() - 1 : 0;
}

uint32_t RouteProgress::SourceIndexNear(MapPoint p, MapPoint direction) const {
  const PointArray& s = route_.sourceGeometry->points;
  SegmentRecord sr;
  DistanceToPointPolyline(s.data(), s.count(), p, AsDirection(direction), nullptr, &sr);
  const uint32_t j = sr.second >= 0 ? uint32_t(sr.second) : 0;
  if (route_.reversed == 0) return std::min(j + 1, s.count() - 1);
  if (route_.reversed == 1) return j;
  return 0;
}

bool RouteProgress::UpdateProgress(MapPoint p, MapPoint direction, ValuePoint* matched,
                                   float* speed, float* bearing) {
  ResetGuidanceFigures();
  const uint32_t n = route_.points.count();
  if (route_.progressMode == 1) {
    if (n < 2) return false;
    Relocate(p, direction, bearing);
    if (matched) *matched = guidance.matchedPosition;
  } else if (route_.progressMode == 0) {
    if (!route_.sourceGeometry || route_.sourceGeometry->points.count() < 3 || n < 2) return false;
    const PointArray& s = route_.sourceGeometry->points;
    const uint32_t index = SourceIndexNear(p, direction);
    if (matched) *matched = {s[index].x, s[index].y, 0};
    Relocate(p, direction, bearing);
  } else {
    return false;
  }
  offRoute = 0;
  arrived = 0;
  if (speed) *speed = float(kManoeuvreSpeed);
  if (keepsFigures_) PublishGuidance(p, &kManoeuvreSpeed);
  return true;
}

bool RouteProgress::FollowFrom(MapPoint p, MapPoint direction, int32_t speed) {
  // Placed as a route just computed is (its figures at the demo's speed); a guided car's first
  // figures are at its own speed, as its first check counts them.
  if (!UpdateProgress(p, direction, nullptr, nullptr, nullptr)) return false;
  if (route_.progressMode != 1 || !route_.HasFigures() ||
      MatchOnRoute(p, direction, false).on) {
    PublishGuidance(p, &speed);
    return true;
  }
  // Not on it: a position matched elsewhere (behind the car, or a stretch beyond a bend that
  // happens to run its way) would count the route from a place the car has not reached.
  MoveToSegment(0);
  offRoute = 1;
  PublishGuidance(route_.points[0].Xy(), &speed);
  return true;
}

GuidanceState* RouteProgress::MatchAndCheckReroute(MapPoint p, MapPoint direction,
                                                   const int32_t* speed, const MapPoint* fix) {
  const uint32_t n = route_.points.count();
  if (!route_.HasFigures()) return nullptr;
  guidance.ClearPhrase();
  // The new route's prompt comes first, before what is said of the route itself.
  const bool newRouteDue = offRouteTime.newRouteDue != 0;
  offRouteTime.newRouteDue = 0;
  bool viaPointPassedBy = false;
  // The next manoeuvre and its prompts are those of the new position. A car that has left out
  // a via point is on the route past it: the route leads on from there, and the driver is told
  // that it changed.
  auto moveTo = [&](const OnRouteMatch& m) {
    viaPointPassedBy = route_.SkipsViaPoint(currentIndex, m.index);
    MoveToSegment(m.index - 1);
    guidance.matchedPosition = m.nearest;
  };
  if (offRoute) {
    // Back on the route only by the test that took the car off it, held stricter: a car near
    // the route but not driving along it stays off, and its time off the route goes on.
    const OnRouteMatch back = MatchOnRoute(p, direction, true);
    if (back.on) {
      moveTo(back);
      offRoute = 0;
    }
  } else {
    const uint32_t k = std::min(currentIndex, n - 1);
    const uint32_t a = k == 0 ? 0 : k - 1;
    ValuePoint m;
    const auto d0 =
        float(Metres(DistanceToRoutePoints(&route_.points[a], 2, true, p, nullptr, &m, nullptr)));
    guidance.matchedPosition = m;
    if (d0 > route_.onRouteTolerance) {
      const OnRouteMatch found = MatchOnRoute(p, direction, false);
      if (found.index != k)
        TracerPrintf(1,
                     "ReRouting - wrong routeposition: %d, dist: %f m, true routeposition: %d, "
                     "trueDistToRoute: %f m \n",
                     int(k), double(d0), int(found.index), double(found.distance));
      if (!found.on)
        offRoute = 1;
      else if (found.index != k)
        moveTo(found);
    }
  }
  PublishGuidance(p, speed);
  if (offRoute) {
    guidance.type = kManoeuvreOffRoute;
    guidance.followUpType = kManoeuvreNone;
    guidance.rerouteRequested = 1;
  } else {
    if (viaPointPassedBy) SetReroutePhrase();
    if (!fix || !TurnNotTaken(*fix)) BuildVoicePhrase();
    guidance.rerouteRequested = 0;
    // The time off the route ends only when the car is back on it by the stricter test: a
    // route planned again next to a car that crosses it does not start a new one, nor does a
    // straight line laid from where the car was.
    if (offRouteTime.Open()) {
      const OnRouteMatch back = MatchOnRoute(p, direction, true);
      if (back.on && !route_.InStraightStart(back.index)) offRouteTime.End();
    }
  }
  if (newRouteDue) {
    std::vector<std::u16string>& slots = guidance.phrase;
    slots.insert(slots.begin(), u"RouteIn.ogg");
    if (slots.size() > GuidanceState::kPhraseSlots && slots.back().empty()) slots.pop_back();
  }
  return &guidance;
}

void RouteProgress::PublishGuidance(MapPoint p, const int32_t* speed) {
  guidance.valid = 1;
  const uint32_t n = route_.points.count();
  if (n == 0) return;
  const uint32_t k = std::min(currentIndex, n - 1);
  auto lengthOf = [&](uint32_t i) {
    return i < route_.manoeuvres.count() ? route_.manoeuvres[i].length : 0u;
  };
  auto timeOf = [&](uint32_t i) {
    return i < route_.manoeuvres.count() ? route_.manoeuvres[i].time : 0u;
  };
  int32_t s = 0;
  if (k > 0) {
    ValuePoint np;
    SegmentRecord sr;
    DistanceToRoutePoints(&route_.points[k - 1], 2, false, p, nullptr, &np, &sr);
    if (sr.flag == 0)
      s = int32_t(Metres(CentralAngleAt(route_.points[k - 1].Xy(), {np.x, np.y}, route_.level)));
    else if (sr.second == 1)
      s = int32_t(lengthOf(k));
    else if (!offRoute)
      s = -int32_t(Metres(CentralAngleAt(route_.points[k - 1].Xy(), p, route_.level)));
  }
  guidance.distanceToDestination = int32_t(remainingLength) - s;
  guidance.currentIndex = k;
  guidance.manoeuvreIndex = next.index;
  guidance.currentPoint = route_.points[k];
  guidance.bearingAfterManoeuvre = next.bearingAfter;
  guidance.turnAngle = next.turnAngle;
  guidance.type = next.type;
  uint32_t t = 0;
  for (uint32_t i = k + 1; i <= next.index && i < n; ++i) t += timeOf(i);
  guidance.timeOfWholeSegments = t;
  guidance.distanceToManoeuvre = next.distance - s;
  guidance.announcedDistance = guidance.distanceToManoeuvre;
  if (next.index < n) {
    const RoutePoint& m = route_.points[next.index];
    guidance.manoeuvrePosition = {m.x, m.y, m.value};
  }
  int32_t v;
  if (speed) {
    v = *speed;
  } else {
    const int32_t fromPrevious = previous.distance + s;
    const bool nextNearer = fromPrevious > guidance.distanceToManoeuvre;
    v = ApproachSpeed(std::min(guidance.distanceToManoeuvre, fromPrevious),
                      nextNearer ? next.type : previous.type);
  }
  v = std::abs(v);
  guidance.speed = v;
  const int32_t rest = int32_t(lengthOf(k)) - s;
  const int32_t restTime =
      v >= 3 ? int32_t(float(rest) * 3.6f / float(v)) : int32_t(float(rest) * 1.1999999f);
  guidance.timeToManoeuvre = t + uint32_t(restTime);
  guidance.timeToDestination = remainingTime + uint32_t(restTime);
}

bool RouteProgress::TurnNotTaken(MapPoint f) const {
  const uint32_t n = route_.points.count();
  if (n < 3 || offRoute) return false;
  // A local plane of metres around the fix: x east, y north.
  const double perUnit = kEarthCircumference / std::ldexp(1.0, route_.level);
  const double c = std::cos(f.y * 2.0 * std::numbers::pi / std::ldexp(1.0, route_.level));
  struct Metric {
    double x, y;
  };
  auto from = [&](MapPoint o, MapPoint p) {
    return Metric{double(int64_t(p.x) - o.x) * c * perUnit, double(int64_t(p.y) - o.y) * perUnit};
  };
  auto toSegment = [](Metric p, Metric a, Metric b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
  };
  // Point j where the way in (j - 1 -> j) ends; the way on is the route's next few segments, so
  // that a short jog of the road is not taken for a turn.
  auto straightOnPast = [&](uint32_t j) {
    const MapPoint corner = route_.points[j].Xy();
    const Metric back = from(corner, route_.points[j - 1].Xy()), p = from(corner, f);
    const double length = std::hypot(back.x, back.y);
    if (!(length > 0)) return false;
    const double ux = -back.x / length, uy = -back.y / length;
    if (!(p.x * ux + p.y * uy > 0)) return false;
    const double fromLine = std::fabs(p.x * uy - p.y * ux);
    double fromWayOn = 1e300;
    for (uint32_t i = j; i + 1 < n && i < j + 3; ++i)
      fromWayOn = std::min(fromWayOn, toSegment(p, from(corner, route_.points[i].Xy()),
                                                from(corner, route_.points[i + 1].Xy())));
    return fromWayOn - fromLine > kTurnNotTakenMargin;
  };
  const uint32_t k = std::min(currentIndex, n - 1);
  return (k >= 2 && straightOnPast(k - 1)) || (k >= 1 && k + 1 < n && straightOnPast(k));
}

bool RouteProgress::MatchPosition(MapPoint p, float xScale, NearestRoadQuery& query, MapPoint way,
                                  const MapPoint* fix) const {
  query.streetName.clear();
  const uint32_t n = route_.points.count();
  if (n == 0 || offRoute || arrived) return false;
  // A car past a turn it did not take is on the road it drives on, not on the route's corner.
  if (fix && TurnNotTaken(*fix)) return false;
  const uint32_t k = std::min(currentIndex, n - 1);
  // A car driving back along a segment is not on it (more than 120 degrees off its way).
  auto against = [&](uint32_t a, uint32_t b) {
    if (way.x == 0 && way.y == 0) return false;
    const double sx = double(int64_t(route_.points[b].x) - route_.points[a].x) * xScale;
    const double sy = double(int64_t(route_.points[b].y) - route_.points[a].y);
    const double vx = double(way.x) * xScale, vy = double(way.y);
    return sx * vx + sy * vy < -0.5 * std::hypot(sx, sy) * std::hypot(vx, vy);
  };
  // The street of `named`, the distance, the matched point and the segment a -> b's direction.
  auto fill = [&](uint32_t a, uint32_t b, uint32_t named, ValuePoint at, double metres) {
    if (route_.points[named].name) query.streetName = *route_.points[named].name;
    RoadCandidate c;
    c.nearest = {at.x, at.y};
    c.value = int32_t(at.value);
    c.sx = TruncToInt(double(float(int64_t(route_.points[b].x) - route_.points[a].x) * xScale));
    c.sy = TruncToInt(double(int64_t(route_.points[b].y) - route_.points[a].y));
    c.roadId = uint32_t(route_.points[b].roadId);
    c.name = query.streetName;
    query.found.assign(1, c);
    query.bestDistance[0] = int32_t(metres);
  };
  if (k > 0) {
    ValuePoint p1, p2;
    const double d1 =
        Metres(DistanceToRoutePoints(&route_.points[k - 1], 2, true, p, nullptr, &p1, nullptr));
    const double d2 =
        k < n - 1
            ? Metres(DistanceToRoutePoints(&route_.points[k], 2, true, p, nullptr, &p2, nullptr))
            : kEarthRadius;
    const bool along1 = d1 < route_.onRouteTolerance && !against(k - 1, k);
    const bool along2 = d2 < route_.onRouteTolerance && !against(k, k + 1);
    if (!along1 && !along2) return false;
    if (along1 && (!along2 || d1 < d2))
      fill(k - 1, k, k, p1, d1);
    else
      fill(k, k + 1, k + 1, p2, d2);
    return true;
  }
  const auto d = int32_t(Metres(CentralAngleAt(p, route_.points[0].Xy(), route_.level)));
  query.bestDistance[0] = d;
  if (!(float(d) < route_.onRouteTolerance)) return false;
  fill(0, n > 1 ? 1 : 0, 0, {route_.points[0].x, route_.points[0].y, 0}, d);
  return true;
}

bool RouteProgress::LocatePosition(MapPoint p, const MapPoint* direction, int32_t* speed,
                                   float* bearing) {
  const uint32_t n = route_.points.count();
  if (!route_.HasFigures()) return false;
  // Off the route the car runs along neither segment but may run along the next one far
  // away (turning parallel to the street after the manoeuvre): only the nearer segment, by
  // distance alone, may take the car on past the manoeuvre.
  const MapPoint* dir = direction && !offRoute ? AsDirection(*direction) : nullptr;
  uint32_t k = std::clamp(currentIndex, 1u, n - 1);
  currentIndex = k;
  distanceToNextPoint = float(Metres(CentralAngleAt(p, route_.points[k].Xy(), route_.level)));
  const double dA =
      Metres(DistanceToRoutePoints(&route_.points[k - 1], 2, false, p, dir, nullptr, nullptr));
  const double dB =
      k < n - 1
          ? Metres(DistanceToRoutePoints(&route_.points[k], 2, false, p, dir, nullptr, nullptr))
          : kEarthRadius;
  // A car past the end of its segment and nearer the next one by distance alone has passed
  // the point between them, whichever way the filter still takes it to drive after a turn.
  bool passed = false;
  if (dir && k < n - 1) {
    SegmentRecord alongA;
    const double a = DistanceToRoutePoints(&route_.points[k - 1], 2, false, p, nullptr, nullptr,
                                           &alongA);
    const double b =
        DistanceToRoutePoints(&route_.points[k], 2, false, p, nullptr, nullptr, nullptr);
    // On the corner itself (where a position stuck to the route is put when the filter runs
    // on past it) the car is as near the next segment: it has reached it.
    // (A position on the end point itself has the record {1, 1, 0}.)
    const bool atOrPastTheEnd = alongA.second == 1 && (alongA.flag != 0 || alongA.first == 1);
    passed = atOrPastTheEnd && Metres(b) < Metres(a) + kSameDistance;
  }
  // A segment that runs across the way driven counts as far away (dA): the next one wins only
  // when the car is near it, not from anywhere on a street the route does not take.
  const bool nextNearer = (dB < dA && dB < route_.onRouteTolerance) || passed;
  if (nextNearer && k < route_.manoeuvres.count() - 1) {
    const uint32_t length = route_.manoeuvres[k].length;
    if (keepsFigures_) remainingLength -= length;
    if (k < next.index) {
      previous.distance += int32_t(length);
      next.distance -= int32_t(length);
    } else {
      AdvanceToFollowingManoeuvre();
    }
    currentBearing =
        float(SphericalBearing(route_.points[k].Xy(), route_.points[k + 1].Xy(), route_.level));
    k += 1;
    currentIndex = k;
    if (keepsFigures_) remainingTime -= route_.manoeuvres[k].time;
    distanceToNextPoint = float(Metres(CentralAngleAt(p, route_.points[k].Xy(), route_.level)));
  }
  if (k == route_.manoeuvres.count() - 1 && distanceToNextPoint < 15.0f) arrived = 1;
  if (bearing) *bearing = currentBearing;
  if (speed)
    *speed = next.distance < previous.distance
                 ? ApproachSpeed(next.distance, next.type)
                 : ApproachSpeed(previous.distance, previous.type);
  return nextNearer;
}

}  // namespace nivalo
