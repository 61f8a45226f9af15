// Decides, at each poll of the position provider, whether fixes are arriving (signal), whether
// the position is carried on without them for a while (emulation) or whether the signal is lost.
// Intervals between fixes come from the receiver's own time stamps; the caller moves the
// position on by the interval each update returns.
#pragma once

#include <array>
#include <cstdint>

#include "plugin_api/plugin_api.h"

namespace nivalo {

enum GpsState : uint32_t { gpsNone = 0, gpsSignal = 1, gpsLost = 2, gpsEmul = 3 };

// The transition made by the last update.
enum GpsTransition : uint32_t {
  kNoTransition = 0,
  kNoneToSignal = 1,
  kSignalToEmul = 2,
  kEmulToSignal = 3,
  kEmulToLost = 4,
  kLostToSignal = 5,
};

class GpsSignalState {
 public:
  static constexpr int kRingSize = 8;

  GpsSignalState();

  void Reset();
  // The ring lives inside the object; kept for the application's teardown sequence.
  void FreeRing() {}

  // The poll entry: returns the interval in ms by which to move the position on. An all-zero
  // record that claims a fix gets its fix byte cleared.
  uint32_t Update(GpsFix& fix);
  // A tick of 0 means now.
  uint32_t UpdateWithFix(double gpsTimeMs, uint32_t tick);
  uint32_t UpdateWithoutFix(uint32_t tick);
  bool IsTimedOut(uint32_t tick) const;
  static bool IsEmptyFix(const GpsFix& fix);
  void AddInterval(uint32_t ms);
  bool IsRingReady() const { return ringFull_ || writePos_ >= 3; }

  uint32_t State() const { return state_; }
  uint32_t LastTransition() const { return lastTransition_; }
  double LastGpsTime() const { return lastGpsTime_; }
  uint32_t LastUpdateTick() const { return lastUpdateTick_; }
  uint32_t CurrentInterval() const { return currentInterval_; }
  uint32_t MeanInterval() const { return mean_; }
  bool IsFirstFix() const { return firstFix_ != 0; }

 private:
  uint32_t SignalInterval(double gpsTimeMs);

  uint32_t state_ = gpsNone;
  uint32_t lastTransition_ = kNoTransition;
  double lastGpsTime_ = 0.0;  // ms since 30 December 1899 00:00 UTC
  uint32_t lastUpdateTick_ = 0;
  uint32_t emulationFactor_ = 5;
  uint32_t currentInterval_ = 0;
  uint32_t mean_ = 1000;
  uint32_t emulationStart_ = 0;
  uint8_t firstFix_ = 1;
  uint8_t ringFull_ = 0;
  uint32_t gapFactor_ = 10;
  std::array<uint32_t, kRingSize> ring_{};
  uint32_t writePos_ = 0;
};

}  // namespace nivalo
