// The position sources (the receiver, the demo track, the route demo) in one table; GPS source
// detection at start-up and the receiver's re-probing for the receiver commands.
#include "navigator/navigator_app.h"
#include "platform/clock.h"

namespace nivalo {

class NavigatorApp::ReceiverSource final : public FixSource {
 public:
  explicit ReceiverSource(NavigatorApp& app) : app_(app) {}
  RouteGuidance::Source Kind() const override { return RouteGuidance::Source::kReceiver; }
  int Step(uint32_t now, DateTime& clock) override { return app_.ProcessGpsFix(now, clock); }
  const float* GuideSpeed() const override { return &app_.lastFix_.speed; }

 private:
  NavigatorApp& app_;
};

class NavigatorApp::DemoTrackSource final : public FixSource {
 public:
  explicit DemoTrackSource(NavigatorApp& app) : app_(app) {}
  RouteGuidance::Source Kind() const override { return RouteGuidance::Source::kDemoTrack; }
  int Step(uint32_t now, DateTime& clock) override { return app_.StepEmulation(now, clock); }
  const float* GuideSpeed() const override { return &app_.lastFix_.speed; }

 private:
  NavigatorApp& app_;
};

// The route demo drives the followed route on its own; its fixes enter the view as the
// receiver's do.
class NavigatorApp::RouteDemoSource final : public FixSource {
 public:
  explicit RouteDemoSource(NavigatorApp& app) : app_(app) {}
  RouteGuidance::Source Kind() const override { return RouteGuidance::Source::kRouteDemo; }
  const float* GuideSpeed() const override { return nullptr; }

  int Step(uint32_t now, DateTime& clock) override {
    MapView* view = app_.mapView;
    if (!view) return 0;
    if (now == 0) now = platform::TickCount();
    app_.stepTick_ = now;
    if (now < app_.lastDemoStepTick_ + interval_) return 0;
    app_.lastDemoStepTick_ = now;
    view->Camera().StopAnimation();
    PositionFix next;
    clock.SetFromSystemTime();
    clock.StoreToFix(next.fix);
    if (view->Guidance().NextRouteDemoFix(next) < 2) return 0;
    interval_ = view->TakeFix(next);
    // The simulated vehicle is the own position: without it as the followed peer the route
    // checks would never run during the demonstration.
    app_.ApplyOwnFix(&next.fix, true, true, false, now);
    // Measured from the last street update: the step just taken is no measure.
    app_.UpdateStreetAndCameras(now);
    if (app_.screenManager_) app_.screenManager_->UpdateFromFix(&next.fix);
    app_.presentNeeded = 1;
    view->Camera().StartViewAnimation(interval_, 0);
    return 1;
  }

 private:
  NavigatorApp& app_;
  uint32_t interval_ = 0;  // ms the last step's movement takes
};

std::span<const NavigatorApp::FixSourceEntry> NavigatorApp::FixSources() {
  // The one table of position sources.
  static const FixSourceEntry kSources[] = {
      {"receiver", CreateReceiver},
      {"demo track", CreateDemoTrack},
      {"route demo", CreateRouteDemo},
  };
  return kSources;
}

std::unique_ptr<NavigatorApp::FixSource> NavigatorApp::CreateFixSource(std::string_view name) {
  for (const FixSourceEntry& entry : FixSources())
    if (name == entry.name) return entry.create(*this);
  return nullptr;
}

NavigatorApp::FixSource* NavigatorApp::ActiveFixSource() const {
  const bool demo = mapView && mapView->Guidance().IsGuidedBy(RouteGuidance::Source::kRouteDemo);
  return demo && routeDemo_ ? routeDemo_.get() : fixSource_.get();
}

std::unique_ptr<NavigatorApp::FixSource> NavigatorApp::CreateReceiver(NavigatorApp& app) {
  app.DetectCoordsSource();
  return std::make_unique<ReceiverSource>(app);
}

std::unique_ptr<NavigatorApp::FixSource> NavigatorApp::CreateDemoTrack(NavigatorApp& app) {
  if (!app.demoTrack_.Load(app.InFolder(u"demo.plt"))) return nullptr;
  return std::make_unique<DemoTrackSource>(app);
}

std::unique_ptr<NavigatorApp::FixSource> NavigatorApp::CreateRouteDemo(NavigatorApp& app) {
  return std::make_unique<RouteDemoSource>(app);
}

void NavigatorApp::DetectCoordsSource() {
  PluginManager* plugins = context_.plugins;
  PluginWalker walker = GpsPort::ManagerWalker();
  if (plugins)
    walker = [plugins](uint32_t kind, int32_t* index, bool* active) {
      return plugins->FindNextOfKind(kind, index, active);
    };
  gpsPort_ = std::make_unique<GpsPort>(std::move(walker));
  GpsPortProbe probe(*gpsPort_);
  GpsDetectionHooks hooks;
  hooks.splash = [this](const char16_t* text) { ShowSplashStatus(text); };
  hooks.activateTrackers = [plugins] {
    if (plugins) plugins->ActivateKind(kPluginTracker);
  };
  // The status screen shows this state, so it is the one detection found.
  receiverState_ = DetectGpsSource(probe, *context_.settings, hooks);
}

bool NavigatorApp::ReopenReceiver(uint32_t port, uint32_t baud, uint32_t readMode) {
  if (ScreenManager* screens = screenManager()) {
    screens->SetValue(valueComPort, int32_t(port));
    screens->SetValue(valueBaudRate, int32_t(baud));
  }
  redrawUi = 1;
  if (!gpsPort_) return false;
  gpsPort_->SetReadMode(readMode);
  const bool found = gpsPort_->OpenAndDetect(port, baud, kScanProbeTimeoutMs);
  receiverState_ = found ? kReceiverFound : kReceiverNotFound;
  return found;
}

}  // namespace nivalo
