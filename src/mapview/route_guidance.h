// RouteGuidance: which route is followed, and whether it is guided, waits at the start the
// driver chose, or is only shown. This is the one place that decides it: a route job reports what it changed, the
// frame reports the position, and the state that comes out is what the application shows. Each
// state carries what it needs; the position tracker's guide guides only while the state says
// guided.
//
// The map view owns it; main thread only, and route work must not hold the route while it
// decides (the job's hand-over is over, or none runs).
#pragma once
#include <cstdint>
#include <memory>
#include <variant>

#include "mapdata/map_types.h"
#include "mapview/position_fix.h"
#include "routing/route_demo.h"

namespace nivalo {

class MapView;
class Route;

// Which route the view follows: the selected track route, the planned (manual) route, the one
// followed now, or none.
enum class RouteSource : int32_t { kTrack = 0, kManual = 1, kKeep = 2, kNone = 3 };

// What a route job did to the planned route.
enum class RouteChange : uint8_t {
  kStartChosen,   // a route begun at a point, or that point put before the planned route
  kPointAdded,    // a point appended
  kPointDeleted,  // the picked node taken out
  kReplanned,     // planned again from the car
  kReversed,      // turned round: it now starts at its old end
  kRestored,      // the last run's route
};

class RouteGuidance {
 public:
  // What moves the position while a route is guided.
  enum class Source : uint8_t { kReceiver, kDemoTrack, kRouteDemo };

  struct Off {};               // no route guided; the followed route stays chosen
  struct AwaitingPosition {};  // a route is there but the position is not: guided from the first
  struct AtChosenStart {       // shown whole from its start, guided once the car reaches it
    MapPoint start;
  };
  struct Guided {
    Source source;
  };
  struct Ended {};  // finished or deleted: no route followed
  using State = std::variant<Off, AwaitingPosition, AtChosenStart, Guided, Ended>;

  // What a decision asks the application to show.
  enum class Turn : uint8_t {
    kNone,       // nothing changed
    kGuided,     // the guidance panel and the figures from the car
    kAtStart,    // the status line with the route's totals from its start
    kNotGuided,  // the route is drawn only
    kEnded,      // no route followed
  };

  explicit RouteGuidance(MapView& view) : view_(view) {}
  RouteGuidance(const RouteGuidance&) = delete;
  RouteGuidance& operator=(const RouteGuidance&) = delete;

  const State& state() const { return state_; }
  bool IsGuiding() const { return std::holds_alternative<Guided>(state_); }
  bool IsAtChosenStart() const { return std::holds_alternative<AtChosenStart>(state_); }
  bool IsEnded() const { return std::holds_alternative<Ended>(state_); }
  // The source of a guided route's positions.
  bool IsGuidedBy(Source source) const {
    const Guided* g = std::get_if<Guided>(&state_);
    return g && g->source == source;
  }
  // Where a route guided from the car takes its positions (the receiver or the demo track).
  void SetFixSource(Source source) { fixSource_ = source; }
  // The followed route (borrowed; null: none), and what it was chosen from.
  Route* Followed() const { return followed_; }
  RouteSource FollowedSource() const { return source_; }
  // `route` (the one `source` names now) becomes the followed route.
  Route* SetFollowed(RouteSource source, Route* route) {
    source_ = source;
    return followed_ = route;
  }

  // A route job has handed its route over: what it changed, and whether its result was kept. A
  // route that starts at a point the driver chose keeps that start whatever comes after: it is
  // shown whole and waits there, saying nothing; any other is guided from the car.
  Turn RouteChanged(RouteChange change, bool kept);
  // The route `source` names is followed and guided from the known position (a guided route
  // that did not change goes on with the car's progress on it); without a position it waits
  // for the first.
  Turn Follow(RouteSource source);
  // Once a frame while no route is guided and no route work runs: a route waiting for the
  // position, or for the car at its chosen start, is guided once that has come.
  Turn PositionStep();
  // The route demonstration along the followed route (placement: see MapView::StartOnRoute).
  Turn StartRouteDemo(int32_t placement);
  // The route demo as a source of fixes: the next fix of its drive along the followed route,
  // for MapView::TakeFix as the receiver's are (`out.fix` keeps its time); a route changed since
  // the drive began starts it again at the route's start, with a guide there. 2 for a fix, 1
  // when the drive gave none, 0 without a route to read.
  int NextRouteDemoFix(PositionFix& out);
  // Guided no more; the route stays chosen and drawn.
  Turn Stop();
  // The route was finished or deleted: it stays drawn, but no route is followed and no guide
  // guides.
  Turn End();

 private:
  // The followed route waits at its start, or is guided when the car is there already.
  Turn WaitAtStart();

  MapView& view_;
  State state_ = Off{};
  Source fixSource_ = Source::kReceiver;
  Route* followed_ = nullptr;
  RouteSource source_ = RouteSource::kManual;
  // The route demo's drive while it drives, or last drove, the followed route.
  std::unique_ptr<RouteDemo> demo_;
};

}  // namespace nivalo
