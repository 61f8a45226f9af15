// The route worker threads: one route operation at a time on a thread of its own, the progress
// bar while it runs, and the hand-over of its result to the main thread.
#include <type_traits>
#include <variant>

#include "app/geo_format.h"
#include "app/tracer.h"
#include "navigator/navigator_app.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "routing/manual_route.h"
#include "routing/sound_player.h"
#include "ui/text_control.h"

namespace nivalo {

// ---- the route jobs (worker thread) ----

bool NavigatorApp::RunRouteJob(const RouteRequest& request, const RoutePlanner::Inputs& in,
                               uint64_t fileTicket) {
  if (!mapView) return false;
  RoutePlanner& planner = mapView->Planner();
  planner.BeginRouteWork();
  RouteJobStep step = RouteJobStepFor(request, in);
  // A cancelled computation was abandoned half-way, and a leg without roads (judged by the
  // step) is no route: neither is saved over lastroute.idx nor reported as done.
  const bool kept = step.good && !routeWorker_.CancelRequested();
  // The file's bytes are taken while the route is this thread's.
  std::vector<uint8_t> file;
  const ManualRoute* route = planner.GetManualRoute();
  const bool save = kept && route && route->FileBytes(&file);
  planner.EndRouteWork();
  // The progress bar and the redraw flags belong to the main thread.
  routeWorker_.Post([this, kept, post = std::move(step.post)] {
    HideRouteProgress();
    redrawMap = 1;
    if (post) post(kept);
  });
  // Written by the file's own writer: a slow disk holds neither the route's drawing nor its
  // guidance, nor the next route command.
  if (save && !routeWorker_.CancelRequested()) lastRouteFile_.Write(std::move(file), fileTicket);
  return kept;
}

NavigatorApp::RouteJobStep NavigatorApp::RouteJobStepFor(const RouteRequest& request,
                                                         const RoutePlanner::Inputs& in) {
  switch (request.kind) {
    case RouteJob::kStart: return StartRoute(in, request.point);
    case RouteJob::kAddPoint: return AddRoutePoint(in, request.point);
    case RouteJob::kDeletePoint: return DeleteRoutePoint(in);
    case RouteJob::kReverse: return ReverseRoute(in);
    case RouteJob::kReroute: return Reroute(in);
    case RouteJob::kRestore: return RestoreLastRoute(in);
  }
  return {};
}

NavigatorApp::RouteJobStep NavigatorApp::StartRoute(const RoutePlanner::Inputs& in, MapPoint point) {
  TracerWrite(1, " Autoroute - Set start node for route\n");
  const bool routed = mapView->Planner().ManualRoute_New(in, point, u"Маршрут №");
  return {routed, [this](bool kept) {
            // The painter uses the highlight's saved background: it closes on the main thread.
            map_.CloseHighlight();
            ApplyGuidance(mapView->Guidance().RouteChanged(RouteChange::kStartChosen, kept));
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::AddRoutePoint(const RoutePlanner::Inputs& in, MapPoint point) {
  const bool routed = mapView->Planner().ManualRoute_AddNode(in, point);
  return {routed, [this](bool kept) {
            map_.CloseHighlight();
            ApplyGuidance(mapView->Guidance().RouteChanged(RouteChange::kPointAdded, kept));
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::DeleteRoutePoint(const RoutePlanner::Inputs& in) {
  mapView->Planner().DeleteRoutePoint(in);
  return {true, [this](bool kept) {
            ApplyGuidance(mapView->Guidance().RouteChanged(RouteChange::kPointDeleted, kept));
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::ReverseRoute(const RoutePlanner::Inputs& in) {
  // The animation was stopped by the launch: its timeline belongs to the main thread.
  mapView->Planner().ReverseRoute(in);
  return {true, [this](bool kept) {
            ApplyGuidance(mapView->Guidance().RouteChanged(RouteChange::kReversed, kept));
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::Reroute(const RoutePlanner::Inputs& in) {
  TracerWrite(1, "Rerouting\n");
  const bool changed = mapView->Planner().Reroute(in);
  const bool rerouted = changed && !routeWorker_.CancelRequested();
  const uint32_t tick = platform::TickCount();
  if (rerouted) {
    TracerWrite(1, "Finish rerouting, memory after calc route\n");
    TracerMemoryLine();
  }
  // A reroute that found nothing, or only a straight line from the position to the route,
  // leaves the last saved route alone.
  const ManualRoute* route = mapView->Planner().GetManualRoute();
  const bool routed = route && !route->nodes.empty() && route->nodes.front().legState == 1;
  return {rerouted && routed, [this, changed, rerouted, tick](bool kept) {
            rerouteFoundNothing_ = !changed;
            if (rerouted) {
              lastRerouteTick_ = tick;
              // Once in a time off the route: the routes planned after the first change it
              // silently.
              AnnounceNewRoute();
            }
            ApplyGuidance(mapView->Guidance().RouteChanged(RouteChange::kReplanned, kept));
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::RestoreLastRoute(const RoutePlanner::Inputs& in) {
  std::vector<uint8_t> file;
  const bool found = lastRouteFile_.Read(&file);
  const bool loaded = mapView->Planner().LoadRouteFromFile(in, file);
  const std::u16string& path = lastRouteFile_.path();
  if (!loaded && found) TracerPrintfW(1, u"%s is damaged: no route restored\n", path.c_str());
  // A leg that could not be built again (a map gone, a damaged cross-map graph) is drawn
  // straight; such a route is shown but never written over the file it came from.
  bool rebuilt = loaded;
  if (const ManualRoute* route = mapView->Planner().GetManualRoute(); rebuilt && route) {
    for (const RouteNode& node : route->nodes) rebuilt = rebuilt && node.legState == 1;
    if (!rebuilt) TracerPrintfW(1, u"%s: legs without roads, the file is kept\n", path.c_str());
  }
  return {rebuilt, [this](bool kept) {
            ApplyGuidance(mapView->Guidance().RouteChanged(RouteChange::kRestored, kept));
          }};
}

// ---- the main thread's side ----

RoutePlanner::Inputs NavigatorApp::RouteJobInputs() {
  RoutePlanner::Inputs in = mapView ? mapView->RouteInputs() : RoutePlanner::Inputs{};
  in.progress = routeWorker_.ProgressReporter();
  in.cancel = routeWorker_.CancelFlag();
  return in;
}

void NavigatorApp::LaunchRouteWorker(RouteRequest request) {
  // The job before has at most its hand-over left: it writes no file.
  routeWorker_.Join();
  // What the previous worker handed over is taken before the next one starts.
  CollectRouteWork();
  ShowRouteProgress();
  if (mapView && request.kind == RouteJob::kReverse) mapView->Camera().StopAnimation();
  // Any other change of the route may start it elsewhere.
  if (request.kind != RouteJob::kReroute) rerouteFoundNothing_ = false;
  routeWorker_.Start([this, request, in = RouteJobInputs(), ticket = lastRouteFile_.Ticket()](
                         const std::atomic<bool>&) { RunRouteJob(request, in, ticket); });
}

void NavigatorApp::CancelRouteWorker() {
  if (routeWorker_.Cancel()) {
    // Its own report was dropped with its result: it ended cancelled.
    HideRouteProgress();
    redrawMap = 1;
    if (mapView) mapView->Planner().EndRouteWork();
  }
  if (!mapView) return;
  ApplyGuidance(mapView->Guidance().End());
  // The worker has ended and the painter runs on this thread: nobody else holds the route.
  mapView->Planner().ClearManualRoute();
  mapView->ClearTrackRouteSelection();
  mapView->SelectFollowedRoute(RouteSource::kNone);
  DeleteLastRoute();
}

void NavigatorApp::DeleteLastRoute() { lastRouteFile_.Delete(); }

void NavigatorApp::CollectRouteWork() {
  int32_t percent = 0;
  if (routeWorker_.TakeProgress(&percent)) PlaceRouteProgress(percent);
  routeWorker_.Collect();
}

NavigatorApp::Guidance NavigatorApp::guidance() const {
  if (!mapView) return Guidance::kOff;
  using G = RouteGuidance;
  return std::visit(
      [](const auto& state) {
        using S = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<S, G::Off>) return Guidance::kOff;
        else if constexpr (std::is_same_v<S, G::AwaitingPosition>) return Guidance::kWaiting;
        else if constexpr (std::is_same_v<S, G::AtChosenStart>) return Guidance::kToStart;
        else if constexpr (std::is_same_v<S, G::Ended>) return Guidance::kEnded;
        else
          return state.source == G::Source::kReceiver    ? Guidance::kGps
                 : state.source == G::Source::kDemoTrack ? Guidance::kDemoTrack
                                                         : Guidance::kRouteDemo;
      },
      mapView->Guidance().state());
}

NavigatorApp::PositionSource NavigatorApp::positionSource() const {
  switch (guidance()) {
    case Guidance::kGps: return PositionSource::kGps;
    case Guidance::kDemoTrack: return PositionSource::kDemoTrack;
    case Guidance::kRouteDemo: return PositionSource::kRouteDemo;
    default: return PositionSource::kNone;
  }
}

void NavigatorApp::OnRouteReady(RouteSource how) {
  if (mapView) ApplyGuidance(mapView->Guidance().Follow(how));
}

void NavigatorApp::ApplyGuidance(RouteGuidance::Turn turn) {
  if (turn == RouteGuidance::Turn::kNone || !mapView) return;
  ScreenManager* screens = screenManager();
  switch (turn) {
    case RouteGuidance::Turn::kGuided:
      map_.CloseHighlight();
      if (screens) screens->SetMode(ScreenMode::guidance);
      ShowRouteFigures(mapView->RouteFigures());
      break;
    case RouteGuidance::Turn::kAtStart:
      // Not guided yet: the whole route with its own figures, from the start the driver chose.
      if (screens) screens->SetMode(ScreenMode::status);
      ShowRouteFigures(mapView->RouteFigures(), RouteFigures::kTotals);
      break;
    default: break;
  }
  redrawMap = 1;
  redrawUi = 1;
}

void NavigatorApp::PlaceRouteProgress(int32_t value) {
  ScreenManager* screens = screenManager();
  ProgressBar* bar = screens ? screens->GetProgressBar() : nullptr;
  if (!bar) return;
  const int32_t width = context_.screenWidth;
  const int32_t line = textFont_ ? textFont_->LineHeight() : 0;
  bar->visible = 1;
  bar->SetRect(RECT{width / 4, 0, width * 3 / 4, 6 * line / 5});
  bar->SetFontRef(textFont_.get());
  bar->SetValue(value);
  redrawUi = 1;
}

void NavigatorApp::ShowRouteProgress() { PlaceRouteProgress(0); }

void NavigatorApp::HideRouteProgress() {
  ScreenManager* screens = screenManager();
  if (ProgressBar* bar = screens ? screens->GetProgressBar() : nullptr) bar->visible = 0;
  redrawUi = 1;
}

void NavigatorApp::ShowProgressNow(int32_t value) {
  // The frame loop stands still while the main thread computes: the bar is drawn here.
  PlaceRouteProgress(value);
  DrawFrame();
}

}  // namespace nivalo
