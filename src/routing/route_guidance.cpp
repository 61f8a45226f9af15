// Guidance on a route: matching the position to a segment, the figures to the next manoeuvre
// and to the destination, leaving the route and asking for a new one.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_units.h"
#include "routing/route.h"
#include "mapdata/square_raster.h"
#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

namespace {

const MapPoint* AsDirection(const MapPoint& d) { return d.x || d.y ? &d : nullptr; }

double Metres(double angle) { return angle * kEarthRadius; }

}  // namespace

void GuidanceState::Reset() {
  announcedDistance = 0;
  timeOfWholeSegments = 0;
  currentIndex = 0;
  manoeuvreIndex = 0;
  timeToManoeuvre = 0;
  timeToDestination = 0;
  speed = 0;
  type = kManoeuvreNone;
  followUpType = kManoeuvreNone;
  valid = 0;
  rerouteRequested = 0;
  ClearPhrase();
}

void GuidanceState::ClearPhrase() {
  phrase.resize(kPhraseSlots);
  for (std::u16string& s : phrase) s.clear();
}

void Route::ResetGuidanceFigures() {
  const int32_t announced = guidance.announcedDistance;
  guidance.Reset();
  guidance.announcedDistance = announced;
}

int32_t Route::ApproachSpeed(int32_t d, uint32_t type) const {
  const int32_t high = cruiseDemoSpeed, low = manoeuvreDemoSpeed;
  switch (type) {
    case kManoeuvreAheadLeft:
    case kManoeuvreAheadRight:
    case kManoeuvreKeepLeft:
    case kManoeuvreKeepRight:
    case kManoeuvreStart:
      if (d <= 200) return low + (high - low) * d / 200;
      return high;
    case kManoeuvreTurnLeft:
    case kManoeuvreTurnRight:
    case kManoeuvreSharpLeft:
    case kManoeuvreSharpRight:
    case kManoeuvreUTurnLeft:
    case kManoeuvreUTurnRight:
    case kManoeuvreFinish:
      if (d <= 300) return low + (high - low) * d / 300;
      return high;
    default:
      return high;
  }
}

const std::u16string* Route::CurrentStreetName() const {
  return currentIndex < points.count() ? points[currentIndex].name : nullptr;
}

const std::u16string* Route::NextStreetName() const {
  // A point carries the street of the segment that ends there: the one after the manoeuvre
  // point names the street turned onto.
  const uint32_t n = points.count();
  if (nextIndex >= n) return nullptr;
  return points[nextIndex + 1 < n ? nextIndex + 1 : nextIndex].name;
}

float Route::FindNearestOnRoute(MapPoint p, const MapPoint* direction, float radius,
                                ValuePoint* nearest, SegmentRecord* segment) const {
  if (cellIndex.empty()) return 20000000.0f;
  const double scale = std::ldexp(1.0, level);
  const auto hy = int32_t(scale * (double(radius) * 0.5) * 2.4985079e-8);
  auto hx = int32_t(std::ldexp(1.0, level - 1));
  const double c = std::cos(p.y * 2.0 * 3.14159265358979323846 / scale);
  if (c > 0) {
    const double wide = hy / c;
    if (wide < hx) hx = int32_t(wide);
  }
  const auto& [squareSize, cells] = *cellIndex.begin();
  SquareGrid grid;
  if (!grid.SetSquareSize(squareSize) || !grid.SetAroundPointRadius(p, level, hx, hy))
    return float(3.14159265358979323846 * kEarthRadius);
  const MapPoint* dir = direction ? AsDirection(*direction) : nullptr;
  const GeoReference g = GeoReference::FromPoint(p);
  const uint32_t n = points.count();
  const uint32_t perRow = kArcSecondsPerCircle / squareSize;
  float best = 3.14159265f;
  auto examine = [&](uint32_t from, uint32_t to) {
    ValuePoint np;
    SegmentRecord sr;
    const float d = DistanceToRoutePolyline(&points[from], to - from + 1, false, g, dir, &np, &sr);
    if (d < best) {
      best = d;
      if (nearest) {
        nearest->x = np.x;
        nearest->y = np.y;
      }
      if (segment) *segment = {sr.first + int32_t(from), sr.second + int32_t(from), sr.flag};
    }
  };
  for (int32_t r = 0; r < grid.rectCount; ++r) {
    const RectI& rect = grid.rects[r];
    for (int32_t row = rect.y0; row <= rect.y1; ++row) {
      for (int32_t col = rect.x0; col <= rect.x1; ++col) {
        const uint32_t id = uint32_t(col) + uint32_t(row) * perRow;
        auto cell = cells.find(id);
        if (cell == cells.end()) continue;
        for (const std::vector<uint32_t>& list : cell->second) {
          for (size_t at = 0; at < list.size();) {
            size_t end = at;
            while (end + 1 < list.size() && list[end + 1] == list[end] + 1) ++end;
            const uint32_t first = list[at], last = list[end];
            at = end + 1;
            if (last >= n) continue;
            uint32_t to = last;
            if (last + 1 < n && !RegionListContainsPoint(grid, points[last + 1].Xy(), level))
              to = last + 1;
            examine(first > 0 ? first - 1 : first, to);
          }
        }
      }
    }
  }
  // A long segment is looked at as a cell of its way would show it: from the point before it.
  for (uint32_t start : longSegments) {
    bool meets = false;
    for (int32_t r = 0; r < grid.rectCount && !meets; ++r)
      meets = LongSegmentMeets(start, grid.rects[r]);
    if (meets) examine(start > 0 ? start - 1 : start, start + 1);
  }
  return float(double(best) * kEarthRadius);
}

