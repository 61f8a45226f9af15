// The bitmap slots of the canvas: bitmaps, rectangle fills, blits and the grey copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "draw/canvas.h"

// The graphics layer's PixelView operations (Allocate, Free, FillRect, Blit) are not in the
// tree yet; these local stand-ins follow the same contract and go once they land.
namespace {
uint16_t NativeOf(COLORREF c, int32_t format) {
  uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  switch (format) {
    case PIXEL_FORMAT_555:
    case PIXEL_FORMAT_565: return ColorToRgb565(c);
    case PIXEL_FORMAT_444: return uint16_t((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
    default: return uint16_t(c);
  }
}

void ViewAllocate(PixelView* v, int32_t width, int32_t height, int32_t bytesPerPixel,
                  int32_t format, const COLORREF* key) {
  *v = PixelView{};
  v->width = width;
  v->height = height;
  v->xStep = bytesPerPixel;
  v->yStep = ((width + 3) & ~3) * bytesPerPixel;
  v->format = format;
  v->colorKey = key ? *key : 0;
  if (width > 0 && height > 0 && bytesPerPixel > 0)
    v->bits = new (std::nothrow) uint8_t[size_t(v->yStep) * size_t(height)];
}

void ViewFree(PixelView* v) {
  delete[] v->bits;
  *v = PixelView{};
}

int ViewFillRect(const PixelView& v, const RECT& rect, COLORREF color) {
  if (!v.bits) return -1;
  RECT r;
  if (!IntersectRects(rect, RECT{0, 0, v.width - 1, v.height - 1}, &r)) return 1;
  uint16_t px = NativeOf(color, v.format);
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* p = v.bits + int64_t(y) * v.yStep + int64_t(r.left) * v.xStep;
    for (int32_t x = r.left; x <= r.right; ++x, p += v.xStep) std::memcpy(p, &px, 2);
  }
  return 0;
}

int ViewBlit(const PixelView& dst, int32_t x, int32_t y, const PixelView& src, const RECT& srcRect,
             uint32_t flags) {
  if (!dst.bits || !src.bits) return -1;
  RECT s;
  if (!IntersectRects(srcRect, RECT{0, 0, src.width - 1, src.height - 1}, &s)) return 1;
  int64_t dx = int64_t(x) + (s.left - srcRect.left), dy = int64_t(y) + (s.top - srcRect.top);
  int64_t l = std::max<int64_t>(dx, 0), t = std::max<int64_t>(dy, 0);
  int64_t r = std::min<int64_t>(dx + (s.right - s.left), dst.width - 1);
  int64_t b = std::min<int64_t>(dy + (s.bottom - s.top), dst.height - 1);
  if (l > r || t > b) return 1;
  const bool keyed = flags & 1;
  const uint16_t key = NativeOf(src.colorKey, src.format);
  for (int64_t row = t; row <= b; ++row) {
    const uint8_t* sp = src.bits + (s.top + row - dy) * src.yStep + (s.left + l - dx) * src.xStep;
    uint8_t* dp = dst.bits + row * dst.yStep + l * dst.xStep;
    for (int64_t col = l; col <= r; ++col, sp += src.xStep, dp += dst.xStep) {
      uint16_t px;
      std::memcpy(&px, sp, 2);
      if (keyed && px == key) continue;
      std::memcpy(dp, &px, 2);
    }
  }
  return 0;
}

RECT WholeOf(const PixelView& v) { return RECT{0, 0, v.width - 1, v.height - 1}; }
}  // namespace

PixelView* Canvas::CreateBitmap(PixelView* out, int32_t width, int32_t height,
                                int32_t bytesPerPixel, const COLORREF* colorKey) {
  ViewAllocate(out, width, height, bytesPerPixel, view_.format, colorKey);
  return out;
}

int Canvas::FreeBitmap(PixelView* bitmap) {
  ViewFree(bitmap);
  return 1;
}

int Canvas::FillRect(const RECT& rect, COLORREF color) {
  PixelView target = view_;
  target.bits = bits_;
  return ViewFillRect(target, rect, color);
}

int Canvas::DrawBitmapAt(const POINT* point, const PixelView& bitmap, const RECT* source) {
  return DrawBitmapKeyed(point->x, point->y, bitmap, source);
}

int Canvas::DrawBitmapKeyed(int32_t x, int32_t y, const PixelView& bitmap, const RECT* source) {
  PixelView target = view_;
  target.bits = bits_;
  return ViewBlit(target, x, y, bitmap, source ? *source : WholeOf(bitmap), 1);
}

int Canvas::DrawBitmapFlags(int32_t x, int32_t y, const PixelView& bitmap, uint32_t flags,
                            const RECT* source) {
  PixelView target = view_;
  target.bits = bits_;
  return ViewBlit(target, x, y, bitmap, source ? *source : WholeOf(bitmap), flags);
}

int Canvas::DrawBitmapOpaque(int32_t x, int32_t y, const PixelView& bitmap, const RECT* source) {
  return DrawBitmapFlags(x, y, bitmap, 0, source);
}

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
  const uint32_t key = ColorToNative(source.colorKey, source.format);
  const int32_t w = std::min(source.width, grey.width), h = std::min(source.height, grey.height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint16_t px;
      std::memcpy(&px, source.bits + int64_t(y) * source.yStep + int64_t(x) * source.xStep, 2);
      if (px != uint16_t(key)) {
        COLORREF c = NativeToColor(px, source.format);
        uint32_t g = ((c & 0xFF) * 306 + ((c >> 8) & 0xFF) * 601 + ((c >> 16) & 0xFF) * 116) >> 10;
        px = uint16_t(ColorToNative(g | g << 8 | g << 16, grey.format));
      }
      std::memcpy(grey.bits + int64_t(y) * grey.yStep + int64_t(x) * grey.xStep, &px, 2);
    }
  }
  *out = grey;
  return out;
}

