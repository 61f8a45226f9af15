// The outline of the arrow that shows the next manoeuvre: a straight arrow along the exit
// direction joined to a bent stem that shows the turn, in map units around the manoeuvre point.
#pragma once
#include <cstdint>

#include "mapdata/map_types.h"

namespace nivalo {

struct ArrowParams {
  float scaleX = 0, scaleY = 0;  // |pixels per map unit| of the view, each axis
  float width = 20.0f;           // arrow units
  uint8_t zoomExponent = 26;
  uint8_t flag = 1;  // 1: both screen axes get the same pixels per arrow unit
};

// Head, shaft, stem and at most 16 bend points.
inline constexpr int kMaxArrowPoints = 32;

// [[cos a, sin a, 0], [-cos b sin a, cos b cos a, sin b], [sin b sin a, -sin b cos a, cos b]],
// angles in degrees.
void RotationMatrix3(float out[3][3], float a, float b);
// (m00 x + m01 y) sx and (m10 x + m11 y) sy, each rounded half away from zero.
MapPoint ArrowPointToUnits(float x, float y, const float m[3][3], float sx, float sy);
// The outline for exit direction a (a compass bearing in degrees) and turn t (0 to 360 degrees)
// into out (room for kMaxArrowPoints); the number of points.
int BuildManoeuvreArrow(const ArrowParams& params, MapPoint at, MapPoint* out, float a, float t);

}  // namespace nivalo
