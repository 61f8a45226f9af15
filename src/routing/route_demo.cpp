// The route demo's drive: the simulated position stepping along the route's points (or the
// points of the track the route was made from), one second of travel (or about 10 m when slow) a
// step, at the speeds of its own place along the route.
#include "routing/route_demo.h"

#include <algorithm>
#include <cmath>

#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

// Splits the way into n equal steps and takes the first one at once, so stepsLeft counts those
// still to come. Below 10 m/s (36 km/h) a step is about 10 m: 100 m at speed 0 gives n = 10. Above
// that a step is at most a second of travel: 110 m at 72 km/h (20 m/s) gives 5.5, cut to 5, plus
// 1, so 6 steps.
void RouteDemoDrive::SetStep(ValuePoint from, ValuePoint to, float distance, int32_t speed) {
  const float v = float(speed) * 0.2777778f;
  uint32_t n;
  if (v < 10)
    n = uint32_t(distance * 0.1f + 0.5f);
  else
    n = v < distance ? uint32_t(distance / v) + 1 : 1;
  Vec3 step{double(to.x) - from.x, double(to.y) - from.y, double(to.value) - double(from.value)};
  // A slow way shorter than 5 m rounds to n = 0. The division is then skipped and the whole
  // difference is the one step, which lands on `to`.
  if (n > 0) {
    step = Vec3Divide(step, double(n));
    stepsLeft = n - 1;
  } else {
    stepsLeft = 0;
  }
  stepX = step.x;
  stepY = step.y;
  stepValue = step.z;
  x = from.x + step.x;
  y = from.y + step.y;
  value = double(from.value) + step.z;
}

std::unique_ptr<RouteDemo> RouteDemo::AtItsStart(const Route& route, ValuePoint* start,
                                                 float* speed) {
  std::unique_ptr<RouteDemo> demo(new RouteDemo(route));
  if (!demo->along_.StartGuidance(start, speed, nullptr)) return nullptr;
  RouteDemoDrive& drive = demo->drive_;
  if (route.progressMode == 1) {
    const RoutePoint &p0 = route.points[0], &p1 = route.points[1];
    // manoeuvres[i].length belongs to the segment that ends at point i, hence entry 1 for the
    // first segment. Speed 0 selects the steps of about 10 m.
    drive.SetStep({p0.x, p0.y, p0.value}, {p1.x, p1.y, p1.value},
                  float(route.manoeuvres[1].length), 0);
  } else {
    drive.index = demo->along_.SourceStartIndex();
  }
  return demo;
}

std::unique_ptr<RouteDemo> RouteDemo::NearPoint(const Route& route, MapPoint from, MapPoint way,
                                                ValuePoint* matched, float* speed,
                                                float* bearing) {
  std::unique_ptr<RouteDemo> demo(new RouteDemo(route));
  ValuePoint m;
  if (!demo->along_.UpdateProgress(from, way, &m, speed, bearing)) return nullptr;
  RouteDemoDrive& drive = demo->drive_;
  if (route.progressMode == 1) {
    // CurrentIndex is the end point of the matched segment, so the drive first covers what is left
    // of that segment from the matched point.
    const RoutePoint& to = route.points[demo->along_.CurrentIndex()];
    const auto metres = float(CentralAngleAt({m.x, m.y}, to.Xy(), route.level) * kEarthRadius);
    drive.SetStep(m, {to.x, to.y, to.value}, metres, 0);
  } else {
    drive.index = demo->along_.SourceIndexNear(from, way);
  }
  if (matched) *matched = m;
  return demo;
}

RouteDemoStep RouteDemo::Step() {
  RouteDemoStep step;
  const uint32_t mode = along_.route().progressMode;
  if (mode == 0) StepAlongSource(step);
  else if (mode == 1) StepAlongRoute(step);
  return step;
}

