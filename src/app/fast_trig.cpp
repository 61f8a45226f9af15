#include "app/fast_trig.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace nivalo {

TrigSegments TRIG_SEGMENTS;

namespace {
constexpr int32_t kTurn = 25735;  // one turn in 1/4096 radian
constexpr int32_t kHalfTurn = 12867;
constexpr int32_t kQuarterTurn = 6433;
constexpr int32_t kThreeQuarters = 19301;
std::once_flag trigOnce;
}  // namespace

void BuildTrigSegments() {
  TRIG_SEGMENTS.segmentLength = 804;  // pi/16 in 1/4096 radian, truncated
  const float step = 0.19634955f;
  float a0 = 0.0f;
  float sin0 = 0.0f;
  for (int k = 0; k < 16; ++k) {
    float a1 = a0 + step;
    float sin1 = float(std::sin(double(a1)));
    float slope = (sin1 - sin0) * 5.092958f;
    TRIG_SEGMENTS.slope[k] = int32_t(slope * 4096.0f);
    TRIG_SEGMENTS.intercept[k] = int32_t((sin0 - slope * a0) * 4096.0f);
    sin0 = sin1;
    a0 = a1;
  }
}

void InitFastTrig() { std::call_once(trigOnce, BuildTrigSegments); }

namespace {
// v in 1/4096 radian from float radians without an out-of-range conversion.
int32_t AngleUnits(float radians) {
  float t = radians * 4096.0f;
  if (!(std::fabs(t) < 2.0e9f)) {
    if (!std::isfinite(t)) return 0;
    t = std::fmod(t, float(kTurn));
  }
  return int32_t(t);
}

float SineOfUnits(int32_t v) {
  // The tables are built on first use, so a caller that runs before the program's start-up
  // (a test, a tool) still gets sines rather than zeros.
  InitFastTrig();
  if (v < 0) v += ((-(v + 1)) / kTurn + 1) * kTurn;
  if (v > kTurn) v -= ((v - (kTurn + 1)) / kTurn + 1) * kTurn;
  if (v >= kThreeQuarters)
    v -= kTurn;
  else if (v > kQuarterTurn)
    v = kHalfTurn - v;
  bool positive = v > 0;
  int32_t a = std::abs(v);
  int32_t len = TRIG_SEGMENTS.segmentLength;
  int32_t k = a <= len ? 0 : (a - 1) / len;
  int32_t y = TRIG_SEGMENTS.intercept[k] + ((TRIG_SEGMENTS.slope[k] * a) >> 12);
  float r = float(y) * 0.00024414063f;
  return positive ? r : -r;
}
}  // namespace

float FastSin(float radians) { return SineOfUnits(AngleUnits(radians)); }

float FastCos(float radians) {
  int64_t v = int64_t(kQuarterTurn) - AngleUnits(radians);
  return SineOfUnits(int32_t(v % kTurn));
}

}  // namespace nivalo
