// The route demo: a simulated position driven along the route points, one second of travel
// (or about 10 m when slow) per step, or along the points of the track a route was made from.
#include <cmath>

#include "routing/route_progress.h"
#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

void RouteDemo::SetStep(ValuePoint from, ValuePoint to, float distance, int32_t speed) {
  const float v = float(speed) * 0.2777778f;
  uint32_t n;
  if (v < 10)
    n = uint32_t(distance * 0.1f + 0.5f);
  else
    n = v < distance ? uint32_t(distance / v) + 1 : 1;
  Vec3 step{double(to.x) - from.x, double(to.y) - from.y, double(to.value) - double(from.value)};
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

void RouteProgress::DemoStep(RouteDemoStep& out, MapPoint direction) {
  if (route_.progressMode == 0) {
    DemoStepAlongSource(out, direction);
  } else if (route_.progressMode == 1) {
    DemoStepAlongRoute(out);
  } else {
    out = RouteDemoStep{};
  }
}

void RouteProgress::DemoStepAlongRoute(RouteDemoStep& out) {
  out = RouteDemoStep{};
  const uint32_t n = route_.points.count();
  if (!route_.HasFigures()) return;
  uint32_t k = currentIndex == 0 ? 1 : std::min(currentIndex, n - 1);
  currentIndex = k;
  if (demo.stepsLeft > 0) {
    --demo.stepsLeft;
    demo.x += demo.stepX;
    demo.y += demo.stepY;
    demo.value += demo.stepValue;
    out.state = k + 1 == n && demo.stepsLeft == 0 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
    const MapPoint at{int32_t(demo.x), int32_t(demo.y)};
    const auto s =
        int32_t(CentralAngleAt(route_.points[k - 1].Xy(), at, route_.level) * kEarthRadius);
    const int32_t dn = next.distance - s, dp = previous.distance + s;
    out.speed = dp >= dn ? ApproachSpeed(dn, next.type) : ApproachSpeed(dp, previous.type);
  } else if (k + 1 < n) {
    const uint32_t length = route_.manoeuvres[k].length;
    if (k != next.index) {
      previous.distance += int32_t(length);
      next.distance -= int32_t(length);
    } else {
      AdvanceToFollowingManoeuvre();
    }
    const int32_t speed = next.distance <= previous.distance
                              ? ApproachSpeed(next.distance, next.type)
                              : ApproachSpeed(previous.distance, previous.type);
    remainingLength -= length;
    currentBearing =
        float(SphericalBearing(route_.points[k].Xy(), route_.points[k + 1].Xy(), route_.level));
    k += 1;
    currentIndex = k;
    const RoutePoint &a = route_.points[k - 1], &b = route_.points[k];
    demo.SetStep({a.x, a.y, a.value}, {b.x, b.y, b.value}, float(route_.manoeuvres[k].length),
                 speed);
    out.state = RouteDemoStep::kMoving;
    out.speed = speed;
    remainingTime -= route_.manoeuvres[k].time;
  } else if (demo.repeat) {
    FindManoeuvresFromStart();
    const RoutePoint &a = route_.points[0], &b = route_.points[1];
    demo.SetStep({a.x, a.y, a.value}, {b.x, b.y, b.value}, float(route_.manoeuvres[1].length), 0);
    out.state = RouteDemoStep::kFirst;
    stage = 1;
    remainingLength = route_.totalLength;
    remainingTime = route_.totalTime - route_.manoeuvres[1].time;
    out.speed = demo.manoeuvreSpeed;
  } else {
    out.state = RouteDemoStep::kNone;
    arrived = 1;
    next.bearingAfter = 0;
  }
  if (out.state != RouteDemoStep::kNone) {
    out.position = {int32_t(demo.x), int32_t(demo.y), uint32_t(int32_t(demo.value))};
    out.bearing = currentBearing;
  }
}

void RouteProgress::DemoStepAlongSource(RouteDemoStep& out, MapPoint direction) {
  out = RouteDemoStep{};
  if (!route_.sourceGeometry || route_.sourceGeometry->points.count() < 3) return;
  const PointArray& s = route_.sourceGeometry->points;
  const uint32_t n = s.count();
  bool moved = false;
  auto restart = [&](uint32_t index) {
    demo.index = index;
    currentIndex = 1;
    remainingLength = route_.totalLength;
    remainingTime = route_.totalTime;
    out.state = RouteDemoStep::kFirst;
    moved = true;
  };
  if (route_.reversed == 0) {
    if (demo.index < n) ++demo.index;
    if (demo.index < n) {
      out.state = demo.index == n - 1 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
      moved = true;
    } else {
      remainingLength = 0;
      remainingTime = 0;
      if (demo.repeat) restart(0);
    }
  } else if (route_.reversed == 1) {
    if (demo.index > 0) {
      --demo.index;
      out.state = demo.index == 0 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
      moved = true;
    } else {
      remainingLength = 0;
      remainingTime = 0;
      if (demo.repeat) restart(n - 1);
    }
  } else {
    return;
  }
  if (!moved) {
    out.state = RouteDemoStep::kNone;
    arrived = 1;
    return;
  }
  const MapPoint at = s[std::min(demo.index, n - 1)];
  out.position = {at.x, at.y, 0};
  LocatePosition(at, &direction, &out.speed, &out.bearing);
}

}  // namespace nivalo
