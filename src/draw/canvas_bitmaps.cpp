// The bitmap slots of the canvas: bitmaps, rectangle fills, blits and the grey copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "draw/canvas.h"

namespace nivalo {

namespace {
// Inclusive bounds: a 16 × 16 bitmap gives 0, 0, 15, 15.
RECT WholeOf(const PixelView& v) { return RECT{0, 0, v.width - 1, v.height - 1}; }

// The view comes by value, so replacing its pointer leaves the canvas alone. Callers pass bits_,
// which is null while drawing is suspended, where view_.bits would still point at the pixels. A
// null source means the whole bitmap, and clip_ takes no part in the copy.
int BlitOnto(PixelView target, uint8_t* bits, int32_t x, int32_t y, const PixelView& bitmap,
             const RECT* source, uint32_t flags) {
  target.bits = bits;
  const POINT at{x, y};
  const RECT whole = WholeOf(bitmap);
  return PixelView::Blit(&target, &at, &bitmap, source ? source : &whole, flags, nullptr, nullptr);
}
}  // namespace

// The bitmap takes the pixel format of the canvas view, and the caller releases it through
// FreeBitmap. The return value is out even when no pixels could be allocated, so test out->bits.
PixelView* Canvas::CreateBitmap(PixelView* out, int32_t width, int32_t height,
                                int32_t bytesPerPixel, const COLORREF* colorKey) {
  PixelView::Allocate(out, width, height, bytesPerPixel, view_.format, colorKey);
  return out;
}

int Canvas::FreeBitmap(PixelView* bitmap) {
  PixelView::Free(bitmap);
  return 1;
}

// Uses bits_ for the same reason as BlitOnto. The rectangle is not cut to clip_.
int Canvas::FillRect(const RECT& rect, COLORREF color) {
  PixelView target = view_;
  target.bits = bits_;
  return PixelView::FillRect(&target, &rect, color);
}

// The point must not be null, while a null source selects the whole bitmap.
int Canvas::DrawBitmapAt(const POINT* point, const PixelView& bitmap, const RECT* source) {
  return DrawBitmapKeyed(point->x, point->y, bitmap, source);
}

int Canvas::DrawBitmapKeyed(int32_t x, int32_t y, const PixelView& bitmap, const RECT* source) {
  return BlitOnto(view_, bits_, x, y, bitmap, source, BLIT_COLOUR_KEY);
}

int Canvas::DrawBitmapFlags(int32_t x, int32_t y, const PixelView& bitmap, uint32_t flags,
                            const RECT* source) {
  // No argument block: of the blit flags only the colour key has an effect.
  return BlitOnto(view_, bits_, x, y, bitmap, source, flags & BLIT_COLOUR_KEY);
}

// Without the key flag, pixels in the bitmap's key colour are copied like the others.
int Canvas::DrawBitmapOpaque(int32_t x, int32_t y, const PixelView& bitmap, const RECT* source) {
  return DrawBitmapFlags(x, y, bitmap, 0, source);
}

// Returns a new bitmap that the caller must free, or an empty view when the source has no pixels
// or allocation fails. Pixels are read two bytes at a time, so the source must be 16-bit.
PixelView* Canvas::CreateGreyCopy(PixelView* out, const PixelView& source) {
  if (!source.bits) {
    *out = PixelView{};
    return out;
  }
  PixelView grey;
  CreateBitmap(&grey, source.width, source.height, bytesPerPixel_, nullptr);
  if (!grey.bits) {
    *out = PixelView{};
    return out;
  }
  grey.colorKey = source.colorKey;
  // The key is converted in the source's format, because it is compared with raw source pixels.
  // Those that match are copied unchanged and so stay transparent under the same colorKey.
  const uint32_t key = ColorToNative(source.colorKey, source.format);
  const int32_t w = std::min(source.width, grey.width), h = std::min(source.height, grey.height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint16_t px;
      std::memcpy(&px, source.bits + int64_t(y) * source.yStep + int64_t(x) * source.xStep, 2);
      if (px != uint16_t(key)) {
        COLORREF c = NativeToColor(px, source.format);
        // The weights add up to 1023 and the shift divides by 1024, so the grey fits in a byte.
        // RGB565 white decodes to 248, 252, 248 and gives 256108 >> 10 = 250.
        uint32_t g = ((c & 0xFF) * 306 + ((c >> 8) & 0xFF) * 601 + ((c >> 16) & 0xFF) * 116) >> 10;
        px = uint16_t(ColorToNative(g | g << 8 | g << 16, grey.format));
      }
      std::memcpy(grey.bits + int64_t(y) * grey.yStep + int64_t(x) * grey.xStep, &px, 2);
    }
  }
  *out = grey;
  return out;
}

// The alpha argument has no effect; the bitmap is drawn as by the keyed rotation.
int Canvas::DrawBitmapRotatedAlpha(const POINT& point, const PixelView& bitmap, float degrees,
                                   int32_t) {
  return DrawBitmapRotatedKeyed(point, bitmap, degrees);
}

int Canvas::DrawBitmapRotatedKeyed(const POINT& point, const PixelView& bitmap, float degrees) {
  // The centre pixel, rounded down for even sizes: a width of 16 gives 7, and 17 gives 8.
  POINT pivot{(bitmap.width - 1) / 2, (bitmap.height - 1) / 2};
  // Degrees to radians, the factor being pi / 180.
  float angle = degrees * 0.017453292f;
  return DrawBitmapRotated(point, bitmap, pivot, float(std::cos(double(angle))),
                           float(std::sin(double(angle))), bitmap.colorKey);
}

// Fills the given bitmap, not the canvas. Only a negative fill result is a failure; zero still
// counts as success.
bool Canvas::ClearBitmap(PixelView& bitmap, COLORREF color) {
  const RECT whole = WholeOf(bitmap);
  return PixelView::FillRect(&bitmap, &whole, color) >= 0;
}

// The caller supplies a matching cosine and sine, which are passed on unchecked.
int Canvas::DrawBitmapRotatedCosSinKeyed(const POINT& point, const PixelView& bitmap,
                                         const POINT& pivot, float cosine, float sine) {
  return DrawBitmapRotated(point, bitmap, pivot, cosine, sine, bitmap.colorKey);
}

int Canvas::DrawBitmapRotatedDegKeyed(const POINT& point, const PixelView& bitmap,
                                      const POINT& pivot, float degrees) {
  return DrawBitmapRotatedDeg(point, bitmap, pivot, degrees, bitmap.colorKey);
}

// The key is the caller's and may differ from bitmap.colorKey, which DrawBitmapRotatedDegKeyed
// passes here.
int Canvas::DrawBitmapRotatedDeg(const POINT& point, const PixelView& bitmap, const POINT& pivot,
                                 float degrees, COLORREF key) {
  float angle = degrees * 0.017453292f;
  return DrawBitmapRotated(point, bitmap, pivot, float(std::cos(double(angle))),
                           float(std::sin(double(angle))), key);
}

// Canvas::DrawBitmapRotated, the canvas's own texture mapper, is in bitmap_blit.cpp.

bool Canvas::CopyTo(PixelView& destination, const POINT& point, const RECT& source,
                    RECT* outWritten) {
  // The canvas is the source here, again through bits_. No flags are set, so its pixels are copied
  // without a colour key.
  PixelView self = view_;
  self.bits = bits_;
  return PixelView::Blit(&destination, &point, &self, &source, 0, nullptr, outWritten) >= 0;
}

}  // namespace nivalo
