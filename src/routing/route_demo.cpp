// The route demo's steps: the simulated position between two points, one second of travel (or
// about 10 m when slow) a step.
#include <cmath>

#include "routing/route_demo.h"
#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

void RouteDemoDrive::SetStep(ValuePoint from, ValuePoint to, float distance, int32_t speed) {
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

}  // namespace nivalo

namespace nivalo {

std::unique_ptr<RouteDemo> RouteDemo::AtItsStart(const Route& route, ValuePoint* start,
                                                 float* speed) {
  std::unique_ptr<RouteDemo> demo(new RouteDemo(route));
  if (!demo->along_.StartGuidance(start, speed, nullptr, &demo->drive_)) return nullptr;
  return demo;
}

std::unique_ptr<RouteDemo> RouteDemo::NearPoint(const Route& route, MapPoint from, MapPoint way,
                                                ValuePoint* matched, float* speed,
                                                float* bearing) {
  std::unique_ptr<RouteDemo> demo(new RouteDemo(route));
  if (!demo->along_.UpdateProgress(from, way, matched, speed, bearing, &demo->drive_))
    return nullptr;
  return demo;
}

RouteDemoStep RouteDemo::Step() {
  RouteDemoStep step;
  along_.DemoStep(drive_, step, {0, 0});
  return step;
}

}  // namespace nivalo
