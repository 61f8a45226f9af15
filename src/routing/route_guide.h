// RouteGuide: guidance along one route, as it stood when the guide was made. A guide exists only
// placed: where the car joins the route, or at the route's start for a route shown or driven
// from there; a route changed since gets a new guide, never a guide
// without a place. Each frame makes one step, inside the caller's one read of the route: the
// position goes in, and what the frame needs comes out (the figures, the prompts due, whether a
// reroute is wanted, arrival).
//
// The route is only read; the car's progress along it is the guide's own state. Frame thread
// only.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mapdata/map_types.h"
#include "routing/car_position.h"
#include "routing/guidance_state.h"
#include "routing/route_progress.h"

namespace nivalo {

class Route;
struct NearestRoadQuery;

// What a frame asks of the guide. Every step takes the position on along the route first.
struct GuideFrame {
  bool moved = false;       // the frame moved the position: no check in the same frame
  bool check = false;       // the route check may run (the own position is followed, the route
                            // is not the worker's)
  bool mayReroute = false;  // the route can be planned again (the planned route)
};

// What one frame of guidance gives the screen and the voice.
struct GuideStep {
  // The figures and, in `phrase`, the prompts due; none when the frame made no check.
  std::optional<GuidanceState> figures;
  bool rerouteWanted = false;
  bool arrived = false;
  // This step's check found the car back on the route after a time off it, or off it after a
  // time on it: the street shown is another from this check on.
  bool backOnRoute = false;
  bool leftRoute = false;
};

class RouteGuide {
 public:
  // Guidance from where the car joins the route (its start while the car is away from it or
  // drives against it); the time off the route goes on from `before` when that guided the same
  // route. Null when the route gives no place.
  static std::unique_ptr<RouteGuide> WhereTheCarJoins(const Route& route, const CarPosition& car,
                                                      const RouteGuide* before);
  // At the route's start, for a route shown whole or driven from there; the start, the speed to
  // start at. Null when the route gives no start.
  static std::unique_ptr<RouteGuide> AtItsStart(const Route& route, ValuePoint* start = nullptr,
                                                float* speed = nullptr);
  // Guidance from the route's segment nearest `from`, for a drive that starts there; the point
  // it starts at, its speed and the bearing to turn to.
  static std::unique_ptr<RouteGuide> NearPoint(const Route& route, MapPoint from, MapPoint way,
                                               ValuePoint* matched, float* speed, float* bearing);
  RouteGuide(const RouteGuide&) = delete;
  RouteGuide& operator=(const RouteGuide&) = delete;

  // The route is still the one this guide was placed on.
  bool IsOn(const Route* route) const { return progress_.IsOn(route); }
  // Placed on this route object, whatever it holds now: reads nothing of the route, so the
  // painter may ask while the route worker changes it.
  bool IsFor(const Route* route) const { return &progress_.route() == route; }

  // The frame's one step.
  GuideStep Step(const CarPosition& car, const GuideFrame& frame);

  // ---- what the tracker, the painter and the planner read ----
  // The figures last published, copied; none before any.
  std::optional<GuidanceState> Figures() const;
  // No figures until the next step publishes them.
  void ForgetFigures() { progress_.ForgetFigures(); }
  // The route's segment the position sticks to (see RouteProgress::MatchPosition).
  bool MatchPosition(MapPoint position, float xScale, NearestRoadQuery& query,
                     MapPoint way = {0, 0}, const MapPoint* fix = nullptr) const {
    return progress_.MatchPosition(position, xScale, query, way, fix);
  }
  uint32_t CurrentIndex() const { return progress_.CurrentIndex(); }
  // m from the position to the end point of its segment; -1 when not known.
  float DistanceToNextPoint() const { return progress_.DistanceToNextPoint(); }
  const ManoeuvreAhead& NextManoeuvre() const { return progress_.Next(); }
  bool IsOffRoute() const { return progress_.IsOffRoute(); }
  bool HasArrived() const { return progress_.HasArrived(); }
  const std::u16string* CurrentStreetName() const { return progress_.CurrentStreetName(); }
  // A new route was built for the car off the route: true for the first in the time off it.
  bool AnnounceNewRoute() { return progress_.AnnounceNewRoute(); }

 private:
  explicit RouteGuide(const Route& route) : progress_(route) {}

  RouteProgress progress_;
};

}  // namespace nivalo
