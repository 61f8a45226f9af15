// PositionTracker: the own position as the map view knows it. Each fix goes through the filter,
// is matched to the followed route or stuck to the nearest road, and becomes the heading and
// the two points the view animates between; the tracker also owns the guide along the followed
// route (RouteGuide) and hands it the position once a frame. It runs on the main thread only.
//
// The map view owns it and hands it, per call, what it reads of the view (TrackingView): the
// camera's scale at the position, the followed route under the route hand-over and the maps.
// What a fix does to the camera (turning, the speed view) is the view's: the tracker only
// reports the new heading.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapdata/map_file.h"
#include "mapdata/map_types.h"
#include "plugin_api/plugin_api.h"
#include "routing/guidance_state.h"
#include "routing/position_filter.h"
#include "routing/route_demo.h"
#include "routing/route_guide.h"

namespace nivalo {

class MapSet;
class PointAnimator;
class Route;
class RouteHandOver;

// What the tracker reads of the view for one call.
struct TrackingView {
  // The camera's scale at the position; map units: a turn is 2^zoomExponent units.
  float metresPerUnitX = 0, metresPerUnitY = 0, cosLatitude = 1;
  uint8_t zoomExponent = 26;
  // The map turns along the route ahead: the heading follows the route, not the movement.
  bool turnsAlongRoute = false;
  // The route the view follows (borrowed, may be null), the planned route, and the hand-over
  // that guards both against the route worker.
  Route* followedRoute = nullptr;
  const Route* plannedRoute = nullptr;
  RouteHandOver* handOver = nullptr;
  // The maps whose finest layer the roads are searched in; null: none.
  MapSet* mapSet = nullptr;
};

class PositionTracker {
 public:
  // ---- fixes ----

  // One fix (interval: ms since the last, 0 for a peer's): filtered, matched to the followed
  // route or stuck to the nearest road, and turned into the heading. False for a record without
  // a fix: the position is lost and the view does not follow.
  bool OnGpsFix(const GpsFix& fix, uint32_t interval, const TrackingView& view);
  // A simulated fix at an exact position; the ms its movement takes at the fix's speed.
  uint32_t ApplySimulatedFix(const GpsFix& fix, const Vector3i& exact, const TrackingView& view);
  // The street at the position, searched within 50 m when not known yet.
  std::u16string CurrentStreetName(const TrackingView& view);

  // ---- the route demonstration ----

  // A drive of the route demo along the route at one place (placement 0 its start, 1
  // `viewPoint`, 2 the filtered position) with a fresh guide there; the filter's history is
  // cleared. The speed and the point to start from; null when the route or the position gives
  // none.
  std::unique_ptr<RouteDemo> PlaceOnRoute(const Route& route, int32_t placement,
                                          const Vector3i& viewPoint, float* speed, Vector3i* at);
  // The demonstration's first step: a fresh filter heading along `bearing` (degrees from north).
  void BeginRouteDemo(float bearing);
  // After each step: the street the demo drives on is the current one, and the step may be
  // animated.
  void EndRouteDemoStep(const std::u16string& street);
  // A drive begun at the route's start gets a guide there. False when the route gives none.
  bool GuideFromItsStart(const Route& route);

  // ---- guidance along the followed route ----
  // The tracker owns the guide. It holds while the route it was placed on stands: a route
  // changed or another route followed gets a guide placed anew, which goes on with the time off
  // the route when the route is the same one planned again. Frame thread only; the route is read
  // under the hand-over's read.

  // The frame's one step of guidance along the followed route, inside one read of it: a route
  // changed since the guide was placed gets a guide placed where the car is first. Arrived
  // also when no route is followed; nothing while route work holds the route.
  GuideStep Guide(const TrackingView& view, const GuideFrame& frame, const float* speed);
  // The guide on the route as it stands, or null when none was placed on it since it changed.
  const RouteGuide* GuideOn(const Route* route) const;
  // Guidance of a route made ready: a guide on the route as it stands goes on when `goOn` (the
  // route was guided and did not change), else one is placed where the car joins it. True when
  // a guide is placed.
  bool FollowRoute(const Route* followed, bool goOn);
  // Guidance is over (finished or detached): no guide.
  void DropGuide() { guide_.reset(); }
  // No figures of the route until the guide's next step publishes them.
  void ForgetRouteFigures(const Route* route) {
    if (guide_ && guide_->IsOn(route)) guide_->ForgetFigures();
  }
  // A guide was placed on this route object, whatever it holds now: asked without the route's
  // read.
  bool HasGuideFor(const Route* route) const { return guide_ && guide_->IsFor(route); }
  // A new route was built for the car off the route (the guide of the route it replaces goes
  // on with the time off the route): true for the first in the time off the route.
  bool AnnounceNewRoute();
  // A route whose start the driver chose: unless the position is within the route's tolerance
  // of its first point, the route is shown from that point (a guide there) and its figures are
  // returned; else none.
  std::optional<GuidanceState> ShowRouteFromItsStart(const Route* followed);
  // The position has come within the route's tolerance of its first point.
  bool IsPositionAtRouteStart(const Route* followed) const;
  // The figures the guide on the route last published, copied; none before it published any.
  std::optional<GuidanceState> RouteFigures(const Route* followed) const;
  // The end point of the route's segment the car is on; 0 without a guide on it.
  uint32_t RouteIndexOn(const Route* route) const;

