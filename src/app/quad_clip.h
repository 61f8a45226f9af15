// Floating-point polygon clipping against half-planes, and the four-point outline clipped to a
// rectangle that both the drawing engine and the map data's view coverage use.
#pragma once

#include "app/app_types.h"

namespace nivalo {

// Inner side: (v.x - px)·ay - (v.y - py)·ax >= 0.
struct HalfPlane {
  float px = 0, py = 0, ax = 0, ay = 0;
};

// One Sutherland-Hodgman pass; out needs room for 2 × count points.
void ClipPolygonHalfPlane(const FloatPoint* polygon, int count, const HalfPlane& plane,
                          FloatPoint* out, int* outCount);

// Clips a four-point polygon to x >= left, y >= top, x <= right, y <= bottom (in that order).
// out must hold 8 points. 1 when fewer than 3 vertices remain, else 2.
int ClipQuadToRect(const FloatPoint* quad, const float rect[4], FloatPoint* out, int* outCount);

}  // namespace nivalo
