// The record through which other code addresses 16-bit surface memory.
#pragma once
#include <cstdint>

#include "display/graphics.h"

namespace nivalo {

class Surface;

// Pixel format numbers of a view.
enum PixelFormatNumber : int32_t { PIXEL_FORMAT_444 = 1, PIXEL_FORMAT_555 = 2, PIXEL_FORMAT_565 = 4 };

// The one 16-bit blend of the program: under + (source - under) x (alpha >> 2) / 64 on the
// lanes 0xF81F (red and blue) and 0x07E0 (green), in wrapping 32-bit unsigned arithmetic.
// Alpha 255 gives weight 63/64, so opaque drawing writes the source directly instead.
inline uint16_t BlendRgb565K(uint32_t source, uint32_t under, uint32_t k) {
  const uint32_t ua = under & 0xF81F, ub = under & 0x07E0;
  const uint32_t a = (ua + ((((source & 0xF81F) - ua) * k) >> 6)) & 0xF81F;
  const uint32_t b = (ub + ((((source & 0x07E0) - ub) * k) >> 6)) & 0x07E0;
  return static_cast<uint16_t>(a | b);
}
inline uint16_t BlendRgb565(uint32_t source, uint32_t under, uint32_t alpha) {
  return BlendRgb565K(source, under, (alpha & 0xFF) >> 2);
}

// Native value of a COLORREF in a view format: RGB565 for 2 and 4, RGB444 for 1, else as is.
constexpr uint32_t ColorToNativeFormat(COLORREF c, int32_t format) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  switch (format) {
    case PIXEL_FORMAT_555:
    case PIXEL_FORMAT_565: return ColourTo565(c);
    case PIXEL_FORMAT_444: return (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    default: return c;
  }
}

struct PixelView {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xStep = 0;        // bytes from one pixel to the next on a row (may be negative)
  int32_t yStep = 0;        // bytes from one row to the next (may be negative)
  uint8_t* bits = nullptr;  // pixel of logical (0, 0)
  int32_t format = 0;       // PixelFormatNumber, 0 = unknown
  uint32_t colorKey = 0;    // COLORREF 0x00BBGGRR
  Surface* owner = nullptr; // null for memory the view allocated itself

  // Operations on raw view memory (pixel_view.cpp); rectangles are inclusive here.
  // Bits for width x height pixels, rows padded to 4 pixels; bits stay null on failure.
  static void Allocate(PixelView* view, int32_t width, int32_t height, int32_t bytesPerPixel,
                       int32_t format, const COLORREF* colorKey);
  // Frees bits made by Allocate and zeroes the view.
  static void Free(PixelView* view);
  // -1 without bits, 1 when the rectangle misses the view, 0 when filled.
  static int FillRect(const PixelView* view, const RECT* rect, COLORREF colour);
  // Copies srcRect of src to `point` of dst (BLIT_COLOUR_KEY, BLIT_SOLID_COLOUR with params
  // word 0, BLIT_ALPHA with params word 1); -1 failure, 1 nothing left after clipping, 0 done.
  // outRect, when given, receives the destination rectangle written.
  static int Blit(const PixelView* dst, const POINT* point, const PixelView* src,
                  const RECT* srcRect, uint32_t flags, const BlitParams* params, RECT* outRect);
};

// The destination rectangle (inclusive) of the pixels of srcRect that lie inside both views
// when drawn at `point`; false and an all-zero rectangle when none do.
bool ClipBlitRects(const PixelView& dst, const POINT& point, const PixelView& src,
                   const RECT& srcRect, RECT* out);

// A plain pixel array without a surface (the drawing engine's depth buffer).
struct PixelBuffer {
  PixelBuffer() = default;
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  // Cells of `bytesPerCell` rounded down to a power of two; false for 0 bytes (nothing
  // changes) or when the allocation fails.
  bool CreateWithDepth(int32_t width, int32_t height, int32_t bytesPerCell);
  bool Create(int32_t width, int32_t height) { return CreateWithDepth(width, height, bytesPerCell); }
  void Clear();

  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  uint32_t size = 0;
  uint32_t valueMask = 0;
  uint8_t log2Bytes = 0;
  uint8_t bytesPerCell = 0;
};

}  // namespace nivalo
