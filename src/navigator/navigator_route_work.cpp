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

void NavigatorApp::RunRouteJob(const RouteRequest& request) {
  switch (request.kind) {
    case RouteJob::kStart: StartRoute(request.point); break;
    case RouteJob::kAddPoint: AddRoutePoint(request.point); break;
    case RouteJob::kDeletePoint: DeleteRoutePoint(); break;
    case RouteJob::kReverse: ReverseRoute(); break;
    case RouteJob::kReroute: Reroute(); break;
    case RouteJob::kRestore: RestoreLastRoute(); break;
  }
  WriteLastRoute();
}

bool NavigatorApp::OnRouteWorkDone(bool done) {
  // A cancelled computation was abandoned half-way, and a leg without roads (judged by the
  // job) is no route: neither is saved over lastroute.idx nor reported as done.
  if (done && routeWorker_.CancelRequested()) done = false;
  // The file's bytes are taken while the route is this thread's; they are written once it is
  // handed over, so a slow disk holds neither its drawing nor its guidance.
  lastRouteFile_.clear();
  const ManualRoute* route = mapView ? mapView->Planner().GetManualRoute() : nullptr;
  if (done && route && !route->FileBytes(&lastRouteFile_)) lastRouteFile_.clear();
  // The progress bar and the redraw flags belong to the main thread.
  routeWorker_.Post([this] {
    HideRouteProgress();
    redrawMap = 1;
  });
  return done;
}

int NavigatorApp::StartRoute(MapPoint point) {
  if (!mapView) return 0;
  const size_t nodesBefore = PlannedNodes(mapView);
  TracerWrite(1, " Autoroute - Set start node for route\n");
  mapView->Planner().BeginRouteWork();
  mapView->Planner().ManualRoute_New(point, u"Маршрут №");
  const bool ok =
      OnRouteWorkDone(NewLegRouted(RouteJob::kStart, mapView->Planner().GetManualRoute(), nodesBefore));
  mapView->Planner().EndRouteWork();
  // The painter uses the highlight's saved background: it closes on the main thread.
  routeWorker_.Post([this] { map_.CloseHighlight(); });
  // With a route planned, the point went before it: a start the position may not be at.
  const bool startPutBefore = nodesBefore >= 2;
  if (ok) routeWorker_.Post([this, startPutBefore] {
    OnRouteReady(RouteSource::kManual);
    if (startPutBefore) WaitForTheRouteStart();
  });
  return ok;
}

int NavigatorApp::AddRoutePoint(MapPoint point) {
  if (!mapView) return 0;
  const size_t nodesBefore = PlannedNodes(mapView);
  mapView->Planner().BeginRouteWork();
  mapView->Planner().ManualRoute_AddNode(point);
  const bool ok =
      OnRouteWorkDone(NewLegRouted(RouteJob::kAddPoint, mapView->Planner().GetManualRoute(), nodesBefore));
  mapView->Planner().EndRouteWork();
  routeWorker_.Post([this] { map_.CloseHighlight(); });
  if (ok) routeWorker_.Post([this] { OnRouteReady(RouteSource::kManual); });
  return ok;
}

int NavigatorApp::DeleteRoutePoint() {
  if (!mapView) return 0;
  mapView->Planner().BeginRouteWork();
  mapView->Planner().DeleteRoutePoint();
  OnRouteWorkDone(true);
  routeWorker_.Post([this] { OnRouteReady(RouteSource::kManual); });
  mapView->Planner().EndRouteWork();
  return 1;
}

int NavigatorApp::ReverseRoute() {
  if (!mapView) return 0;
  // The animation was stopped by the launch: its timeline belongs to the main thread.
  mapView->Planner().BeginRouteWork();
  mapView->ReverseRoute();
  OnRouteWorkDone(true);
  routeWorker_.Post([this] { OnRouteReady(RouteSource::kKeep); });
  mapView->Planner().EndRouteWork();
  return 1;
}

