// The car's progress along one route: the segment the position is on, the next and following
// manoeuvres, the remaining figures, the time off the route, arrival and the announcement's
// stage. The route itself is only read: a progress belongs to one route as it stood when the
// progress was made (`Route::revision`), so a changed route gets a fresh progress and an
// unchanged one keeps its own.
//
// The guide (RouteGuide) holds one and places it, and the route demo (RouteDemo) drives its own,
// which keeps no remaining figures (nothing reads them of the demo's drive); where the car is
// placed on the route:
//   StartGuidance   the route demo begun at the start, and a route shown from its own start
//                   until the car reaches it: at point 0, whatever the position;
//   UpdateProgress  the route demo begun at a chosen point or at the position: on the nearest
//                   segment (Relocate), for a drive that starts there;
//   FollowFrom      guidance of a route just planned, planned again, changed or reached: where
//                   the car joins it, its start while the car is away from it or drives against
//                   it;
//   MatchAndCheckReroute  the frame's route check: on, off and back on the route, and the
//                   prompts of the time off it;
//   Relocate        the nearest segment along the way, for UpdateProgress;
//   LocatePosition  each fix while guided (the receiver's, the demo track's or the route
//                   demo's): on to the next segment once passed;
//   MatchPosition   each fix: the route's segment the position sticks to (only reads).
//
// It runs on the frame thread, reading the route under the route hand-over's read.
#pragma once
#include <cstdint>
#include <string>

#include "mapdata/map_types.h"
#include "routing/guidance_state.h"
#include "routing/route.h"

namespace nivalo {

struct NearestRoadQuery;

// The speeds guidance takes while it knows none (km/h): cruising, and at a manoeuvre's point;
// the demo drives at them.
inline constexpr int32_t kCruiseSpeed = 400;
inline constexpr int32_t kManoeuvreSpeed = 300;

// The time off the route: from the check that found the car off it to the one that found it
// back on a road of the route; each of its two prompts is given once in it, with the checks'
// other prompts.
struct OffRouteTime {
  uint8_t reroutingSaid = 0;  // "ReRouting"
  uint8_t newRouteSaid = 0;   // "RouteIn"
  uint8_t newRouteDue = 0;    // "RouteIn" goes with the next check's prompts
  bool Open() const { return reroutingSaid || newRouteSaid; }
  void End() { reroutingSaid = newRouteSaid = newRouteDue = 0; }
};

// A manoeuvre of the route as guidance sees it from a point: where it is, what it is, how far,
// the way on after it and the angle turned.
struct ManoeuvreAhead {
  uint32_t index = 0;
  uint32_t type = kManoeuvreNone;
  int32_t distance = 0;     // m
  float bearingAfter = 0;   // degrees
  float turnAngle = 0;      // degrees
};

class RouteProgress {
 public:
  explicit RouteProgress(const Route& route);
  RouteProgress(const RouteProgress&) = delete;
  RouteProgress& operator=(const RouteProgress&) = delete;

  const Route& route() const { return route_; }
  // The route is still the one this progress was made on.
  bool IsOn(const Route* route) const { return route == &route_ && route->revision == revision_; }

  // ---- placing the car (see the top of the file) ----------------------------------------------
  // Directions are {dx, dy} in map units, {0, 0} = none.
  bool StartGuidance(ValuePoint* start, float* speed, float* viewAngle);
  bool UpdateProgress(MapPoint position, MapPoint direction, ValuePoint* matched, float* speed,
                      float* bearing);
  // The position is placed where the car is on the route, or, while the car is not (away from
  // it, or driving against it), where it joins the route: its start, off the route, with the
  // figures counted from there, at the car's speed (km/h) as the first check counts them.
  bool FollowFrom(MapPoint position, MapPoint direction, int32_t speed);
  // With `fix`, where the receiver put the car: a car past a turn it did not take (see
  // TurnNotTaken) is given no prompt of the route ahead.
  GuidanceState* MatchAndCheckReroute(MapPoint position, MapPoint direction, const int32_t* speed,
                                      const MapPoint* fix = nullptr);
  float Relocate(MapPoint position, MapPoint direction, float* bearing);
  bool LocatePosition(MapPoint position, const MapPoint* direction, int32_t* speed, float* bearing);
  // With `way` (the way the car drives, {0, 0}: standing) a segment the car drives against is
  // not stuck to; with `fix`, neither is the route of a car past a turn it did not take.
  bool MatchPosition(MapPoint position, float xScale, NearestRoadQuery& query,
                     MapPoint way = {0, 0}, const MapPoint* fix = nullptr) const;
  // The fix lies straight on past a point where the route turns, at the start or the end of
  // the current segment: clearly nearer the line the car came along than the route's way on.
  // (Such a car is on the route until it is farther than the tolerance from it; its figures
  // count the way back to the corner, see PublishGuidance.)
  bool TurnNotTaken(MapPoint fix) const;

