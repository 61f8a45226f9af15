// The frame tick: position from the GPS, the demo track or the route demonstration, route
// figures on the screen, rerouting, and the drawing of the frame.
#include <cmath>
#include <numbers>

#include "app/format.h"
#include "app/geo_format.h"
#include "app/tracer.h"
#include "display/picture.h"
#include "mapdata/peer_messages.h"
#include "navigator/navigator_app.h"
#include "platform/device.h"
#include "routing/guidance_state.h"
#include "routing/sound_player.h"
#include "ui/text_control.h"

namespace nivalo {

namespace {

constexpr uint32_t kKeepAwakeMs = 9000;
constexpr uint32_t kClockMs = 1000;
constexpr uint32_t kHookMs = 5000;
constexpr uint32_t kDemoTrackStepMs = 1001;  // at least: one demo track point a second
constexpr int32_t kNoManoeuvreFrame = 16;

}  // namespace

// Without a current form the map has the whole screen.
uint16_t NavigatorApp::CurrentFormId() const {
  const uint16_t map = formNavigation;
  const uint16_t id = screenManager_ ? screenManager_->GetCurrentFormId() : map;
  return id == ScreenManager::kNoForm ? map : id;
}

void NavigatorApp::KeepAwake() {
  platform::KeepAwake();
  // The main battery's charge; a machine without a battery (or one that does not say) shows a
  // full one.
  const platform::PowerStatus power = platform::GetPowerStatus();
  const int32_t level = power.batteryPercent <= 100 ? power.batteryPercent : 100;
  if (mapView) mapView->SetBatteryLevel(static_cast<uint8_t>(level));
  if (screenManager_) screenManager_->SetLevelIndicator(level);
}

HRESULT NavigatorApp::ProcessFrame(Surface* backBuffer, uint32_t) {
  if (!mapView) return 0;
  const uint32_t now = platform::TickCount();
  if (now > lastKeepAwakeTick_ + kKeepAwakeMs) {
    lastKeepAwakeTick_ = now;
    KeepAwake();
  }
  NotifyPositionHook(now);
  ShowHeldObjectInfo();
  frameSurface_ = backBuffer;
  // What the route worker handed over: its progress, a route to follow, the redraws.
  CollectRouteWork();
  // Peers' positions that plug-ins sent from threads of their own.
  PeerMessages::Instance().Deliver();
  if (mapView->Planner().IsRouteWorkDone()) {
    redrawMap = 1;
    mapView->Planner().ClearRouteWork();
  }
  if (stylusButton() == 3) mapView->CloseHighlight(PointHighlight::CloseReason::kQuiet);
  ForwardHeldInput();
  if (forceRedraw) redrawMap = 1;
  if (mapView->IsBlinking()) redrawMap = 1;
  if (mapView->OnTimer(now)) redrawMap = 1;
  mapView->Camera().ClearViewChanged();
  if (now > lastClockTick_ + kClockMs) {
    lastClockTick_ = now;
    localTimeNow_ = platform::LocalTime();
    if (screenManager_) screenManager_->SetValue(valueTimeCurrent, localTimeNow_);
    // A route waiting at its chosen start arrives the time from there after now, not after the
    // moment it was planned.
    if (mapView->Guidance().IsAtChosenStart())
      ShowRouteFigures(mapView->RouteFigures(), RouteFigures::kTotals);
  }
  if (backBuffer) backBuffer->SetClipRect(nullptr);

  FixSource* source = ActiveFixSource();
  const auto step = [&] { return source ? source->Step(now, clock_) : 0; };
  if (mapView->Guidance().IsGuiding()) {
    // The double tap's pause holds the demo track only while no route is guided.
    FollowRoute(now, step(), source ? source->GuideSpeed() : &lastFix_.speed);
  } else {
    // No route guided: the receiver's fix, or the demo track's point unless the drive is
    // paused, moves the position; a route waiting for it is guided from there. Only the main
    // thread starts route work: with none running the route is ours to read.
    const int stepped = demoMode_ && demoPaused_ ? -1 : step();
    if (stepped == 0) mapView->Camera().TickAnimation();
    if (!routeWorker_.IsRunning() && !mapView->Planner().IsRouteHeldByWorker())
      ApplyGuidance(mapView->Guidance().PositionStep());
  }

  if (!drawing) {
    mapView->UpdateView(1, nullptr);
    if (mapView->Camera().IsViewChanged() || mapView->ArePeerIconsChanged()) redrawMap = 1;
  }
  DrawFrame();
  forceRedraw = 0;
  presentNeeded = 0;
  platform::SleepMs(1);
  return 0;
}

void NavigatorApp::FollowRoute(uint32_t now, int stepResult, const float* speed) {
  GuideFrame frame;
  frame.moved = stepResult != 0;
  frame.check = IsOwnPeerCurrent() && !mapView->Planner().IsRouteHeldByWorker();
  // The figures are a copy taken while the tracker read the route. A reroute is started after
  // that read, since starting one waits for the last worker to end.
  const GuideStep step = mapView->Guide(frame, speed);
  if (step.arrived) {
    CheckRouteFinished();
    return;
  }
  if (frame.moved) return;
  mapView->Camera().TickAnimation();
  if (!step.figures) return;  // no check, or the route worker is changing the route
  QueuePrompts(step.figures->phrase);
  if (step.rerouteWanted && IsRerouteDue(now)) {
    StartReroute();
    ShowRouteFigures(std::nullopt);
  } else {
    ShowRouteFigures(step.figures);
  }
  if (step.backOnRoute || step.leftRoute) UpdateStreetAndCameras(now, true);
}

void NavigatorApp::ShowFinishDistance() {
  // A route arrived at keeps the figures of its last check, which nothing brings up to date:
  // no distance either.
  ShowRouteFigures(!mapView->Guidance().IsEnded() ? mapView->RouteFigures() : std::nullopt,
                   RouteFigures::kFinishDistance);
}

void NavigatorApp::ShowRouteFigures(const std::optional<GuidanceState>& g, RouteFigures shown) {
  if (!screenManager_) return;
  ScreenManager& screens = *screenManager_;
  // Without a route there is no distance: not "0 м".
  if (!g) {
    screens.ClearValue(valueDistRoutePos);
    screens.ClearValue(valueDistRouteFinish);
    screens.ClearValue(valueTimeRouteFinish);
    screens.ClearValue(valueTimeRouteRemain);
    return;
  }
  screens.SetValue(valueDistRouteFinish, Metres{g->distanceToDestination});
  if (shown == RouteFigures::kFinishDistance) return;
  platform::SystemTime finish = platform::LocalTime();
  AddSecondsToTime(finish, g->timeToDestination);
  screens.SetValue(valueTimeRouteFinish, finish);
  screens.SetValue(valueTimeRouteRemain, Seconds{g->timeToDestination});
  if (shown == RouteFigures::kTotals) {
    screens.ClearValue(valueDistRoutePos);
    return;
  }
  screens.SetValue(valueDistRoutePos, Metres{g->distanceToManoeuvre});
  screens.SetValue(valueStreetNext, g->nextStreet.c_str());
  if (static_cast<int32_t>(g->type) != kNoManoeuvreFrame)
    screens.SetStatusImageFrame(static_cast<int32_t>(g->type));
  screens.SetValue(valueRouteSpeed, g->speed);
}

void NavigatorApp::QueuePrompts(const std::vector<std::u16string>& names) {
  SoundPlayer& player = SoundPlayer::Instance();
  for (const std::u16string& name : names)
    if (!name.empty()) player.Enqueue(context_.programFolder + u"sound\\route\\" + name);
  player.Play();
}

void NavigatorApp::AnnounceNewRoute() {
  // Spoken with the prompts of the next route check, the one way route prompts take to the
  // player.
  if (mapView) mapView->AnnounceNewRoute();
}

void NavigatorApp::UpdateStreetAndCameras(uint32_t now, bool atOnce) {
  if (!atOnce && now - lastStreetUpdateTick_ <= streetUpdateInterval_) return;
  lastStreetUpdateTick_ = now;
  const std::u16string street = mapView->CurrentStreetName();
  if (screenManager_) screenManager_->SetValue(valueStreetCurrent, street.c_str());
  mapView->CheckSpeedCameras(&objectRecords[0].poi);
}

int NavigatorApp::ProcessGpsFix(uint32_t now, DateTime& clock) {
  if (!gpsPort_ || !mapView) return 0;
  if (now == 0) now = platform::TickCount();
  SatelliteInfo satellites[kSatelliteTableSize] = {};
  int32_t satelliteCount = 0;
  if (gpsPort_->GetSatellites(satellites, &satelliteCount) && screenManager_) {
    screenManager_->SetSatellites(satellites, satelliteCount);
    const uint16_t form = CurrentFormId();
    if (form == formNavigation || form == formSatellites) redrawUi = 1;
  }
  GpsFix fix{};
  bool fresh = gpsPort_->GetPosition(&fix) != 0;
  fresh = ApplyOwnFix(&fix, fresh, fix.fix != 0, false, now);
  const bool peersChanged = TakePeersChanged();
  if (peersChanged) {
    signalState_.Reset();
    fixInterval_ = 0;
    lastFix_.fix = 0;
  }
  if (!fresh) {
    switch (signalState_.State()) {
      case gpsNone:
        mapView->TakeFix({fix, fixInterval_});
        return 0;
      case gpsSignal:
        return 0;
      default:
        if (!signalState_.IsTimedOut(now)) return 0;
        break;  // carried on with the empty fix
    }
  }

  const bool changed = peersChanged || (fix.fix != 0 && lastFix_.fix == 0) ||
                       fix.longitude != lastFix_.longitude || fix.latitude != lastFix_.latitude;
  positionChanged = changed ? 1 : 0;
  if (CurrentFormId() == formSatellites && changed) redrawUi = 1;
  // Every fix: a car that stops stands where it stood, and its speed must still drop to 0.
  if (screenManager_) screenManager_->UpdateFromFix(&fix);

  fixInterval_ = signalState_.Update(fix);
  if (lastFix_.fix != fix.fix) redrawMap = 1;
  if (signalState_.IsFirstFix()) {
    lastFix_ = fix;
    mapView->ResetPosition(fix);
    presentNeeded = redrawMap = redrawUi = 1;
  }
  if (fix.fix != 0) {
    if (static_cast<int32_t>(lastFix_.speed - fix.speed) != 0) presentNeeded = 1;
    const float d = GreatCircleDistance({lastFix_.longitude, lastFix_.latitude},
                                        {fix.longitude, fix.latitude});
    // A jump of more than 10 km at more than a metre a millisecond is a receiver fault; the
    // position stays where it was.
    const float rate = fixInterval_ ? d / static_cast<float>(fixInterval_) : INFINITY;
    if (rate > 1.0f && d > 10000.0f) {
      TracerPrintf(1, "invalid GPS signal, X = %f, Y = %f, speed = %f\n", fix.longitude,
                   fix.latitude, fix.speed);
      fix.longitude = lastFix_.longitude;
      fix.latitude = lastFix_.latitude;
      fix.speed = 0;
    } else {
      lastFix_ = fix;
    }
    clock.SetFromFix(lastFix_);
  }

  switch (signalState_.State()) {
    case gpsSignal:
      mapView->Camera().StopAnimation();
      mapView->TakeFix({fix, fixInterval_});
      UpdateStreetAndCameras(now);
      if (context_.plugins) context_.plugins->SendFixToTrackers(&fix);
      mapView->Camera().StartViewAnimation(fixInterval_, 1);
      break;
    case gpsEmul: {
      if (screenManager_) {
        screenManager_->SetValue(valueSpeed, static_cast<int32_t>(lastFix_.speed));
        screenManager_->SetValue(valueUsedSatellites, u"Emulation");
      }
      break;
    }
    case gpsLost:
      if (screenManager_) screenManager_->SetValue(valueUsedSatellites, u"Lost signal");
      [[fallthrough]];
    default:
      mapView->Camera().StopAnimation();
      mapView->TakeFix({fix, fixInterval_});
      break;
  }
  if (positionChanged) presentNeeded = 1;
  return 1;
}

int NavigatorApp::StepEmulation(uint32_t now, DateTime& clock) {
  if (!mapView) return 0;
  if (now == 0) now = platform::TickCount();
  stepTick_ = now;
  if (now - lastDemoStepTick_ < kDemoTrackStepMs) return 0;
  lastDemoStepTick_ = now;
  mapView->Camera().StopAnimation();
  UpdateStreetAndCameras(now);
  GpsFix point{};
  uint8_t restarted = 0;
  if (!demoTrack_.NextEmulatedFix(&point, &restarted)) return 0;
  clock.SetFromSystemTime();
  clock.StoreToFix(point);
  ApplyOwnFix(&point, true, true, true, now);
  if (TakePeersChanged()) {
    lastFix_ = point;
    positionChanged = 1;
  }
  if (static_cast<int32_t>(point.speed - lastFix_.speed) != 0) presentNeeded = 1;
  const bool moved = point.longitude != lastFix_.longitude && point.latitude != lastFix_.latitude;
  lastFix_ = point;
  if (moved) positionChanged = 1;
  if (restarted) {
    mapView->ResetPosition(lastFix_);
    presentNeeded = 1;
  }
  mapView->TakeFix({lastFix_, 1000});
  if (screenManager_) screenManager_->UpdateFromFix(&lastFix_);
  mapView->Camera().StartViewAnimation(1000, 0);
  const uint16_t form = CurrentFormId();
  if (form == formNavigation || form == formSatellites) redrawUi = 1;
  return 1;
}

void NavigatorApp::NotifyPositionHook(uint32_t now) {
  if (!mapView) return;
  if (now == 0) now = platform::TickCount();
  if (now <= lastHookTick_ + kHookMs) return;
  const bool fromGps = !demoMode_ && !mapView->Guidance().IsGuidedBy(RouteGuidance::Source::kRouteDemo);
  if (!fromGps) return;
  GpsFix own{};
  if (!OwnPeerFixAfter(lastHookTick_, &own)) return;
  lastHookTick_ = now;
  float speed = static_cast<float>(static_cast<int32_t>(own.speed));
  float heading = own.course;
  if (IsOwnPeerCurrent()) {
    speed = static_cast<float>(static_cast<int32_t>(mapView->Tracker().AverageSpeed()));
    heading = static_cast<float>(static_cast<int32_t>(mapView->Camera().GetHeading()));
  }
  MapViewHook::NotifyPosition(mapView->Hooks(), own.longitude, own.latitude, speed, heading);
}

bool NavigatorApp::IsRerouteDue(uint32_t now) {
  if (!mapView) return false;
  if (now == 0) now = platform::TickCount();
  const MapPoint current{mapView->Tracker().FilteredPosition().x, mapView->Tracker().FilteredPosition().y};
  bool due = lastRerouteTick_ == 0 ||
             (!rerouteFoundNothing_ && now > lastRerouteTick_ + rerouteInterval_);
  if (!due) {
    const double s = 2.0 * std::numbers::pi / std::ldexp(1.0, mapView->Camera().ZoomExponent());
    const double lat1 = lastReroutePosition_.y * s, lat2 = current.y * s;
    const double dlon = (static_cast<double>(current.x) - lastReroutePosition_.x) * s;
    const double c = std::cos(lat1) * std::cos(lat2) * std::cos(dlon) +
                     std::sin(lat1) * std::sin(lat2);
    const double angle = c > 1.0 ? 0.0 : c < -1.0 ? std::numbers::pi : std::acos(c);
    due = static_cast<int32_t>(angle * kEarthRadius) > rerouteDistance_;
  }
  if (due) {
    lastRerouteTick_ = now;
    lastReroutePosition_ = current;
  }
  return due;
}

void NavigatorApp::CheckRouteFinished() {
  if (!IsGuiding()) return;
  DeleteLastRoute();
  ApplyGuidance(mapView->Guidance().End());
  if (screenManager_) screenManager_->SetMode(ScreenMode::status);
  // The route stays on the map, but its figures would stand still from here on while the car
  // drives away and the clock passes its arrival time.
  ClearRouteFigures();
  if (mapView) mapView->Camera().StopAnimation();
  redrawMap = redrawUi = 1;
}

void NavigatorApp::KeepMapPixels(const PixelView& back) {
  RECT r;
  const RECT whole{0, 0, back.width - 1, back.height - 1};
  if (!back.bits || !IntersectRects(mapView->Camera().ViewRect(), whole, &r)) return;
  const int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  if (keptMap_.width != w || keptMap_.height != h || keptMap_.format != back.format) {
    PixelView::Free(&keptMap_);
    PixelView::Allocate(&keptMap_, w, h, 2, back.format, nullptr);
    if (!keptMap_.bits) return;
  }
  const POINT origin{0, 0};
  if (PixelView::Blit(&keptMap_, &origin, &back, &r, 0, nullptr, nullptr) != 0) {
    PixelView::Free(&keptMap_);
    return;
  }
  keptAt_ = POINT{r.left, r.top};
}

bool NavigatorApp::RestoreMapPixels(const PixelView& back) {
  if (!keptMap_.bits || !back.bits || back.format != keptMap_.format) return false;
  const RECT whole{0, 0, keptMap_.width - 1, keptMap_.height - 1};
  return PixelView::Blit(&back, &keptAt_, &keptMap_, &whole, 0, nullptr, nullptr) == 0;
}

void NavigatorApp::DrawFrame() {
  if (drawing || !active() || minimizePending() || !mapView) return;
  drawing = 1;
  bool present = false;
  if (screenManager_ && CurrentFormId() != formNavigation) {
    // A form just made current is drawn, whatever made it so: a button's release that opens
    // a form comes after the release handling asked for no redraw.
    if (redrawUi || CurrentFormId() != drawnForm_) {
      redrawUi = 0;
      drawnForm_ = CurrentFormId();
      screenManager_->DrawCurrentForm();
      present = true;
    }
    platform::SleepMs(1);
  } else {
    drawnForm_ = formNavigation;
    // A fading or just hidden ticker needs the map below it again.
    if (messageTicker_ && messageTicker_->Tick()) redrawMap = 1;
    const bool highlightChanged = mapView->CheckHighlightTimeout();
    bool repainted = false;
    bool restored = false;
    if (frameSurface_) {
      PixelView view = DescribeBackBuffer(display());
      if (!redrawMap && (presentNeeded || mapView->IsHighlightShown()))
        restored = RestoreMapPixels(view);
      mapView->BeginSurfaceDraw(view);
      if (redrawMap) {
        redrawMap = 0;
        repainted = true;
        mapView->Paint();
        KeepMapPixels(view);
      }
      if (CurrentFormId() == formNavigation) mapView->UpdateHighlight();
      mapView->EndSurfaceDraw();
    }
    // The ticker lies over the map: it is drawn again whenever the map below it changed.
    if ((repainted || restored || highlightChanged) && messageTicker_ &&
        messageTicker_->visible && messageTicker_->Text())
      DrawTicker();
    if (mapView->IsHighlightShown() || repainted) presentNeeded = 1;
    platform::SleepMs(10);
    if (screenManager_) {
      screenManager_->SetValue(valueDrawTime, static_cast<int32_t>(mapView->DrawTime()));
      if (screenManager_->Mode() == ScreenMode::pointTools) ShowFinishDistance();
    }
    if (presentNeeded && screenManager_) screenManager_->DrawCurrentForm();
    present = presentNeeded || repainted;
  }
  if (screenManager_) {
    if (ProgressBar* bar = screenManager_->GetProgressBar(); bar && bar->visible) {
      bar->Draw();
      present = true;
    }
  }
  if (present && active() && !minimizePending()) display()->Present();
  drawing = 0;
}

}  // namespace nivalo
