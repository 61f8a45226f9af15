// Value types of the drawing engine. Colours, points and rectangles are the graphics layer's
// (COLORREF 0x00BBGGRR, POINT, RECT); the drawing engine's rectangles are inclusive: (left, top,
// right, bottom) names the pixels left..right and top..bottom.
#pragma once
#include <cstdint>

#include "display/graphics.h"

namespace nivalo {

// The compact point form of the 16-bit polyline operations.
struct CanvasPoint16 {
  int16_t x = 0;
  int16_t y = 0;
};

// Intersection of two inclusive rectangles; false (and out unchanged) when they do not meet.
inline bool IntersectRects(const RECT& a, const RECT& b, RECT* out) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.left > r.right || r.top > r.bottom) return false;
  *out = r;
  return true;
}

inline bool RectContains(const RECT& r, int64_t x, int64_t y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace nivalo