void Route::FindManoeuvresFromStart() {
  const ManoeuvreInfo next = FindNextManoeuvre(0, &nextIndex);
  bearingAfterNext = next.bearing;
  distanceToNext = int32_t(next.distance);
  nextType = next.type;
  turnAngleNext = next.turnAngle;
  const ManoeuvreInfo following = FindNextManoeuvre(nextIndex, &followingIndex);
  followingType = following.type;
  distanceNextToFollowing = int32_t(following.distance);
  bearingAfterFollowing = following.bearing;
  turnAngleFollowing = following.turnAngle;
}

void Route::AdvanceToFollowingManoeuvre() {
  nextIndex = followingIndex;
  distanceToNext = distanceNextToFollowing;
  distanceFromPrevious = 0;
  nextType = followingType;
  turnAngleNext = turnAngleFollowing;
  bearingAfterNext = nextIndex + 1 < points.count()
                         ? float(SphericalBearing(points[nextIndex].Xy(),
                                                  points[nextIndex + 1].Xy(), level))
                         : 0.0f;
  const ManoeuvreInfo following = FindNextManoeuvre(nextIndex, &followingIndex);
  followingType = following.type;
  distanceNextToFollowing = int32_t(following.distance);
  bearingAfterFollowing = following.bearing;
  turnAngleFollowing = following.turnAngle;
  stage = 1;
}

