// The route demo: a simulated position driven along the route points, one second of travel
// (or about 10 m when slow) per step, or along the points of the track a route was made from.
#include <cmath>

#include "routing/route.h"
#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

void Route::SetDemoStep(ValuePoint from, ValuePoint to, float distance, int32_t speed) {
  const float v = float(speed) * 0.2777778f;
  uint32_t n;
  if (v < 10)
    n = uint32_t(distance * 0.1f + 0.5f);
  else
    n = v < distance ? uint32_t(distance / v) + 1 : 1;
  Vec3 step{double(to.x) - from.x, double(to.y) - from.y, double(to.value) - double(from.value)};
  if (n > 0) {
    step = Vec3Divide(step, double(n));
    demoStepsLeft = n - 1;
  } else {
    demoStepsLeft = 0;
  }
  demoStepX = step.x;
  demoStepY = step.y;
  demoStepValue = step.z;
  demoX = from.x + step.x;
  demoY = from.y + step.y;
  demoValue = double(from.value) + step.z;
}

void Route::DemoStep(RouteDemoStep& out, MapPoint direction) {
  if (progressMode == 0) {
    DemoStepAlongSource(out, direction);
  } else if (progressMode == 1) {
    DemoStepAlongRoute(out);
  } else {
    out = RouteDemoStep{};
  }
}

void Route::DemoStepAlongRoute(RouteDemoStep& out) {
  out = RouteDemoStep{};
  const uint32_t n = points.count();
  if (n < 2 || manoeuvres.count() < n) return;
  uint32_t k = currentIndex == 0 ? 1 : std::min(currentIndex, n - 1);
  currentIndex = k;
  if (demoStepsLeft > 0) {
    --demoStepsLeft;
    demoX += demoStepX;
    demoY += demoStepY;
    demoValue += demoStepValue;
    out.state = k + 1 == n && demoStepsLeft == 0 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
    const MapPoint at{int32_t(demoX), int32_t(demoY)};
    const auto s = int32_t(CentralAngleAt(points[k - 1].Xy(), at, level) * kEarthRadius);
    const int32_t dn = distanceToNext - s, dp = distanceFromPrevious + s;
    out.speed = dp >= dn ? ApproachSpeed(dn, nextType) : ApproachSpeed(dp, previousType);
  } else if (k + 1 < n) {
    const uint32_t length = manoeuvres[k].length;
    if (k != nextIndex) {
      distanceFromPrevious += int32_t(length);
      distanceToNext -= int32_t(length);
    } else {
      AdvanceToFollowingManoeuvre();
    }
    const int32_t speed = distanceToNext <= distanceFromPrevious
                              ? ApproachSpeed(distanceToNext, nextType)
                              : ApproachSpeed(distanceFromPrevious, previousType);
    remainingLength -= length;
    currentBearing = float(SphericalBearing(points[k].Xy(), points[k + 1].Xy(), level));
    k += 1;
    currentIndex = k;
    const RoutePoint &a = points[k - 1], &b = points[k];
    SetDemoStep({a.x, a.y, a.value}, {b.x, b.y, b.value}, float(manoeuvres[k].length), speed);
    out.state = RouteDemoStep::kMoving;
    out.speed = speed;
    remainingTime -= manoeuvres[k].time;
  } else if (demoRepeat) {
    previousType = kManoeuvreStart;
    currentIndex = 1;
    previousIndex = 0;
    nextIndex = 0;
    distanceToNext = 0;
    distanceFromPrevious = 0;
    currentBearing = float(SphericalBearing(points[0].Xy(), points[1].Xy(), level));
    FindManoeuvresFromStart();
    const RoutePoint &a = points[0], &b = points[1];
    SetDemoStep({a.x, a.y, a.value}, {b.x, b.y, b.value}, float(manoeuvres[1].length), 0);
    out.state = RouteDemoStep::kFirst;
    stage = 1;
    remainingLength = totalLength;
    remainingTime = totalTime - manoeuvres[1].time;
    out.speed = manoeuvreDemoSpeed;
  } else {
    out.state = RouteDemoStep::kNone;
    arrived = 1;
    bearingAfterNext = 0;
  }
  if (out.state != RouteDemoStep::kNone) {
    out.position = {int32_t(demoX), int32_t(demoY), uint32_t(int32_t(demoValue))};
    out.bearing = currentBearing;
  }
}

void Route::DemoStepAlongSource(RouteDemoStep& out, MapPoint direction) {
  out = RouteDemoStep{};
  if (!sourceGeometry || sourceGeometry->points.count() < 3) return;
  const PointArray& s = sourceGeometry->points;
  const uint32_t n = s.count();
  bool moved = false;
  auto restart = [&](uint32_t index) {
    demoIndex = index;
    currentIndex = 1;
    remainingLength = totalLength;
    remainingTime = totalTime;
    out.state = RouteDemoStep::kFirst;
    moved = true;
  };
  if (reversed == 0) {
    if (demoIndex < n) ++demoIndex;
    if (demoIndex < n) {
      out.state = demoIndex == n - 1 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
      moved = true;
    } else {
      remainingLength = 0;
      remainingTime = 0;
      if (demoRepeat) restart(0);
    }
  } else if (reversed == 1) {
    if (demoIndex > 0) {
      --demoIndex;
      out.state = demoIndex == 0 ? RouteDemoStep::kLast : RouteDemoStep::kMoving;
      moved = true;
    } else {
      remainingLength = 0;
      remainingTime = 0;
      if (demoRepeat) restart(n - 1);
    }
  } else {
    return;
  }
  if (!moved) {
    out.state = RouteDemoStep::kNone;
    arrived = 1;
    return;
  }
  const MapPoint at = s[std::min(demoIndex, n - 1)];
  out.position = {at.x, at.y, 0};
  LocatePosition(at, &direction, &out.speed, &out.bearing);
}

}  // namespace nivalo
