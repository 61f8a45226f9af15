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

inline bool RectContains(const RECT& r, int64_t x, int64_t y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace nivalo