void RouteDemo::StepAlongRoute(RouteDemoStep& out) {
  RouteDemoDrive& demo = drive_;
  RouteProgress& p = along_;
  const Route& route = along_.route();
  out = RouteDemoStep{};
  const uint32_t n = route.points.count();
  if (!route.HasFigures()) return;
  // Kept between 1 and n - 1, because k - 1 is read as the start of the segment being driven.
  uint32_t k = p.currentIndex == 0 ? 1 : std::min(p.currentIndex, n - 1);
  p.currentIndex = k;
  if (demo.stepsLeft > 0) {
    --demo.stepsLeft;
    demo.x += demo.stepX;
    demo.y += demo.stepY;
    demo.value += demo.stepValue;
    out.state = k + 1 == n && demo.stepsLeft == 0 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
    const MapPoint at{int32_t(demo.x), int32_t(demo.y)};
    const auto s =
        int32_t(CentralAngleAt(route.points[k - 1].Xy(), at, route.level) * kEarthRadius);
    // Both stored distances hold for the start of the segment and change only once it is finished,
    // so the metres driven inside it go into copies. With 200 m to the next manoeuvre, 50 m from
    // the previous one and s = 100, dn is 100 and dp is 150: the next one is nearer and sets the
    // speed.
    const int32_t dn = p.next.distance - s, dp = p.previous.distance + s;
    out.speed = dp >= dn ? p.ApproachSpeed(dn, p.next.type) : p.ApproachSpeed(dp, p.previous.type);
  } else if (k + 1 < n) {
    // The segment ending at k is finished. Its length moves from the distance ahead to the
    // distance behind, unless k is the next manoeuvre itself, which then gives way to the
    // following one.
    const uint32_t length = route.manoeuvres[k].length;
    if (k != p.next.index) {
      p.previous.distance += int32_t(length);
      p.next.distance -= int32_t(length);
    } else {
      p.AdvanceToFollowingManoeuvre();
    }
    const int32_t speed = p.next.distance <= p.previous.distance
                              ? p.ApproachSpeed(p.next.distance, p.next.type)
                              : p.ApproachSpeed(p.previous.distance, p.previous.type);
    // Must come before k moves on: k is still the start of the new segment here.
    p.currentBearing =
        float(SphericalBearing(route.points[k].Xy(), route.points[k + 1].Xy(), route.level));
    k += 1;
    p.currentIndex = k;
    const RoutePoint &a = route.points[k - 1], &b = route.points[k];
    demo.SetStep({a.x, a.y, a.value}, {b.x, b.y, b.value}, float(route.manoeuvres[k].length),
                 speed);
    out.state = RouteDemoStep::kMoving;
    out.speed = speed;
  } else if (demo.repeat) {
    p.FindManoeuvresFromStart();
    const RoutePoint &a = route.points[0], &b = route.points[1];
    demo.SetStep({a.x, a.y, a.value}, {b.x, b.y, b.value}, float(route.manoeuvres[1].length), 0);
    out.state = RouteDemoStep::kFirst;
    p.stage = 1;
    out.speed = kManoeuvreSpeed;
  } else {
    // stepsLeft and the index stay as they are, so further calls end up here again until repeat is
    // switched on.
    out.state = RouteDemoStep::kNone;
    p.arrived = 1;
    p.next.bearingAfter = 0;
  }
  if (out.state != RouteDemoStep::kNone) {
    // Converting a negative double straight to an unsigned type is undefined, hence the int32_t in
    // between.
    out.position = {int32_t(demo.x), int32_t(demo.y), uint32_t(int32_t(demo.value))};
    out.bearing = p.currentBearing;
  }
}

void RouteDemo::StepAlongSource(RouteDemoStep& out) {
  RouteDemoDrive& demo = drive_;
  RouteProgress& p = along_;
  const Route& route = along_.route();
  MapPoint direction{0, 0};
  out = RouteDemoStep{};
  if (!route.sourceGeometry || route.sourceGeometry->points.count() < 3) return;
  const PointArray& s = route.sourceGeometry->points;
  const uint32_t n = s.count();
  bool moved = false;
  auto restart = [&](uint32_t index) {
    demo.index = index;
    p.currentIndex = 1;
    out.state = RouteDemoStep::kFirst;
    moved = true;
  };
  // The index moves before the point is read, so the point the drive stands on is not given again.
  // With 5 points from index 0 the steps give 1, 2 and 3 as kMoving and 4 as kLast; the next call
  // restarts at 0 or ends the drive.
  if (route.reversed == 0) {
    if (demo.index < n) ++demo.index;
    if (demo.index < n) {
      out.state = demo.index == n - 1 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
      moved = true;
    } else if (demo.repeat) {
      restart(0);
    }
  } else if (route.reversed == 1) {
    if (demo.index > 0) {
      --demo.index;
      out.state = demo.index == 0 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
      moved = true;
    } else if (demo.repeat) {
      restart(n - 1);
    }
  } else {
    return;
  }
  if (!moved) {
    out.state = RouteDemoStep::kNone;
    p.arrived = 1;
    return;
  }
  // A reversed drive handed an index beyond the points could still be past the end after one
  // decrement; it reads the last point instead.
  const MapPoint at = s[std::min(demo.index, n - 1)];
  out.position = {at.x, at.y, 0};
  p.LocatePosition(at, &direction, &out.speed, &out.bearing);
}


}  // namespace nivalo