  // A position short of the current segment's start (a car that drove on past a turn the route
  // was taken round) counts the way back to that start.
  void PublishGuidance(MapPoint position, const int32_t* speed);
  // The published figures back to none, until the next check publishes them.
  void ForgetFigures() { guidance.Reset(); }
  int32_t ApproachSpeed(int32_t distance, uint32_t type) const;
  const std::u16string* CurrentStreetName() const;
  // The street the next manoeuvre leads onto (at the finish, the finish's own street); null
  // when the route has no such point or the point has no name.
  const std::u16string* NextStreetName() const;

  // ---- the time off the route and its prompts -------------------------------------------------
  void BuildVoicePhrase();
  // Asked for at every check while off the route: "ReRouting" once in the time off the route.
  void SetReroutePhrase();
  // A new route was built for the car off the route: true for the first in this time off the
  // route, whose prompt the next check gives; the later ones change the route silently.
  bool AnnounceNewRoute();
  // What a fresh progress on a route planned again carries over from the one it replaces.
  void TakeOffRouteTime(const RouteProgress& before) { offRouteTime = before.offRouteTime; }

  // ---- what the guide and the demo read -------------------------------------------------------
  // The end point of the segment the position is on.
  uint32_t CurrentIndex() const { return currentIndex; }
  // m from the position to that point; -1 when not known.
  float DistanceToNextPoint() const { return distanceToNextPoint; }
  // From the current point on, including its segment (m), and the segments after it (s).
  uint32_t RemainingLength() const { return remainingLength; }
  uint32_t RemainingTime() const { return remainingTime; }
  // The manoeuvre behind, ahead and the one after it (see the state below).
  const ManoeuvreAhead& Previous() const { return previous; }
  const ManoeuvreAhead& Next() const { return next; }
  const ManoeuvreAhead& Following() const { return following; }
  float CurrentBearing() const { return currentBearing; }
  bool IsOffRoute() const { return offRoute != 0; }
  bool HasArrived() const { return arrived != 0; }
  // The announcement's stage: 1 far, 2 approach, 3 immediate, 0 announced.
  uint32_t Stage() const { return stage; }
  // The figures and prompts last published.
  const GuidanceState& Guidance() const { return guidance; }

 private:
  // Tests set a progress up in a chosen state.
  friend struct RouteProgressProbe;
  // The route demo drives its own progress along the route: placed as the guide's is, without
  // the remaining length and time, nor the figures published from them.
  friend class RouteDemo;
  struct DriveOnly {};
  RouteProgress(const Route& route, DriveOnly);

  // ---- state ----------------------------------------------------------------------------------
  float distanceToNextPoint = -1.0f;  // m; -1 when not known
  // The remaining figures, kept (and published) only where they are read.
  const bool keepsFigures_ = true;
  uint32_t remainingLength = 0;       // from the current point on, including its segment
  uint32_t remainingTime = 0;         // segments after the current one
  uint32_t currentIndex = 0;  // end point of the segment the position is on
  // The manoeuvre behind (its distance to the start point of the current segment), ahead (from
  // that point) and the one after it (from the one ahead).
  ManoeuvreAhead previous, next, following;
  float currentBearing = 0;
  uint8_t offRoute = 0;
  OffRouteTime offRouteTime;
  uint8_t arrived = 0;
  uint32_t stage = 0;  // announcement: 1 far, 2 approach, 3 immediate, 0 announced
  GuidanceState guidance;

  // Whether the position is on the route, by the one test both the on-route and the off-route
  // check use: the nearest segment running along the travel direction (any segment for a car
  // that stands) within the tolerance. A car coming back (`returning`) must be nearer and drive
  // along the segment, so that one at the edge of the tolerance or crossing the route does not
  // go on and off it at every check.
  struct OnRouteMatch {
    bool on = false;
    uint32_t index = 0;  // end point of the segment found; the current index when none
    float distance = 0;  // m
    ValuePoint nearest;  // on that segment
  };
  OnRouteMatch MatchOnRoute(MapPoint position, MapPoint direction, bool returning) const;
  // The track point a drive along the track the route was made from starts at, and the one it
  // goes on to from near `position`.
  uint32_t SourceStartIndex() const;
  uint32_t SourceIndexNear(MapPoint position, MapPoint direction) const;
  // All figures for a position on the segment s -> s + 1: current index, bearing, previous,
  // next and following manoeuvre, remaining length and time; the announcement starts again.
  void MoveToSegment(uint32_t s);
  // The manoeuvre after point `from`; one found nowhere (from the route's end on) keeps
  // `unfound`'s index.
  ManoeuvreAhead ManoeuvreAfter(uint32_t from, uint32_t unfound) const;
  // The bearing of the segment leaving point i; 0 at the route's end.
  float BearingLeaving(uint32_t i) const;
  // The position on the first segment, with the next and following manoeuvre from point 0, as
  // at the start of guidance and of the demo.
  void FindManoeuvresFromStart();
  // The following manoeuvre becomes the next one (reached by the position or the demo).
  void AdvanceToFollowingManoeuvre();
  void ResetGuidanceFigures();

  const Route& route_;
  uint32_t revision_ = 0;
};

}  // namespace nivalo
