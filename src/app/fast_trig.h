// Fast sine and cosine from 16 chords per quarter turn: the drawing engine and the map set use
// the same values, so both agree to the last bit.
#pragma once
#include <cstdint>

namespace nivalo {

// Piecewise-linear sine: 16 chords of the sine over a quarter turn, angles in 1/4096 radian.
struct TrigSegments {
  int32_t segmentLength = 0;
  int32_t slope[16] = {};
  int32_t intercept[16] = {};
};
extern TrigSegments TRIG_SEGMENTS;
void BuildTrigSegments();
void InitFastTrig();
float FastSin(float radians);
float FastCos(float radians);

}  // namespace nivalo
