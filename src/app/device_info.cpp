#include "app/device_info.h"

#include "app/tracer.h"
#include "platform/device.h"

namespace nivalo {

namespace {

void (*g_screenPowerHandler)(bool) = nullptr;

}  // namespace

bool IsSmartphone() { return platform::PlatformType() == u"SmartPhone"; }

void SetScreenPower(bool on) {
  if (g_screenPowerHandler) {
    g_screenPowerHandler(on);
  } else {
    TracerPrintf(1, "Screen power %s (no display handler)\n", on ? "on" : "off");
  }
}

void SetScreenPowerHandler(void (*handler)(bool on)) { g_screenPowerHandler = handler; }

}  // namespace nivalo
