/*
 * Draws turned bitmaps, clears a canvas, blends a blinking colour and fills or copies plain pixel
 * views. Both rotated draws compute the turned corners, hang a span callback on the canvas and run
 * its monotone polygon fill, which hands back clipped spans; the callback then maps each
 * destination pixel back into the bitmap. The depth variant also tests and updates a depth buffer.
 * Canvas clearing goes through the same native-value view fill that other callers can use
 * directly.
 */
#include "draw/bitmap_blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "display/pixel_ops.h"
#include "draw/depth_canvas.h"
#include "draw/trig.h"
#include "platform/clock.h"

namespace nivalo {

namespace {
using Pixel = uint16_t __attribute__((may_alias));

// Where a turned bitmap lands and how its pixels are fetched back.
//
//   destination (x, y) ← bitmap (U >> 10, V >> 10) with
//     U = (px << 10) + kc·(x − X) − ks·(y − Y)
//     V = (py << 10) + ks·(x − X) + kc·(y − Y)
//   along a span U grows by kc and V by ks per pixel.
struct RotatedSource {
  const PixelView* bitmap;
  POINT point, pivot;
  int32_t kc, ks;     // fetch rotation, scaled by 1024
  uint16_t key;
  uint8_t* bits;      // destination pixels
  int32_t xStep, yStep;
  // Depth-tested variant.
  uint8_t* cells = nullptr;
  int32_t rowBytes = 0;
  uint16_t depth = 0;
};

// Does no bounds check on the destination: it relies on the polygon fill having clipped the row
// and x0..x1 (inclusive) already. The source position is checked per pixel instead.
template <bool kDepth>
void PaintRotatedSpan(const void* context, int64_t y, int64_t x0, int64_t x1) {
  const RotatedSource& s = *static_cast<const RotatedSource*>(context);
  const PixelView& b = *s.bitmap;
  // With no turn (kc 1024, ks 0), pivot.x 3 and point.x 10, column 12 gives U = 3072 + 2048 =
  // 5120, which is bitmap column 5.
  int64_t U = (int64_t(s.pivot.x) << 10) + s.kc * (x0 - s.point.x) - s.ks * (y - s.point.y);
  int64_t V = (int64_t(s.pivot.y) << 10) + s.ks * (x0 - s.point.x) + s.kc * (y - s.point.y);
  uint8_t* d = s.bits + y * s.yStep + x0 * s.xStep;
  uint8_t* cell = kDepth ? s.cells + y * s.rowBytes + x0 * 2 : nullptr;
  for (int64_t x = x0; x <= x1; ++x, U += s.kc, V += s.ks, d += s.xStep) {
    // The shift rounds down, so U = -1 gives column -1 and is rejected below; a division would
    // round it to 0 and smear the edge column.
    const int64_t u = U >> 10, v = V >> 10;
    // Advanced before the skips below, so a transparent or outside pixel cannot put the cell out
    // of step with x; the test therefore reads cell - 2.
    if constexpr (kDepth) cell += 2;
    if (u < 0 || v < 0 || u >= b.width || v >= b.height) continue;
    const uint16_t px = *reinterpret_cast<const Pixel*>(b.bits + v * b.yStep + u * b.xStep);
    if (px == s.key) continue;
    if constexpr (kDepth) {
      Pixel* c = reinterpret_cast<Pixel*>(cell - 2);
      // The larger depth wins and a tie keeps the pixel already there. The key test comes first,
      // so transparent pixels leave no depth behind.
      if (s.depth <= *c) continue;
      *c = s.depth;
    }
    *reinterpret_cast<Pixel*>(d) = px;
  }
}

// The four corners of the bitmap about the pivot, turned by the placement rotation (kc, ks)
// and moved to the destination point.
void TurnedCorners(const PixelView& b, const POINT& point, const POINT& pivot, int32_t kc,
                   int32_t ks, POINT out[4]) {
  // Corners are inclusive pixel positions, hence width - 1: width 4 with pivot.x 1 spans offsets
  // -1 to 2.
  const int64_t u[4] = {-pivot.x, b.width - 1 - pivot.x, b.width - 1 - pivot.x, -pivot.x};
  const int64_t v[4] = {-pivot.y, -pivot.y, b.height - 1 - pivot.y, b.height - 1 - pivot.y};
  for (int i = 0; i < 4; ++i) {
    out[i].x = int32_t(point.x + ((kc * u[i] + ks * v[i]) >> 10));
    out[i].y = int32_t(point.y + ((-ks * u[i] + kc * v[i]) >> 10));
  }
}
}  // namespace

// The scan of the turned rectangle is the monotone polygon fill of the canvas (same chains,
// same rows, same clipping) with each span fetched from the bitmap instead of the brush.
int Canvas::DrawBitmapRotated(const POINT& point, const PixelView& bitmap, const POINT& pivot,
                              float cosine, float sine, COLORREF key) {
  if (!bits_ || !bitmap.bits || bitmap.width <= 0 || bitmap.height <= 0) return 0;
  const uint16_t nativeKey = uint16_t(ColorToNative(key, 0));
  FixedMatrix3 m;
  FixedMatrix3::FromCosSin(&m, cosine, sine);
  POINT corners[4];
  TurnedCorners(bitmap, point, pivot, m.m00, m.m01, corners);
  if (PolygonBoundsOutcode(corners, 4, clip_, nullptr) == 1) return 0;
  int top = 0, bottom = 0;
  // Passing known top and bottom indices lets the fill skip its own bounds check and
  // classification.
  PolygonTopBottom(corners, 4, &top, &bottom);
  const RotatedSource source{&bitmap, point, pivot, m.m00, m.m01, nativeKey, bits_, xStep_, yStep_};
  const SpanHook hook{PaintRotatedSpan<false>, &source};
  // The hook and source are locals that the canvas only points to, so the scope must be declared
  // after them and end first.
  HookScope<SpanHook> scope(spanHook_, &hook);
  FillMonotonePolygon(corners, 4, top, bottom);
  return 1;
}

int DrawBitmapRotatedFast(DepthCanvas& canvas, const POINT& point, const PixelView* bitmap,
                          const POINT& pivot, float degrees, uint16_t depth, COLORREF key) {
  if (!canvas.DepthReady() || !bitmap || !bitmap->bits || bitmap->width <= 0 ||
      bitmap->height <= 0)
    return 0;
  const uint16_t nativeKey = uint16_t(canvas.ColorToNative(key, 0));
  FixedMatrix3 m;
  FixedMatrix3::FromAngle(&m, degrees);
  POINT corners[4];
  TurnedCorners(*bitmap, point, pivot, m.m00, m.m01, corners);
  if (PolygonBoundsOutcode(corners, 4, canvas.clip_, nullptr) == 1) return 0;
  int top = 0, bottom = 0;
  PolygonTopBottom(corners, 4, &top, &bottom);
  const float radians = degrees * 0.017453292f;
  // The fetch rotation is computed separately from the corner matrix and truncated to 1/1024
  // steps, so 0.7071 becomes 724. Where the two disagree at an edge, the callback's bounds test
  // drops the pixel.
  RotatedSource source{bitmap, point, pivot, int32_t(FastCos(radians) * 1024.0f),
                       int32_t(FastSin(radians) * 1024.0f), nativeKey, canvas.bits_,
                       canvas.xStep_, canvas.yStep_};
  source.cells = canvas.depthBuffer_.bits;
  source.rowBytes = canvas.depthBuffer_.rowBytes;
  source.depth = depth;
  const SpanHook hook{PaintRotatedSpan<true>, &source};
  HookScope<SpanHook> scope(canvas.spanHook_, &hook);
  canvas.FillMonotonePolygon(corners, 4, top, bottom);
  return 1;
}

int Canvas::Clear(COLORREF color) {
  if (!bits_) return 0;
  PixelView target = view_;
  target.bits = bits_;
  // The rectangle is inclusive and covers the whole view; the clip rectangle plays no part.
  FillViewNative(target, RECT{0, 0, view_.width - 1, view_.height - 1},
                 uint16_t(ColorToNativeFormat(color, view_.format)));
  return 1;
}

COLORREF BlinkColor::Current(uint32_t now) {
  // Unsigned subtraction survives a wrap of the tick counter: start 0xFFFFFFFB and now 5 give 10.
  const uint32_t elapsed = now - start;
  // A zero phase must return here, before the division below; it leaves active alone unless the
  // period has also run out.
  if (elapsed > period || phase == 0) {
    if (elapsed > period) active = 0;
    return colorA;
  }
  // Even phases fade from colorA to colorB, odd ones back. With phase 100 and elapsed 250, q is 2
  // and f is 0.5, halfway towards colorB.
  const uint32_t q = elapsed / phase;
  const float f = float(elapsed % phase) / float(phase);
  const COLORREF from = (q & 1) ? colorB : colorA;
  const COLORREF to = (q & 1) ? colorA : colorB;
  COLORREF result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t a = int32_t((from >> shift) & 0xFF), b = int32_t((to >> shift) & 0xFF);
    // The channels are signed so that a falling one works: 200 to 100 at f 0.25 gives 175.
    const float v = float(a) + float(b - a) * f;
    result |= (uint32_t(uint8_t(int32_t(v))) << shift);
  }
  return result;
}

