// RouteDemo: the route demonstration as a source of fixes, beside the receiver and the demo
// track. It drives along a route on its own (the route's points, or the points of the track the
// route was made from) and gives one fix a step; guidance takes that fix as it takes any other,
// and reads nothing of the demo.
//
// Its speeds come from its own place along the route: it slows towards each manoeuvre as a
// driver would. Frame thread only; the route is read under the route hand-over's read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mapdata/map_types.h"
#include "routing/route.h"
#include "routing/route_progress.h"

namespace nivalo {

// Where the drive is between two points: the simulated position stepping from one to the next.
struct RouteDemoDrive {
  // Steps of a second of travel at `speed` (about 10 m each when slow) from `from` to `to`.
  void SetStep(ValuePoint from, ValuePoint to, float distance, int32_t speed);

  uint8_t repeat = 0;            // the drive starts again at the end
  uint32_t index = 0;            // into the source geometry
  double x = 0, y = 0, value = 0;
  double stepX = 0, stepY = 0, stepValue = 0;
  uint32_t stepsLeft = 0;
};

class RouteDemo {
 public:
  // From the route's start: the point it starts at and the speed to start at. Null when the
  // route gives no start.
  static std::unique_ptr<RouteDemo> AtItsStart(const Route& route, ValuePoint* start = nullptr,
                                               float* speed = nullptr);
  // From the route's segment nearest `from`: the point it starts at, its speed and the bearing
  // to turn to. Null when the route gives no segment.
  static std::unique_ptr<RouteDemo> NearPoint(const Route& route, MapPoint from, MapPoint way,
                                              ValuePoint* matched, float* speed, float* bearing);
  RouteDemo(const RouteDemo&) = delete;
  RouteDemo& operator=(const RouteDemo&) = delete;

  // The route is still the one the demo was started on.
  bool IsOn(const Route* route) const { return along_.IsOn(route); }
  // The drive starts again at the route's start once it has reached the end.
  void SetRepeat(bool on) { drive_.repeat = on ? 1 : 0; }

  // The next fix of the drive (kNone once it has ended).
  RouteDemoStep Step();
  // The street the drive is on.
  const std::u16string* StreetName() const { return along_.CurrentStreetName(); }
  // Where the drive is on the route: the end point of its segment, and arrived once it has
  // ended.
  uint32_t CurrentIndex() const { return along_.CurrentIndex(); }
  bool HasArrived() const { return along_.HasArrived(); }

 private:
  explicit RouteDemo(const Route& route) : along_(route, RouteProgress::DriveOnly{}) {}
  // One step along the route points, or along the track the route was made from.
  void StepAlongRoute(RouteDemoStep& out);
  void StepAlongSource(RouteDemoStep& out);

  // Where the drive is on the route: its segment, the manoeuvres and arrival (no figures).
  RouteProgress along_;
  RouteDemoDrive drive_;
};

}  // namespace nivalo