int Canvas::DrawBitmapRotatedAlpha(const POINT& point, const PixelView& bitmap, float degrees,
                                   int32_t) {
  return DrawBitmapRotatedKeyed(point, bitmap, degrees);
}

int Canvas::DrawBitmapRotatedKeyed(const POINT& point, const PixelView& bitmap, float degrees) {
  POINT pivot{(bitmap.width - 1) / 2, (bitmap.height - 1) / 2};
  float angle = degrees * 0.017453292f;
  return DrawBitmapRotated(point, bitmap, pivot, float(std::cos(double(angle))),
                           float(std::sin(double(angle))), bitmap.colorKey);
}

bool Canvas::ClearBitmap(PixelView& bitmap, COLORREF color) {
  return ViewFillRect(bitmap, WholeOf(bitmap), color) >= 0;
}

int Canvas::DrawBitmapRotatedCosSinKeyed(const POINT& point, const PixelView& bitmap,
                                         const POINT& pivot, float cosine, float sine) {
  return DrawBitmapRotated(point, bitmap, pivot, cosine, sine, bitmap.colorKey);
}

int Canvas::DrawBitmapRotatedDegKeyed(const POINT& point, const PixelView& bitmap,
                                      const POINT& pivot, float degrees) {
  return DrawBitmapRotatedDeg(point, bitmap, pivot, degrees, bitmap.colorKey);
}

int Canvas::DrawBitmapRotatedDeg(const POINT& point, const PixelView& bitmap, const POINT& pivot,
                                 float degrees, COLORREF key) {
  float angle = degrees * 0.017453292f;
  return DrawBitmapRotated(point, bitmap, pivot, float(std::cos(double(angle))),
                           float(std::sin(double(angle))), key);
}

// Canvas::DrawBitmapRotated, the canvas's own texture mapper, is in bitmap_blit.cpp.

bool Canvas::CopyTo(PixelView& destination, const POINT& point, const RECT& source,
                    RECT* outWritten) {
  PixelView self = view_;
  self.bits = bits_;
  if (outWritten) *outWritten = RECT{};
  int status = ViewBlit(destination, point.x, point.y, self, source, 0);
  return status >= 0;
}