COLORREF BlinkColor::Current() { return Current(platform::TickCount()); }

// ---- Plain-memory bitmaps ------------------------------------------------------------------

void FillViewNative(const PixelView& v, const RECT& rect, uint16_t value) {
  RECT r;
  if (!v.bits || !IntersectRects(rect, RECT{0, 0, v.width - 1, v.height - 1}, &r)) return;
  const int64_t run = int64_t(r.right) - r.left + 1, rows = int64_t(r.bottom) - r.top + 1;
  if (v.xStep == 2 || v.xStep == -2) {
    // Whole rows at once; a row that runs right to left is filled from its lowest address.
    const int64_t lowest = v.xStep == 2 ? r.left : r.right;
    // One single run is possible only when rows touch in memory, the full width is filled and the
    // pixel count fits the 32-bit length.
    if (v.xStep == 2 && v.yStep == 2 * int64_t(v.width) && run == v.width &&
        run * rows <= int64_t(UINT32_MAX)) {
      FillPixels16(reinterpret_cast<uint16_t*>(v.bits + int64_t(r.top) * v.yStep),
                   uint32_t(run * rows), value);
      return;
    }
    for (int32_t y = r.top; y <= r.bottom; ++y)
      FillPixels16(reinterpret_cast<uint16_t*>(v.bits + int64_t(y) * v.yStep + lowest * v.xStep),
                   uint32_t(run), value);
    return;
  }
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* p = v.bits + int64_t(y) * v.yStep + int64_t(r.left) * v.xStep;
    for (int64_t x = 0; x < run; ++x, p += v.xStep) *reinterpret_cast<Pixel*>(p) = value;
  }
}

int BlitViewAt(const PixelView& dst, int32_t x, int32_t y, const PixelView& src,
               const RECT& srcRect, uint32_t flags, COLORREF solid) {
  const POINT at{x, y};
  BlitParams params;
  params.word[0] = solid;
  return PixelView::Blit(&dst, &at, &src, &srcRect, flags, &params, nullptr);
}

}  // namespace nivalo