  // ---- placing and resetting ----

  // Before the first fix: no fix, no position to animate, no day-and-night check taken.
  void ForgetFixes();
  // A fresh filter at the fix's place; the shown position jumps there.
  void ResetPosition(const GpsFix& fix);
  // A fresh filter (a peer's fix follows).
  void ResetFilter() { positionFilter.Reset(); }
  // The filter restarts at a map point or at degrees (the start position set by hand).
  void ResetFilterTo(const Vector3i& units) { positionFilter.ResetToUnits(units); }
  void ResetFilterToDegrees(PointF degrees) { positionFilter.ResetToDegrees(degrees.x, degrees.y); }
  // True once, for the first fix: the day-and-night check takes it.
  bool TakeFirstFix();
  // The view's position animator moves the shown position from the last fix's point.
  void BindPositionAnimator(PointAnimator& animator);
  // The shown position, which the view animates, wraps and, while it has no fix, sets.
  Vector3i& ShownPosition() { return filteredPosition; }

  // ---- what the view and the program read ----

  bool HasPosition() const { return positionFilter.IsInitialised(); }
  MapPoint GetDisplayedPosition() const { return {fixPosition.x, fixPosition.y}; }
  // No valid position in hand (before the first fix and after a record without one): no
  // animation, no reroute check, no manual-route drawing, a faded pointer.
  bool IsBusy() const { return busy != 0; }
  // The last fix moved the position: its change may be animated.
  bool MayAnimate() const { return animate != 0; }
  const GpsFix& LastFix() const { return lastFix; }
  // The filtered own position (map units), the point the view follows.
  const Vector3i& FilteredPosition() const { return filteredPosition; }
  float AverageSpeed() const { return positionFilter.AverageSpeed(); }
  const PositionFilter& Filter() const { return positionFilter; }
  // Degrees, counter-clockwise from east.
  float Heading() const { return heading; }
  // The way the car last drove (map units: the step of the last fix that moved it), kept while
  // it stands; (0, 0) before it has driven.
  MapPoint LastMovement() const { return lastMovement; }
  // m^2: twice the distance driven since the last fix, squared.
  float MatchRadiusSquared() const { return matchRadiusSquared; }
  // 0 before the first fix, 1 when it came, 2 once the day-and-night check took it.
  int32_t FirstFixState() const { return firstFixState; }
  // The filtered position as guidance takes it; the speed given, else the last fix's.
  CarPosition Car(const float* speed = nullptr) const;

  // ---- settings ----

  // Stick to the followed route; stick to a road within `metres` (0: never); the smallest turn
  // and speed of the track (degrees, km/h), which nothing uses yet.
  void SetStickToRoute(bool on) { stickToRoute = on ? 1 : 0; }
  void SetStickRadius(int32_t metres) { stickRadius = metres; }
  void SetTrackThresholds(float angle, float speed) {
    minTrackAngle = angle;
    minTrackSpeed = speed;
  }
  bool StickToRoute() const { return stickToRoute != 0; }
  int32_t StickRadius() const { return stickRadius; }
  float MinTrackAngle() const { return minTrackAngle; }
  float MinTrackSpeed() const { return minTrackSpeed; }

 private:
  // The nearest suitable road within `radiusMetres` of P for movement V; fills the query (and,
  // for nearestRoad, the snapped point and the road's direction).
  bool FindNearestRoad(const Vector3i& p, const Vector3i& v, NearestRoadQuery& query,
                       float radiusMetres, float speedKmh, const TrackingView& view);
  // The shown position and the start of its animation, from the filter after a fix.
  void TakeFilteredPosition();

  uint8_t stickToRoute = 0;
  int32_t stickRadius = 0;  // metres, 0 no road sticking
  float minTrackAngle = 5.0f, minTrackSpeed = 5.0f;
  // The position: the filter, and the two points the view animates between (copied from the
  // filter after a fix).
  PositionFilter positionFilter;
  Vector3i filteredPosition;
  Vector3i fixPosition;
  MapPoint lastMovement{0, 0};
  GpsFix lastFix{};
  int32_t firstFixState = 0;  // 1 the first fix came, 2 the day-and-night check took it
  // Heading (degrees), and the road or route the position was matched to.
  float heading = 90, previousHeading = 90, routeHeading = 90;
  Vector3i snappedPoint;
  MapPoint roadDirection{0, 0};
  NearestRoadQuery nearestRoad;
  float matchRadiusSquared = 0;  // m^2: twice the distance driven since the last fix, squared
  // Guidance along the followed route.
  std::unique_ptr<RouteGuide> guide_;
  // Only the fix handlers change these after ForgetFixes.
  uint8_t animate = 0;
  uint8_t busy = 1;
};

}  // namespace nivalo
