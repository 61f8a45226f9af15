#include "routing/gps_signal_state.h"

#include <cmath>

#include "app/tracer.h"
#include "platform/clock.h"
#include "routing/date_time.h"

namespace nivalo {

namespace {

uint32_t Now(uint32_t tick) { return tick != 0 ? tick : platform::TickCount(); }

// Milliseconds of a non-negative difference, saturating (a damaged date can give any value).
uint32_t ToMilliseconds(double d) {
  if (!(d < 4294967296.0)) return UINT32_MAX;
  return static_cast<uint32_t>(d);
}

}  // namespace

GpsSignalState::GpsSignalState() { Reset(); }

void GpsSignalState::Reset() {
  state_ = gpsNone;
  lastTransition_ = kNoTransition;
  lastGpsTime_ = 0.0;
  lastUpdateTick_ = 0;
  currentInterval_ = 0;
  emulationStart_ = 0;
  mean_ = 1000;
  emulationFactor_ = 5;
  gapFactor_ = 10;
  ring_.fill(0);
  writePos_ = 0;
  ringFull_ = 0;
  firstFix_ = 1;
}

bool GpsSignalState::IsEmptyFix(const GpsFix& fix) {
  return fix.longitude == 0.0f && fix.latitude == 0.0f && fix.speed == 0.0f && fix.year == 0 &&
         fix.day == 0 && fix.month == 0 && fix.hour == 0 && fix.minute == 0 && fix.second == 0;
}

uint32_t GpsSignalState::Update(GpsFix& fix) {
  if (IsEmptyFix(fix)) {
    TracerPrintf(1, "empty GPS signal - fix = %d\n", fix.fix);
    fix.fix = 0;
  }
  if (fix.fix == 0) return UpdateWithoutFix(platform::TickCount());
  return UpdateWithFix(OleDateFromFix(fix) * 86400000.0, platform::TickCount());
}

uint32_t GpsSignalState::SignalInterval(double t) {
  uint32_t result;
  const double d = t - lastGpsTime_;
  if (d < 0) {
    TracerPrintf(1, "revers time from reciever\n");
    return IsRingReady() ? mean_ : 1000;  // the last accepted time stays
  }
  const uint32_t ms = ToMilliseconds(d);
  // A mean of 0 (only zero intervals so far) gives no scale to judge a gap by; rejecting every
  // positive interval then would keep the mean at 0 for good.
  if (IsRingReady() && mean_ != 0 && static_cast<uint64_t>(ms) > uint64_t{mean_} * gapFactor_) {
    TracerPrintf(1, "too large time between receiving\n");
    result = mean_;
  } else {
    AddInterval(ms);
    result = ms;
  }
  lastGpsTime_ = t;
  return result;
}

uint32_t GpsSignalState::UpdateWithFix(double t, uint32_t tick) {
  const uint32_t now = Now(tick);
  uint32_t result = 0;
  switch (state_) {
    case gpsNone:
      TracerPrintf(1, "from gpsNone to gpsSignal\n");
      lastGpsTime_ = t;
      lastTransition_ = kNoneToSignal;
      break;
    case gpsSignal:
      firstFix_ = 0;
      lastTransition_ = kNoTransition;
      result = SignalInterval(t);
      break;
    case gpsLost:
      TracerPrintf(1, "from gpsLost to gpsSignal\n");
      lastGpsTime_ = t;
      lastTransition_ = kLostToSignal;
      result = mean_;
      break;
    case gpsEmul:
      TracerPrintf(1, "from gpsEmul to gpsSignal, GPS time = %d ms\n", static_cast<int>(mean_));
      // The carried-on time is kept, so the next interval is measured from it.
      lastGpsTime_ += mean_;
      lastTransition_ = kEmulToSignal;
      result = mean_;
      break;
    default:
      lastGpsTime_ = t;
      break;
  }
  lastUpdateTick_ = now;
  state_ = gpsSignal;
  currentInterval_ = result;
  return result;
}

uint32_t GpsSignalState::UpdateWithoutFix(uint32_t tick) {
  const uint32_t now = Now(tick);
  uint32_t result = 0;
  switch (state_) {
    case gpsNone:
      TracerPrintf(1, "No GPS signal\n");
      break;
    case gpsSignal:
      TracerPrintf(1, "from signal to emulation data from reciever, GPS time = %d ms\n",
                   static_cast<int>(mean_));
      emulationStart_ = now;
      state_ = gpsEmul;
      lastTransition_ = kSignalToEmul;
      result = mean_;
      break;
    case gpsLost:
      lastTransition_ = kNoTransition;
      break;
    case gpsEmul:
      if (now <= emulationStart_ + mean_ * emulationFactor_) {
        lastGpsTime_ += mean_;
        lastTransition_ = kNoTransition;
        result = mean_;
      } else {
        TracerPrintf(1, "from emulation to lost, emul time = %d s\n",
                     static_cast<int>(mean_ * emulationFactor_ / 1000));
        state_ = gpsLost;
        lastTransition_ = kEmulToLost;
      }
      break;
    default:
      break;
  }
  lastUpdateTick_ = now;
  currentInterval_ = result;
  return result;
}

bool GpsSignalState::IsTimedOut(uint32_t tick) const { return Now(tick) > lastUpdateTick_ + mean_; }

void GpsSignalState::AddInterval(uint32_t ms) {
  if (writePos_ >= kRingSize) {
    ringFull_ = 1;
    writePos_ = 0;
  }
  ring_[writePos_++] = ms;
  // The mean of a partly filled ring divides by one more than the number of intervals, so it
  // starts low and reaches the plain average only once the ring is full; the emulation and gap
  // limits were tuned to that. The scan covers the intervals actually written: a stored 0 is a
  // real interval (two fixes with one time stamp), not the end of the filled part.
  const uint32_t filled = ringFull_ ? kRingSize : writePos_;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < filled; ++i) sum += ring_[i];
  mean_ = static_cast<uint32_t>(filled == kRingSize ? sum / kRingSize : sum / (filled + 1));
}

}  // namespace nivalo
