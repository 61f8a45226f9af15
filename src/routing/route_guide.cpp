// Guidance along a route: where a guide is placed, and the frame's step.
#include "routing/route_guide.h"

#include "routing/route.h"

namespace nivalo {

std::unique_ptr<RouteGuide> RouteGuide::WhereTheCarJoins(const Route& route,
                                                         const CarPosition& car,
                                                         const RouteGuide* before) {
  std::unique_ptr<RouteGuide> guide(new RouteGuide(route));
  // The same route planned again: the car's time off it goes on, and with it what was said.
  if (before && &before->progress_.route() == &route)
    guide->progress_.TakeOffRouteTime(before->progress_);
  // The filter's first fixes give no settled heading: no way of driving to judge the car by.
  if (!guide->progress_.FollowFrom(car.at, car.settled ? car.way : MapPoint{0, 0}, car.speed))
    return nullptr;
  return guide;
}

std::unique_ptr<RouteGuide> RouteGuide::AtItsStart(const Route& route, ValuePoint* start,
                                                   float* speed) {
  std::unique_ptr<RouteGuide> guide(new RouteGuide(route));
  if (!guide->progress_.StartGuidance(start, speed, nullptr)) return nullptr;
  return guide;
}

std::unique_ptr<RouteGuide> RouteGuide::NearPoint(const Route& route, MapPoint from, MapPoint way,
                                                  ValuePoint* matched, float* speed,
                                                  float* bearing) {
  std::unique_ptr<RouteGuide> guide(new RouteGuide(route));
  if (!guide->progress_.UpdateProgress(from, way, matched, speed, bearing)) return nullptr;
  return guide;
}

GuideStep RouteGuide::Step(const CarPosition& car, const GuideFrame& frame) {
  GuideStep out;
  progress_.LocatePosition(car.at, &car.way, nullptr, nullptr);
  if (progress_.HasArrived()) {
    out.arrived = true;
    return out;
  }
  // A frame either moves the position or checks the route, never both.
  if (frame.moved || !frame.check) return out;
  const int32_t speed = car.speed;
  // Off the route the car is judged where the receiver puts it: the filtered position runs on
  // ahead along the way driven, and a car that turned back onto the route lies well past the
  // corner there, off the route for seconds after it is on it.
  const bool off = IsOffRoute();
  const GuidanceState* g =
      progress_.MatchAndCheckReroute(off ? car.fix : car.at, car.way, &speed, &car.fix);
  if (!g) return out;
  out.backOnRoute = off && !IsOffRoute();
  out.leftRoute = !off && IsOffRoute();
  // Only the planned route can be planned again; a followed track stays as it is.
  if (g->rerouteRequested && frame.mayReroute) {
    progress_.SetReroutePhrase();
    out.rerouteWanted = true;
  }
  out.figures = Figures();
  return out;
}

std::optional<GuidanceState> RouteGuide::Figures() const {
  if (!progress_.Guidance().valid) return std::nullopt;
  // The current point's name would point into the route's names.
  GuidanceState g = progress_.Guidance();
  g.currentPoint.MakeEmpty();
  const std::u16string* street = progress_.NextStreetName();
  g.nextStreet = street ? *street : std::u16string();
  return g;
}

}  // namespace nivalo
