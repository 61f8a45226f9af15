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

// The finish time, the remaining time and the distance to the finish of the route's figures.
void ShowRouteTotals(ScreenManager& screens, const Route& route) {
  platform::SystemTime finish = platform::LocalTime();
  AddSecondsToTime(finish, route.remainingTime);
  screens.SetValue(valueTimeRouteFinish, finish);
  screens.SetValue(valueTimeRouteRemain, Seconds{route.remainingTime});
  screens.SetValue(valueDistRouteFinish, Metres{int32_t(route.remainingLength)});
}

}  // namespace

// ---- the procedures (worker thread) ----

uint32_t NavigatorApp::RouteStartThread(NavigatorApp* app) {
  app->StartRoute();
  return 0;
}

uint32_t NavigatorApp::RouteAddThread(NavigatorApp* app) {
  app->AddRoutePoint();
  return 0;
}

uint32_t NavigatorApp::RouteDeletePointThread(NavigatorApp* app) {
  MapView* view = app->mapView;
  if (!view) return 0;
  view->Planner().BeginRouteWork();
  view->Planner().DeleteRoutePoint();
  app->OnRouteWorkDone(1);
  app->routeWorker_.Post([app] {
    app->routePending_ = 1;
    app->OnRouteReady(RouteSource::kManual);
  });
  view->Planner().EndRouteWork();
  return 0;
}

uint32_t NavigatorApp::RouteReverseThread(NavigatorApp* app) {
  MapView* view = app->mapView;
  if (!view) return 0;
  // The animation was stopped by the launch: its timeline belongs to the main thread.
  view->Planner().BeginRouteWork();
  view->ReverseRoute();
  app->OnRouteWorkDone(1);
  app->routeWorker_.Post([app] {
    app->routePending_ = 1;
    app->OnRouteReady(RouteSource::kKeep);
  });
  view->Planner().EndRouteWork();
  return 0;
}

uint32_t NavigatorApp::RerouteThread(NavigatorApp* app) {
  app->Reroute();
  return 0;
}

uint32_t NavigatorApp::RestoreLastRouteThread(NavigatorApp* app) {
  app->RestoreLastRoute();
  return 0;
}

// ---- the route operations (worker thread) ----

int NavigatorApp::StartRoute() {
  routeJob_ = RouteJob::kNewRoute;
  nodesBeforeJob_ = PlannedNodes(mapView);
  lastJobResult_ = 0;
  const int started = MapController::StartRoute();
  routeJob_ = RouteJob::kOther;
  // The base reports every start that got the route as done; what the computation gave is
  // what counts here.
  const int ok = started && lastJobResult_;
  // With a route planned, the point went before it: a start the position may not be at.
  const bool startPutBefore = nodesBeforeJob_ >= 2;
  if (ok) routeWorker_.Post([this, startPutBefore] {
    routePending_ = 1;
    OnRouteReady(RouteSource::kManual);
    if (startPutBefore) WaitForTheRouteStart();
  });
  return ok;
}

int NavigatorApp::AddRoutePoint() {
  routeJob_ = RouteJob::kAddPoint;
  nodesBeforeJob_ = PlannedNodes(mapView);
  lastJobResult_ = 0;
  const int added = MapController::AddRoutePoint();
  routeJob_ = RouteJob::kOther;
  const int ok = added && lastJobResult_;
  if (ok) routeWorker_.Post([this] {
    routePending_ = 1;
    OnRouteReady(RouteSource::kManual);
  });
  return ok;
}

int NavigatorApp::RestoreLastRoute() {
  if (!mapView) return 0;
  MapController::RestoreLastRoute();
  routeWorker_.Post([this] { OnRouteReady(RouteSource::kManual); });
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
    soundPath_ = programFolder() + u"sound\\route\\" + u"RouteIn.ogg";
    SoundPlayer::Instance().Enqueue(soundPath_);
    SoundPlayer::Instance().Play();
    TracerWrite(1, "Finish rerouting, memory after calc route\n");
    TracerMemoryLine();
  }
  // A reroute that found nothing, or only a straight line to the route, leaves the last saved
  // route alone.
  routeJob_ = RouteJob::kReroute;
  OnRouteWorkDone(rerouted ? 1 : 0);
  routeJob_ = RouteJob::kOther;
  routeWorker_.Post([this] { OnRouteReady(RouteSource::kManual); });
  mapView->Planner().EndRouteWork();
  return rerouted ? 1 : 0;
}

