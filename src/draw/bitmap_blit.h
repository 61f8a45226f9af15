// Bitmap blits of the canvas that are not plain copies: the rotated copy through the depth
// buffer, the colour blinker of the map view's symbols, and the small pixel-view helpers that
// the fonts build their text bitmaps and glyph atlas with.
#pragma once
#include <cstdint>

#include "display/pixel_view.h"
#include "draw/draw_types.h"

namespace nivalo {

class DepthCanvas;

// Depth-tested rotated copy for the position pointer of the tilted map: corners placed with
// the library sine and cosine, pixels fetched with the fast tables; a pixel is written only when
// `depth` is greater than its depth cell, which then takes `depth`. 0 when no pixels or depth
// cells are attached, the bitmap is null or the turned rectangle lies outside the clip; else 1.
int DrawBitmapRotatedFast(DepthCanvas& canvas, const POINT& point, const PixelView* bitmap,
                          const POINT& pivot, float degrees, uint16_t depth, COLORREF key);

// A colour that swings between A and B once per phase for one period after a start tick.
struct BlinkColor {
  uint32_t start = 0;
  uint32_t period = 6000;
  uint32_t phase = 1000;
  uint8_t active = 0;
  COLORREF colorA = 0;
  COLORREF colorB = 0xFFFFFF;

  void Init() { *this = BlinkColor{}; }
  void SetTiming(uint32_t periodMs, uint32_t phaseMs) {
    period = periodMs;
    phase = phaseMs;
  }
  void SetColors(COLORREF a, COLORREF b) {
    colorA = a;
    colorB = b;
  }
  uint8_t IsActive() const { return active; }
  // The colour for the tick count `now`; clears the active flag once the period is over.
  COLORREF Current(uint32_t now);
  // The same at the platform tick count.
  COLORREF Current();
};

// ---- Plain-memory bitmaps (16-bit pixels) --------------------------------------------------

// Writes a native value into rectangle ∩ view (inclusive).
void FillViewNative(const PixelView& view, const RECT& rect, uint16_t value);
// PixelView::Blit at (x, y); with a solid colour the copied pixels take that colour instead.
int BlitViewAt(const PixelView& destination, int32_t x, int32_t y, const PixelView& source,
               const RECT& sourceRect, uint32_t flags, COLORREF solid = 0);

}  // namespace nivalo