float Route::Relocate(MapPoint p, MapPoint direction, float* bearing) {
  const uint32_t n = points.count();
  if (n < 2 || manoeuvres.count() < n) return 20000000.0f;
  ValuePoint np;
  SegmentRecord sr;
  const float d = FindNearestOnRoute(p, AsDirection(direction), onRouteTolerance, &np, &sr);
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

void Route::MoveToSegment(uint32_t s) {
  const uint32_t n = points.count();
  s = std::min(s, n - 2);
  stage = 1;
  const uint32_t k = s + 1;
  currentIndex = k;
  currentBearing = float(SphericalBearing(points[s].Xy(), points[k].Xy(), level));
  const ManoeuvreInfo previous = FindPreviousManoeuvre(k, &previousIndex);
  distanceFromPrevious = int32_t(previous.distance) - int32_t(manoeuvres[k].length);
  previousType = previous.type;
  const ManoeuvreInfo next = FindNextManoeuvre(s, &nextIndex);
  nextType = next.type;
  distanceToNext = int32_t(next.distance);
  turnAngleNext = next.turnAngle;
  const ManoeuvreInfo following = FindNextManoeuvre(nextIndex, &followingIndex);
  followingType = following.type;
  distanceNextToFollowing = int32_t(following.distance);
  bearingAfterFollowing = following.bearing;
  turnAngleFollowing = following.turnAngle;
  remainingLength = 0;
  remainingTime = 0;
  for (uint32_t i = k; i < manoeuvres.count(); ++i) {
    remainingLength += manoeuvres[i].length;
    if (i > k) remainingTime += manoeuvres[i].time;
  }
  bearingAfterNext = nextIndex + 1 < n ? float(SphericalBearing(points[nextIndex].Xy(),
                                                                points[nextIndex + 1].Xy(), level))
                                       : 0.0f;
  distanceToNextPoint = -1.0f;
}

bool Route::SkipsViaPoint(uint32_t, uint32_t) const { return false; }

bool Route::IsStraightStart(uint32_t) const { return false; }

Route::OnRouteMatch Route::MatchOnRoute(MapPoint p, MapPoint direction, bool returning) const {
  // A car coming back must be within this share of the tolerance and drive within 30 degrees
  // of the segment's own direction.
  constexpr float kReturnShare = 0.5f;
  constexpr double kReturnCosine = 0.8660254;
  OnRouteMatch m;
  m.index = currentIndex;
  const uint32_t n = points.count();
  if (n < 2) return m;
  const MapPoint* dir = AsDirection(direction);
  SegmentRecord sr;
  m.distance = FindNearestOnRoute(p, dir, onRouteTolerance, &m.nearest, &sr);
  if (sr.first < 0) return m;
  m.index = std::min(uint32_t(sr.first) + 1, n - 1);
  if (!(m.distance < onRouteTolerance * (returning ? kReturnShare : 1.0f))) return m;
  if (returning && dir) {
    // Map units run shorter east-west by the cosine of the latitude.
    const double c = std::cos(p.y * 2.0 * 3.14159265358979323846 / std::ldexp(1.0, level));
    const double sx = (double(points[m.index].x) - points[m.index - 1].x) * c;
    const double sy = double(points[m.index].y) - points[m.index - 1].y;
    const double vx = double(dir->x) * c, vy = double(dir->y);
    const double lengths = std::hypot(sx, sy) * std::hypot(vx, vy);
    if (lengths > 0 && (sx * vx + sy * vy) < kReturnCosine * lengths) return m;
  }
  m.on = true;
  return m;
}

bool Route::StartGuidance(ValuePoint* start, float* speed, float* viewAngle) {
  ResetGuidanceFigures();
  const uint32_t n = points.count();
  ValuePoint at;
  if (progressMode == 1) {
    if (n < 2 || manoeuvres.count() < 2) return false;
    demoIndex = 0;
    const RoutePoint &p0 = points[0], &p1 = points[1];
    SetDemoStep({p0.x, p0.y, p0.value}, {p1.x, p1.y, p1.value}, float(manoeuvres[1].length), 0);
    at = {p0.x, p0.y, p0.value};
  } else if (progressMode == 0) {
    if (!sourceGeometry || sourceGeometry->points.count() < 3 || n == 0) return false;
    demoIndex = reversed == 1 ? sourceGeometry->points.count() - 1 : 0;
    const MapPoint s = sourceGeometry->points[demoIndex];
    at = {s.x, s.y, 0};
  } else {
    return false;
  }
  previousType = kManoeuvreStart;
  currentIndex = 1;
  previousIndex = 0;
  nextIndex = 0;
  distanceToNext = 0;
  distanceFromPrevious = 0;
  currentBearing =
      float(SphericalBearing(points[0].Xy(), points[n > 1 ? 1 : 0].Xy(), level));
  FindManoeuvresFromStart();
  if (speed) *speed = float(manoeuvreDemoSpeed);
  if (start) *start = at;
  if (viewAngle) {
    float v = 90.0f - currentBearing;
    *viewAngle = v < 0 ? v + 360.0f : v;
  }
  distanceToNextPoint = -1.0f;
  remainingLength = totalLength;
  remainingTime = totalTime - (manoeuvres.count() > 1 ? manoeuvres[1].time : 0);
  stage = 1;
  offRoute = 0;
  arrived = 0;
  PublishGuidance({at.x, at.y}, &manoeuvreDemoSpeed);
  return true;
}

bool Route::UpdateProgress(MapPoint p, MapPoint direction, ValuePoint* matched, float* speed,
                           float* bearing) {
  ResetGuidanceFigures();
  const uint32_t n = points.count();
  if (progressMode == 1) {
    if (n < 2) return false;
    Relocate(p, direction, bearing);
    demoIndex = 0;
    const ValuePoint m = guidance.matchedPosition;
    const RoutePoint& to = points[currentIndex];
    const auto metres = float(Metres(CentralAngleAt({m.x, m.y}, to.Xy(), level)));
    SetDemoStep(m, {to.x, to.y, to.value}, metres, 0);
    if (matched) *matched = m;
  } else if (progressMode == 0) {
    if (!sourceGeometry || sourceGeometry->points.count() < 3 || n < 2) return false;
    const PointArray& s = sourceGeometry->points;
    SegmentRecord sr;
    DistanceToPointPolyline(s.data(), s.count(), p, AsDirection(direction), nullptr, &sr);
    const uint32_t j = sr.second >= 0 ? uint32_t(sr.second) : 0;
    if (reversed == 0) demoIndex = std::min(j + 1, s.count() - 1);
    if (reversed == 1) demoIndex = j;
    if (matched) *matched = {s[demoIndex].x, s[demoIndex].y, 0};
    Relocate(p, direction, bearing);
  } else {
    return false;
  }
  offRoute = 0;
  arrived = 0;
  if (speed) *speed = float(manoeuvreDemoSpeed);
  PublishGuidance(p, &manoeuvreDemoSpeed);
  return true;
}

bool Route::FollowFrom(MapPoint p, MapPoint direction) {
  if (!UpdateProgress(p, direction, nullptr, nullptr, nullptr)) return false;
  if (progressMode != 1 || manoeuvres.count() < points.count() ||
      MatchOnRoute(p, direction, false).on)
    return true;
  // Not on it: a position matched elsewhere (behind the car, or a stretch beyond a bend that
  // happens to run its way) would count the route from a place the car has not reached.
  MoveToSegment(0);
  offRoute = 1;
  PublishGuidance(points[0].Xy(), &manoeuvreDemoSpeed);
  return true;
}

GuidanceState* Route::MatchAndCheckReroute(MapPoint p, MapPoint direction, const int32_t* speed) {
  const uint32_t n = points.count();
  if (manoeuvres.count() < 2 || n < 2) return nullptr;
  guidance.ClearPhrase();
  bool viaPointPassedBy = false;
  // The next manoeuvre and its prompts are those of the new position. A car that has left out
  // a via point is on the route past it: the route leads on from there, and the driver is told
  // that it changed.
  auto moveTo = [&](const OnRouteMatch& m) {
    viaPointPassedBy = SkipsViaPoint(currentIndex, m.index);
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
    const auto d0 = float(Metres(DistanceToRoutePoints(&points[a], 2, true, p, nullptr, &m, nullptr)));
    guidance.matchedPosition = m;
    if (d0 > onRouteTolerance) {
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
    BuildVoicePhrase();
    guidance.rerouteRequested = 0;
    // The time off the route ends only when the car is back on it by the stricter test: a
    // route planned again next to a car that crosses it does not start a new one, nor does a
    // straight line laid from where the car was.
    if (rerouteAnnounced || newRouteAnnounced) {
      const OnRouteMatch back = MatchOnRoute(p, direction, true);
      if (back.on && !IsStraightStart(back.index)) rerouteAnnounced = newRouteAnnounced = 0;
    }
  }
  return &guidance;
}

void Route::PublishGuidance(MapPoint p, const int32_t* speed) {
  guidance.valid = 1;
  const uint32_t n = points.count();
  if (n == 0) return;
  const uint32_t k = std::min(currentIndex, n - 1);
  auto lengthOf = [&](uint32_t i) { return i < manoeuvres.count() ? manoeuvres[i].length : 0u; };
  auto timeOf = [&](uint32_t i) { return i < manoeuvres.count() ? manoeuvres[i].time : 0u; };
  int32_t s = 0;
  if (k > 0) {
    ValuePoint np;
    SegmentRecord sr;
    DistanceToRoutePoints(&points[k - 1], 2, false, p, nullptr, &np, &sr);
    if (sr.flag == 0)
      s = int32_t(Metres(CentralAngleAt(points[k - 1].Xy(), {np.x, np.y}, level)));
    else if (sr.second == 1)
      s = int32_t(lengthOf(k));
  }
  guidance.distanceToDestination = int32_t(remainingLength) - s;
  guidance.currentIndex = k;
  guidance.manoeuvreIndex = nextIndex;
  guidance.currentPoint = points[k];
  guidance.bearingAfterManoeuvre = bearingAfterNext;
  guidance.turnAngle = turnAngleNext;
  guidance.type = nextType;
  uint32_t t = 0;
  for (uint32_t i = k + 1; i <= nextIndex && i < n; ++i) t += timeOf(i);
  guidance.timeOfWholeSegments = t;
  guidance.distanceToManoeuvre = distanceToNext - s;
  guidance.announcedDistance = guidance.distanceToManoeuvre;
  if (nextIndex < n) {
    const RoutePoint& m = points[nextIndex];
    guidance.manoeuvrePosition = {m.x, m.y, m.value};
  }
  int32_t v;
  if (speed) {
    v = *speed;
  } else {
    const int32_t fromPrevious = distanceFromPrevious + s;
    const bool nextNearer = fromPrevious > guidance.distanceToManoeuvre;
    v = ApproachSpeed(std::min(guidance.distanceToManoeuvre, fromPrevious),
                      nextNearer ? nextType : previousType);
  }
  v = std::abs(v);
  guidance.speed = v;
  const int32_t rest = int32_t(lengthOf(k)) - s;
  const int32_t restTime =
      v >= 3 ? int32_t(float(rest) * 3.6f / float(v)) : int32_t(float(rest) * 1.1999999f);
  guidance.timeToManoeuvre = t + uint32_t(restTime);
  guidance.timeToDestination = remainingTime + uint32_t(restTime);
}

bool Route::MatchPosition(MapPoint p, float xScale, NearestRoadQuery& query) const {
  query.streetName.clear();
  const uint32_t n = points.count();
  if (n == 0 || offRoute || arrived) return false;
  const uint32_t k = std::min(currentIndex, n - 1);
  // The street of `named`, the distance, the matched point and the segment a -> b's direction.
  auto fill = [&](uint32_t a, uint32_t b, uint32_t named, ValuePoint at, double metres) {
    if (points[named].name) query.streetName = *points[named].name;
    RoadCandidate c;
    c.nearest = {at.x, at.y};
    c.value = int32_t(at.value);
    c.sx = TruncToInt(double(float(int64_t(points[b].x) - points[a].x) * xScale));
    c.sy = TruncToInt(double(int64_t(points[b].y) - points[a].y));
    c.roadId = uint32_t(points[b].roadId);
    c.name = query.streetName;
    query.found.assign(1, c);
    query.bestDistance[0] = int32_t(metres);
  };
  if (k > 0) {
    ValuePoint p1, p2;
    const double d1 = Metres(DistanceToRoutePoints(&points[k - 1], 2, true, p, nullptr, &p1, nullptr));
    const double d2 = k < n - 1
                          ? Metres(DistanceToRoutePoints(&points[k], 2, true, p, nullptr, &p2, nullptr))
                          : kEarthRadius;
    if (!(d1 < onRouteTolerance) && !(d2 < onRouteTolerance)) return false;
    if (d1 < d2)
      fill(k - 1, k, k, p1, d1);
    else
      fill(k, k + 1, k + 1, p2, d2);
    return true;
  }
  const auto d = int32_t(Metres(CentralAngleAt(p, points[0].Xy(), level)));
  query.bestDistance[0] = d;
  if (!(float(d) < onRouteTolerance)) return false;
  fill(0, n > 1 ? 1 : 0, 0, {points[0].x, points[0].y, 0}, d);
  return true;
}

bool Route::LocatePosition(MapPoint p, const MapPoint* direction, int32_t* speed, float* bearing) {
  const uint32_t n = points.count();
  if (n < 2 || manoeuvres.count() < n) return false;
  const MapPoint* dir = direction ? AsDirection(*direction) : nullptr;
  uint32_t k = std::clamp(currentIndex, 1u, n - 1);
  currentIndex = k;
  distanceToNextPoint = float(Metres(CentralAngleAt(p, points[k].Xy(), level)));
  const double dA = Metres(DistanceToRoutePoints(&points[k - 1], 2, false, p, dir, nullptr, nullptr));
  const double dB = k < n - 1
                        ? Metres(DistanceToRoutePoints(&points[k], 2, false, p, dir, nullptr, nullptr))
                        : kEarthRadius;
  const bool nextNearer = dB < dA;
  if (nextNearer && k < manoeuvres.count() - 1) {
    const uint32_t length = manoeuvres[k].length;
    remainingLength -= length;
    if (k < nextIndex) {
      distanceFromPrevious += int32_t(length);
      distanceToNext -= int32_t(length);
    } else {
      AdvanceToFollowingManoeuvre();
    }
    currentBearing = float(SphericalBearing(points[k].Xy(), points[k + 1].Xy(), level));
    k += 1;
    currentIndex = k;
    remainingTime -= manoeuvres[k].time;
    distanceToNextPoint = float(Metres(CentralAngleAt(p, points[k].Xy(), level)));
  }
  if (k == manoeuvres.count() - 1 && distanceToNextPoint < 15.0f) arrived = 1;
  if (bearing) *bearing = currentBearing;
  if (speed)
    *speed = distanceToNext < distanceFromPrevious ? ApproachSpeed(distanceToNext, nextType)
                                                   : ApproachSpeed(distanceFromPrevious, previousType);
  return nextNearer;
}

}  // namespace nivalo