bool NavigatorApp::NewLegRouted() const {
  const ManualRoute* route = mapView ? mapView->Planner().GetManualRoute() : nullptr;
  if (!route) return false;
  const auto& nodes = route->nodes;
  switch (routeJob_) {
    case RouteJob::kNewRoute:
      // The first point of a route computes nothing; a start put in front of a route does.
      if (nodesBeforeJob_ < 2) return nodes.size() == 1;
      return nodes.size() == nodesBeforeJob_ + 1 && nodes.front().legState == 1;
    case RouteJob::kAddPoint:
      // The arriving leg of the new last node is marked when the search found roads for it.
      return nodes.size() > nodesBeforeJob_ && nodes.size() >= 2 && nodes.back().legState == 1;
    case RouteJob::kReroute:
      // The leg from the position to the rest of the route.
      return !nodes.empty() && nodes.front().legState == 1;
    case RouteJob::kOther:
      break;
  }
  return true;
}

void NavigatorApp::OnRouteWorkDone(int success) {
  // A cancelled computation was abandoned half-way, and a leg without roads is no route:
  // neither is saved over lastroute.idx nor reported as done.
  if (success && routeWorker_.CancelRequested()) success = 0;
  if (success && routeJob_ != RouteJob::kOther && !NewLegRouted()) success = 0;
  lastJobResult_ = success;
  if (success) SaveLastRoute();
  // The progress bar and the redraw flags belong to the main thread.
  routeWorker_.Post([this] {
    HideRouteProgress();
    redrawMap = 1;
  });
}

// ---- the main thread's side ----

void NavigatorApp::LaunchRouteWorker(RouteProcedure procedure) {
  routeWorker_.Join();
  // What the previous worker handed over is taken before the next one starts.
  CollectRouteWork();
  TakeRoutePoint();
  if (mapView) mapView->Planner().TakeRoutePosition(mapView->Tracker());
  ShowRouteProgress();
  if (mapView && procedure == &RouteReverseThread) mapView->StopAnimation();
  // Any other change of the route may start it elsewhere.
  if (procedure != &RerouteThread) rerouteFoundNothing_ = false;
  if (mapView) {
    mapView->Planner().SetRouteCancel(routeWorker_.CancelFlag());
    mapView->SetProgressCallback([this](int32_t value) { OnRouteProgress(value); });
  }
  routeWorker_.Start([this, procedure](const std::atomic<bool>&) { procedure(this); });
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

void NavigatorApp::CloseHighlightAfterRouteWork() {
  routeWorker_.Post([this] { CloseHighlight(); });
}

void NavigatorApp::DeleteLastRoute() { platform::RemoveFile(programFolder() + u"lastroute.idx"); }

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
      navigationMode_ = 1;
      positionSource_ = guidance == Guidance::kGps         ? PositionSource::kGps
                        : guidance == Guidance::kDemoTrack ? PositionSource::kDemoTrack
                                                           : PositionSource::kRouteDemo;
      routePending_ = 0;
      routeDemoInterval_ = 0;
      if (mapView) mapView->SetRouteReady(1);
      return;
    case Guidance::kEnded:
      routePending_ = 1;
      if (mapView) mapView->DetachRoute();
      [[fallthrough]];
    case Guidance::kOff:
    case Guidance::kWaiting:
    case Guidance::kToStart:
      navigationMode_ = 0;
      positionSource_ = PositionSource::kNone;
      if (mapView) mapView->SetRouteReady(0);
      return;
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
  const Route* route = mapView->ShowRouteFromItsStart();
  if (!route) return;
  // Not guided yet: the whole route with its own figures, from the start the driver chose.
  TracerWrite(1, "Route ready: guided once the position reaches its start\n");
  SetGuidance(Guidance::kToStart);
  if (ScreenManager* screens = screenManager()) {
    screens->SetMode(ScreenMode::status);
    screens->ClearValue(valueDistRoutePos);
    ShowRouteTotals(*screens, *route);
  }
  redrawMap = 1;
  redrawUi = 1;
}

void NavigatorApp::OnRouteReady(RouteSource how) {
  if (!mapView) return;
  const Route* totals = mapView->SelectFollowedRoute(how);
  if (!mapView->UpdateRouteProgress()) {
    // A route restored before the receiver's first fix is guided from that fix on.
    const bool guidable = totals && totals->points.count() >= 2;
    const bool waiting = guidable && !mapView->Tracker().HasPosition();
    TracerWrite(1, waiting ? "Route ready: guided from the first position\n"
                           : "Route ready: no route to follow\n");
    SetGuidance(waiting ? Guidance::kWaiting : Guidance::kOff);
  } else {
    SetGuidance(demoMode_ ? Guidance::kDemoTrack : Guidance::kGps);
    CloseHighlight();
    if (ScreenManager* screens = screenManager()) {
      screens->SetMode(ScreenMode::guidance);
      if (totals) ShowRouteTotals(*screens, *totals);
    }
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
