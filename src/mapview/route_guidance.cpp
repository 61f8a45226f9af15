// Whether the followed route is guided: decided from what a route job changed and where the car
// is.
#include "mapview/route_guidance.h"

#include <cmath>

#include "app/tracer.h"
#include "mapview/map_view.h"
#include "routing/route.h"

namespace nivalo {

RouteGuidance::Turn RouteGuidance::RouteChanged(RouteChange change, bool kept) {
  // A start or a point whose computation was not kept changed nothing worth showing.
  if (!kept && (change == RouteChange::kStartChosen || change == RouteChange::kPointAdded))
    return Turn::kNone;
  switch (change) {
    case RouteChange::kStartChosen:
      view_.SelectFollowedRoute(RouteSource::kManual);
      return WaitAtStart();
    case RouteChange::kReversed:
      // The route turned round, also one finished before: it begins at its old end, where the
      // car need not be.
      view_.SelectFollowedRoute(view_.FollowedRouteSource());
      return WaitAtStart();
    case RouteChange::kPointAdded:
    case RouteChange::kPointDeleted:
      // More destinations, or fewer, keep the start the driver chose.
      if (IsAtChosenStart()) {
        view_.SelectFollowedRoute(RouteSource::kManual);
        return WaitAtStart();
      }
      return Follow(RouteSource::kManual);
    case RouteChange::kReplanned:
    case RouteChange::kRestored:
      return Follow(RouteSource::kManual);
  }
  return Turn::kNone;
}

RouteGuidance::Turn RouteGuidance::Follow(RouteSource source) {
  // A guided route that did not change goes on with the car's progress on it.
  const bool goOn = IsGuiding();
  const Route* followed = view_.SelectFollowedRoute(source);
  PositionTracker& tracker = view_.Tracker();
  if (tracker.FollowRoute(followed, goOn)) {
    state_ = Guided{fixSource_};
    return Turn::kGuided;
  }
  // A route restored before the receiver's first fix is guided from that fix on.
  const bool waiting = followed && followed->HasFigures() && !tracker.HasPosition();
  TracerWrite(1, waiting ? "Route ready: guided from the first position\n"
                         : "Route ready: no route to follow\n");
  if (waiting) state_ = AwaitingPosition{};
  else state_ = Off{};
  return Turn::kNotGuided;
}

RouteGuidance::Turn RouteGuidance::WaitAtStart() {
  const Route* followed = view_.SelectFollowedRoute(RouteSource::kKeep);
  PositionTracker& tracker = view_.Tracker();
  // The car at the start already: guided from there as any route from the car.
  if (tracker.IsPositionAtRouteStart(followed)) {
    state_ = Off{};
    return Follow(RouteSource::kKeep);
  }
  const MapPoint start = followed && followed->points.count() > 0 ? followed->points[0].Xy()
                                                                   : MapPoint{0, 0};
  state_ = AtChosenStart{start};
  // Matched where the car is, a start put behind it would count as driven: the route is shown
  // whole, its figures from that start, until the car reaches it.
  if (!tracker.ShowRouteFromItsStart(followed)) {
    // A start alone is no route yet: it waits for its destinations.
    TracerWrite(1, "Route ready: no route to follow\n");
    return Turn::kNotGuided;
  }
  TracerWrite(1, "Route ready: guided once the position reaches its start\n");
  return Turn::kAtStart;
}

RouteGuidance::Turn RouteGuidance::PositionStep() {
  PositionTracker& tracker = view_.Tracker();
  if (!tracker.HasPosition()) return Turn::kNone;
  if (IsAtChosenStart()) {
    if (!tracker.IsPositionAtRouteStart(view_.SelectFollowedRoute(RouteSource::kKeep)))
      return Turn::kNone;
    TracerWrite(1, "Route start reached\n");
    return Follow(RouteSource::kKeep);
  }
  if (std::holds_alternative<AwaitingPosition>(state_)) return Follow(RouteSource::kKeep);
  return Turn::kNone;
}

RouteGuidance::Turn RouteGuidance::StartRouteDemo(int32_t placement) {
  demo_ = view_.StartOnRoute(0, placement);
  if (!demo_) return Stop();
  state_ = Guided{Source::kRouteDemo};
  return Turn::kGuided;
}

int RouteGuidance::NextRouteDemoFix(PositionFix& out) {
  Route* followed = followed_;
  if (!followed) return 0;
  RouteReadScope read(view_.Planner().HandOver());
  if (!read) return 0;  // no step while the route is being changed
  out.fix.fix = 1;
  PositionTracker& tracker = view_.Tracker();
  // A drive begun again at the route's start (the route changed, or the drive repeats) gets a
  // guide there.
  bool anew = false;
  if (!demo_ || !demo_->IsOn(followed)) {
    demo_ = RouteDemo::AtItsStart(*followed);
    anew = true;
  }
  if (!demo_) {
    tracker.DropGuide();
    return 1;
  }
  const RouteDemoStep step = demo_->Step();
  if (anew || step.state == RouteDemoStep::kFirst || !tracker.GuideOn(followed))
    if (!tracker.GuideFromItsStart(*followed)) return 1;
  if (step.state == RouteDemoStep::kNone) return 1;
  const double degreesPerUnit = 360.0 / std::ldexp(1.0, view_.Camera().ZoomExponent());
  out.fix.longitude = float(step.position.x * degreesPerUnit);
  out.fix.latitude = float(step.position.y * degreesPerUnit);
  out.fix.speed = float(step.speed);
  out.fix.course = step.bearing;
  out.exact = true;
  out.at = {step.position.x, step.position.y, 0};
  out.drivesAnew = step.state == RouteDemoStep::kFirst;
  const std::u16string* street = demo_->StreetName();
  out.street = street ? *street : std::u16string();
  return 2;
}

RouteGuidance::Turn RouteGuidance::Stop() {
  state_ = Off{};
  return Turn::kNotGuided;
}

RouteGuidance::Turn RouteGuidance::End() {
  state_ = Ended{};
  followed_ = nullptr;
  view_.Tracker().DropGuide();
  demo_.reset();
  return Turn::kEnded;
}

}  // namespace nivalo
