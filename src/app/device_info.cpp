/*
 * Compares the platform's type text and passes screen switching to one process-wide handler, which
 * starts empty, so requests made before SetScreenPowerHandler runs only reach the log.
 */
#include "app/device_info.h"

#include <utility>

#include "app/tracer.h"
#include "platform/device.h"

namespace nivalo {

namespace {

std::function<void(bool)> g_screenPowerHandler;

}  // namespace

bool IsSmartphone() { return platform::PlatformType() == u"SmartPhone"; }

void SetScreenPower(bool on) {
  if (g_screenPowerHandler) {
    g_screenPowerHandler(on);
  } else {
    TracerPrintf(1, "Screen power %s (no display handler)\n", on ? "on" : "off");
  }
}

void SetScreenPowerHandler(std::function<void(bool on)> handler) {
  g_screenPowerHandler = std::move(handler);
}

}  // namespace nivalo
