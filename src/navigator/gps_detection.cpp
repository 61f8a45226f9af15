#include "navigator/gps_detection.h"

#include "app/format.h"
#include "app/tracer.h"

namespace nivalo {

namespace {

void Splash(const GpsDetectionHooks& hooks, const char16_t* text) {
  if (hooks.splash) hooks.splash(text);
}

void LogWithMemory(const char* text) {
  TracerMemoryLine();
  TracerWrite(1, text);
}

}  // namespace

bool ProbeGpsPort(GpsProbe& gps, uint32_t port, uint32_t baud, const GpsDetectionHooks& hooks) {
  std::u16string text = FormatWide(u"Detecting GPS (COM %d Baud %d)", int(port), int(baud));
  Splash(hooks, text.c_str());
  return gps.OpenAndDetect(port, baud, kScanProbeTimeoutMs);
}

ReceiverState DetectGpsSource(GpsProbe& gps, AppSettings& settings,
                              const GpsDetectionHooks& hooks) {
  // The device switched its Bluetooth radio on here and back at exit. Linux has no such radio
  // mode: the setting is kept in config.xml as it is and nothing is switched.
  if (settings.bluetoothMode != 0)
    TracerPrintf(1, "Bluetooth radio mode %d: no radio to switch on this system\n",
                 int(settings.bluetoothMode));

  LogWithMemory("Detect provider plugins\n");
  bool found = gps.ActivateProvider();
  if (!found) {
    const uint32_t readMode = uint32_t(settings.readmode);
    if (settings.baudrate != 0) {
      // A configured port is opened as it stands and not searched further.
      Splash(hooks, u"Open GPS...");
      LogWithMemory("Open GPS...\n");
      gps.SetReadMode(readMode);
      found = gps.OpenAndDetect(uint32_t(settings.port), uint32_t(settings.baudrate),
                                GpsPort::kOpenProbeTimeoutMs);
      TracerMemoryLine();
      if (found)
        TracerPrintf(1, "COM%d at %d bps\n", int(gps.PortNumber()), int(gps.BaudRate()));
      else
        TracerWrite(1, "not Opened\n");
    } else {
      TracerWrite(1, "Detect GPS...\n");
      gps.SetReadMode(readMode);
      for (uint32_t port = 0; port <= kLastScanPort && !found; ++port)
        for (uint32_t baud : kScanRates)
          if ((found = ProbeGpsPort(gps, port, baud, hooks))) break;
      const uint32_t port = found ? gps.PortNumber() : 0;
      const uint32_t baud = found ? gps.BaudRate() : 0;
      TracerPrintf(1, "COM%d at %d bps\n", int(port), int(baud));
      // Saved at exit: the next start opens this port directly, or searches again after 0.
      settings.port = int32_t(port);
      settings.baudrate = int32_t(baud);
    }
  }

  if (settings.savetrack) {
    TracerMemoryLine();
    TracerWrite(uint32_t(-1), "Activate tracker plugins\n");
    if (hooks.activateTrackers) hooks.activateTrackers();
  }
  return found ? kReceiverFound : kReceiverNotFound;
}

}  // namespace nivalo
