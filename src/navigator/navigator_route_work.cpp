// The route worker threads: one route operation at a time on a thread of its own, the progress
// bar while it runs, and the hand-over of its result to the main thread.
#include "app/geo_format.h"
#include "app/tracer.h"
#include "navigator/navigator_app.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "routing/manual_route.h"
#include "routing/sound_player.h"
#include "ui/text_control.h"

namespace nivalo {

namespace {

// The planned route's nodes before a job, to tell what the job added.
size_t PlannedNodes(const MapView* view) {
  return view && view->Planner().GetManualRoute() ? view->Planner().GetManualRoute()->nodes.size() : 0;
}

// Whether the leg a start, an added point or a reroute computed follows roads, from the
// planned route's nodes after the job and their count before it.
bool NewLegRouted(NavigatorApp::RouteJob kind, const ManualRoute* route, size_t nodesBefore) {
  if (!route) return false;
  const auto& nodes = route->nodes;
  switch (kind) {
    case NavigatorApp::RouteJob::kStart:
      // The first point of a route computes nothing; a start put in front of a route does.
      if (nodesBefore < 2) return nodes.size() == 1;
      return nodes.size() == nodesBefore + 1 && nodes.front().legState == 1;
    case NavigatorApp::RouteJob::kAddPoint:
      // The arriving leg of the new last node is marked when the search found roads for it.
      return nodes.size() > nodesBefore && nodes.size() >= 2 && nodes.back().legState == 1;
    case NavigatorApp::RouteJob::kReroute:
      // The leg from the position to the rest of the route.
      return !nodes.empty() && nodes.front().legState == 1;
    default:
      return true;
  }
}

}  // namespace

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
  const size_t nodesBefore = PlannedNodes(mapView);
  TracerWrite(1, " Autoroute - Set start node for route\n");
  mapView->Planner().ManualRoute_New(in, point, u"Маршрут №");
  // With a route planned, the point went before it: a start the position may not be at.
  const bool startPutBefore = nodesBefore >= 2;
  return {NewLegRouted(RouteJob::kStart, mapView->Planner().GetManualRoute(), nodesBefore),
          [this, startPutBefore](bool kept) {
            // The painter uses the highlight's saved background: it closes on the main thread.
            map_.CloseHighlight();
            if (!kept) return;
            OnRouteReady(RouteSource::kManual);
            if (startPutBefore) WaitForTheRouteStart();
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::AddRoutePoint(const RoutePlanner::Inputs& in, MapPoint point) {
  const size_t nodesBefore = PlannedNodes(mapView);
  mapView->Planner().ManualRoute_AddNode(in, point);
  // A route of its start alone was begun at a point the driver chose, not at the car: the
  // route now leads from there, a start the position may not be at.
  const bool fromChosenStart = nodesBefore == 1;
  return {NewLegRouted(RouteJob::kAddPoint, mapView->Planner().GetManualRoute(), nodesBefore),
          [this, fromChosenStart](bool kept) {
            map_.CloseHighlight();
            if (!kept) return;
            OnRouteReady(RouteSource::kManual);
            if (fromChosenStart) WaitForTheRouteStart();
          }};
}

NavigatorApp::RouteJobStep NavigatorApp::DeleteRoutePoint(const RoutePlanner::Inputs& in) {
  mapView->Planner().DeleteRoutePoint(in);
  return {true, [this](bool) { OnRouteReady(RouteSource::kManual); }};
}

NavigatorApp::RouteJobStep NavigatorApp::ReverseRoute(const RoutePlanner::Inputs& in) {
  // The animation was stopped by the launch: its timeline belongs to the main thread.
  mapView->Planner().ReverseRoute(in);
  return {true, [this](bool) { OnRouteReady(RouteSource::kKeep); }};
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
  // A reroute that found nothing, or only a straight line to the route, leaves the last saved
  // route alone.
  return {rerouted && NewLegRouted(RouteJob::kReroute, mapView->Planner().GetManualRoute(), 0),
          [this, changed, rerouted, tick](bool) {
            rerouteFoundNothing_ = !changed;
            if (rerouted) {
              lastRerouteTick_ = tick;
              // Once in a time off the route: the routes planned after the first change it
              // silently.
              AnnounceNewRoute();
            }
            OnRouteReady(RouteSource::kManual);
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
  return {rebuilt, [this](bool) { OnRouteReady(RouteSource::kManual); }};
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
  SetGuidance(Guidance::kEnded);
  if (!mapView) return;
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

void NavigatorApp::SetGuidance(Guidance guidance) {
  guidance_ = guidance;
  switch (guidance) {
    case Guidance::kGps:
    case Guidance::kDemoTrack:
    case Guidance::kRouteDemo:
      // Guided by the guide placed for it (FollowReadyRoute, StartOnRoute).
      routeDemoInterval_ = 0;
      return;
    case Guidance::kEnded:
      if (mapView) mapView->DetachRoute();
      return;
    case Guidance::kOff:
    case Guidance::kWaiting:
    case Guidance::kToStart:
      if (mapView) mapView->StopGuiding();
      return;
  }
}

NavigatorApp::PositionSource NavigatorApp::positionSource() const {
  switch (guidance_) {
    case Guidance::kGps: return PositionSource::kGps;
    case Guidance::kDemoTrack: return PositionSource::kDemoTrack;
    case Guidance::kRouteDemo: return PositionSource::kRouteDemo;
    default: return PositionSource::kNone;
  }
}

void NavigatorApp::GuideOnceThePositionIsKnown() {
  // Only the main thread starts route work: with none running the route is ours to read.
  if (routeWorker_.IsRunning() || mapView->Planner().IsRouteHeldByWorker() || !mapView->Tracker().HasPosition())
    return;
  if (guidance_ == Guidance::kToStart && mapView->IsPositionAtRouteStart()) {
    TracerWrite(1, "Route start reached\n");
    OnRouteReady(RouteSource::kKeep);
  } else if (guidance_ == Guidance::kWaiting) {
    OnRouteReady(RouteSource::kKeep);
  }
}

void NavigatorApp::WaitForTheRouteStart() {
  if (!mapView || (guidance_ != Guidance::kGps && guidance_ != Guidance::kDemoTrack)) return;
  const std::optional<GuidanceState> totals = mapView->ShowRouteFromItsStart();
  if (!totals) return;
  // Not guided yet: the whole route with its own figures, from the start the driver chose.
  TracerWrite(1, "Route ready: guided once the position reaches its start\n");
  SetGuidance(Guidance::kToStart);
  if (ScreenManager* screens = screenManager()) screens->SetMode(ScreenMode::status);
  ShowRouteFigures(totals, RouteFigures::kTotals);
  redrawMap = 1;
  redrawUi = 1;
}

void NavigatorApp::OnRouteReady(RouteSource how) {
  if (!mapView) return;
  const bool guided = mapView->FollowReadyRoute(how);
  if (!guided) {
    // A route restored before the receiver's first fix is guided from that fix on.
    const Route* followed = mapView->SelectFollowedRoute(RouteSource::kKeep);
    const bool guidable = followed && followed->HasFigures();
    const bool waiting = guidable && !mapView->Tracker().HasPosition();
    TracerWrite(1, waiting ? "Route ready: guided from the first position\n"
                           : "Route ready: no route to follow\n");
    SetGuidance(waiting ? Guidance::kWaiting : Guidance::kOff);
  } else {
    SetGuidance(demoMode_ ? Guidance::kDemoTrack : Guidance::kGps);
    map_.CloseHighlight();
    if (ScreenManager* screens = screenManager()) screens->SetMode(ScreenMode::guidance);
    ShowRouteFigures(mapView->RouteFigures());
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
