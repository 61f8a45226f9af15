// Finding the position source at start-up: a provider plug-in that needs no port, else the
// configured COM port, else a scan of the COM ports at the usual receiver rates until a
// protocol plug-in recognises the stream. The port found is written back into the settings so
// the next start opens it directly.
#pragma once
#include <cstdint>
#include <functional>

#include "app/app_settings.h"
#include "routing/gps_port.h"

namespace nivalo {

// What the receiver status screen shows.
enum ReceiverState : int32_t {
  kReceiverNotFound = 0,
  kReceiverFound = 1,
  kReceiverError = 2,
};

// The GPS port's operations that the detection uses. GpsPortProbe is the program's.
class GpsProbe {
 public:
  virtual ~GpsProbe() = default;
  virtual bool ActivateProvider() = 0;
  virtual void SetReadMode(uint32_t mode) = 0;
  virtual bool OpenAndDetect(uint32_t port, uint32_t baud, uint32_t probeTimeoutMs) = 0;
  // Port and rate of the last successful probe, 0 until one succeeded.
  virtual uint32_t PortNumber() const = 0;
  virtual uint32_t BaudRate() const = 0;
};

class GpsPortProbe : public GpsProbe {
 public:
  explicit GpsPortProbe(GpsPort& port) : port_(port) {}
  bool ActivateProvider() override { return port_.ActivateProvider(); }
  void SetReadMode(uint32_t mode) override { port_.SetReadMode(mode); }
  bool OpenAndDetect(uint32_t port, uint32_t baud, uint32_t probeTimeoutMs) override {
    return port_.OpenAndDetect(port, baud, probeTimeoutMs);
  }
  uint32_t PortNumber() const override { return port_.PortNumber(); }
  uint32_t BaudRate() const override { return port_.BaudRate(); }

 private:
  GpsPort& port_;
};

// What the detection shows and starts around the probing; either may be empty.
struct GpsDetectionHooks {
  std::function<void(const char16_t* text)> splash;
  // Activates the TRACKER plug-ins (when the settings ask for a saved track).
  std::function<void()> activateTrackers;
};

// The scan: ports 0 to kLastScanPort, each at these rates, fastest first.
constexpr uint32_t kScanRates[] = {57600, 38400, 19200, 9600, 4800};
constexpr uint32_t kLastScanPort = 10;
constexpr uint32_t kScanProbeTimeoutMs = 2500;

// Runs the whole detection; writes port and baudrate into the settings after a scan.
// Returns kReceiverFound or kReceiverNotFound.
ReceiverState DetectGpsSource(GpsProbe& gps, AppSettings& settings,
                              const GpsDetectionHooks& hooks);

// One probe of the scan: the splash line "Detecting GPS (COM <port> Baud <baud>)", then the
// probe with the scan's time-out.
bool ProbeGpsPort(GpsProbe& gps, uint32_t port, uint32_t baud, const GpsDetectionHooks& hooks);

}  // namespace nivalo
