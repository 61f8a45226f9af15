// GPS source detection at start-up and the receiver's re-probing for the receiver commands.
#include "navigator/navigator_app.h"

namespace nivalo {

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
