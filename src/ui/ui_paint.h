// Small drawing helpers of the skin on the display's back buffer (inclusive rectangles).
#pragma once
#include "display/graphics.h"
#include "display/pixel_view.h"

namespace nivalo {

class DisplaySurface;

namespace detail {

// The back buffer as a view for the fonts and sprites; all zero when there is none.
PixelView BackBufferView(DisplaySurface* display);
// Fills the inclusive rectangle; translucent (the surface fill's alpha mode) when alpha < 255.
void FillBackBuffer(DisplaySurface* display, const RECT& rect, COLORREF colour,
                    uint8_t alpha = 255);
// The one-pixel outline of the inclusive rectangle.
void FrameBackBuffer(DisplaySurface* display, const RECT& rect, COLORREF colour);

}  // namespace detail
}  // namespace nivalo
