/*
 * Fills and outlines inclusive rectangles on the display's back buffer, drawing nothing when the
 * display or its buffer is missing or the rectangle is inverted.
 */
#include "ui/ui_paint.h"

#include "display/display_surface.h"
#include "display/picture.h"

namespace nivalo::detail {

PixelView BackBufferView(DisplaySurface* display) { return DescribeBackBuffer(display); }

void FillBackBuffer(DisplaySurface* display, const RECT& rect, COLORREF colour, uint8_t alpha) {
  Surface* back = display ? display->GetBackBuffer() : nullptr;
  if (!back || rect.right < rect.left || rect.bottom < rect.top) return;
  // The surface takes exclusive right and bottom edges, so {0, 0, 9, 9} becomes {0, 0, 10, 10},
  // and a rectangle with equal edges still covers one pixel.
  const RECT r{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  if (alpha == 255) {
    back->FillRect(&r, colour, 0, nullptr);
  } else {
    BlitParams params;
    params.word[0] = alpha;
    back->FillRect(&r, colour, DRAW_ALPHA, &params);
  }
}

void FrameBackBuffer(DisplaySurface* display, const RECT& rect, COLORREF colour) {
  Surface* back = display ? display->GetBackBuffer() : nullptr;
  if (!back || rect.right < rect.left || rect.bottom < rect.top) return;
  const RECT r{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  back->DrawRect(&r, colour, 0, nullptr);
}

}  // namespace nivalo::detail