int NavigatorApp::Reroute() {
  if (!mapView) return 0;
  TracerWrite(1, "Rerouting\n");
  mapView->Planner().BeginRouteWork();
  const bool changed = mapView->Planner().Reroute();
  const bool rerouted = changed && !routeWorker_.CancelRequested();
  routeWorker_.Post([this, changed] { rerouteFoundNothing_ = !changed; });
  if (rerouted) {
    const uint32_t tick = platform::TickCount();
    routeWorker_.Post([this, tick] { lastRerouteTick_ = tick; });
    // Once in a time off the route: the routes planned after the first change it silently.
    routeWorker_.Post([this] { AnnounceNewRoute(); });
    TracerWrite(1, "Finish rerouting, memory after calc route\n");
    TracerMemoryLine();
  }
  // A reroute that found nothing, or only a straight line to the route, leaves the last saved
  // route alone.
  OnRouteWorkDone(rerouted && NewLegRouted(RouteJob::kReroute, mapView->Planner().GetManualRoute(), 0));
  routeWorker_.Post([this] { OnRouteReady(RouteSource::kManual); });
  mapView->Planner().EndRouteWork();
  return rerouted ? 1 : 0;
}

int NavigatorApp::RestoreLastRoute() {
  if (!mapView) return 0;
  mapView->Planner().BeginRouteWork();
  const std::u16string path = InFolder(u"lastroute.idx");
  const bool loaded = mapView->Planner().LoadRouteFromFile(path);
  if (!loaded && platform::FileExists(path)) {
    TracerPrintfW(1, u"%s is damaged: no route restored\n", path.c_str());
  }
  // A leg that could not be built again (a map gone, a damaged cross-map graph) is drawn
  // straight; such a route is shown but never written over the file it came from.
  bool rebuilt = loaded;
  if (const ManualRoute* route = mapView->Planner().GetManualRoute(); rebuilt && route) {
    for (const RouteNode& node : route->nodes) rebuilt = rebuilt && node.legState == 1;
    if (!rebuilt) TracerPrintfW(1, u"%s: legs without roads, the file is kept\n", path.c_str());
  }
  OnRouteWorkDone(rebuilt);
  mapView->Planner().EndRouteWork();
  routeWorker_.Post([this] { OnRouteReady(RouteSource::kManual); });
  return 1;
}

void NavigatorApp::WriteLastRoute() {
  std::vector<uint8_t> bytes;
  bytes.swap(lastRouteFile_);
  // Deleting the route cancels the job and then deletes the file: it is not written back.
  if (bytes.empty() || routeWorker_.CancelRequested()) return;
  const std::u16string path = InFolder(u"lastroute.idx");
  platform::WriteFileAtomically(path, bytes.data(), bytes.size());
  // The route was guided to its end while its file was written: the file goes with it.
  if (lastRouteDeleted_.load()) platform::RemoveFile(path);
}

// ---- the main thread's side ----

void NavigatorApp::LaunchRouteWorker(RouteRequest request) {
  routeWorker_.Join();
  // What the previous worker handed over is taken before the next one starts.
  CollectRouteWork();
  if (mapView) mapView->Planner().TakeRoutePosition(mapView->Tracker());
  ShowRouteProgress();
  if (mapView && request.kind == RouteJob::kReverse) mapView->Camera().StopAnimation();
  // Any other change of the route may start it elsewhere.
  if (request.kind != RouteJob::kReroute) rerouteFoundNothing_ = false;
  if (mapView) {
    mapView->Planner().SetRouteCancel(routeWorker_.CancelFlag());
    mapView->SetProgressCallback([this](int32_t value) { OnRouteProgress(value); });
  }
  lastRouteDeleted_.store(false);
  routeWorker_.Start([this, request](const std::atomic<bool>&) { RunRouteJob(request); });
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

void NavigatorApp::DeleteLastRoute() {
  lastRouteDeleted_.store(true);
  platform::RemoveFile(InFolder(u"lastroute.idx"));
}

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
      routeDemoInterval_ = 0;
      if (mapView) mapView->SetRouteReady(1);
      return;
    case Guidance::kEnded:
      if (mapView) mapView->DetachRoute();
      [[fallthrough]];
    case Guidance::kOff:
    case Guidance::kWaiting:
    case Guidance::kToStart:
      if (mapView) mapView->SetRouteReady(0);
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
  if (routeWorker_.IsRunning() || mapView->Planner().IsRouteWorkRunning() || !mapView->Tracker().HasPosition())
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

void NavigatorApp::OnRouteProgress(int32_t value) { routeWorker_.ReportProgress(value); }

void NavigatorApp::ShowProgressNow(int32_t value) {
  // The frame loop stands still while the main thread computes: the bar is drawn here.
  PlaceRouteProgress(value);
  DrawFrame();
}

}  // namespace nivalo
