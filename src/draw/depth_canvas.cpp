/*
 * Draws lines and filled polygons with the base canvas's own routines while a 16-bit cell per
 * pixel decides what stays visible. A depth method checks DepthReady, builds a DepthTarget on its
 * stack and hangs it, or a span hook that refers to it, on the canvas through a HookScope for the
 * length of the 2-D call. Lines take their depth from the plane stored by SetDepthPlane, fills
 * from the plane passed in. Attach has to come first, because it sizes the cells to the view.
 */
#include "draw/depth_canvas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "draw/out_points.h"

namespace nivalo {

namespace {
using Pixel = uint16_t __attribute__((may_alias));

// The one depth rule: clamp to 0..max, write pixel and cell only when strictly nearer.
inline void DepthWrite(uint8_t* pixel, uint8_t* cell, int64_t d, uint32_t maxDepth,
                       uint16_t color) {
  if (d < 0) d = 0;
  if (d > int64_t(maxDepth)) d = maxDepth;
  Pixel* c = reinterpret_cast<Pixel*>(cell);
  // Equal depth loses, so the first of two coplanar shapes stays, and depth 0 paints nothing even
  // on a cleared cell.
  if (uint32_t(d) > *c) {
    *c = uint16_t(d);
    *reinterpret_cast<Pixel*>(pixel) = color;
  }
}

int32_t TruncFixed(float v) {
  float t = v * 1024.0f;
  // The negated comparison also catches NaN, which becomes 0; the limits keep the conversion to
  // int32_t in range. A step of 0.5 becomes 512, and −0.3 becomes −307.
  if (!(t > -2.0e9f)) return t != t ? 0 : -2000000000;
  if (!(t < 2.0e9f)) return 2000000000;
  return int32_t(t);
}

using DepthScope = HookScope<DepthTarget>;
using SpanScope = HookScope<SpanHook>;
}  // namespace

void SplitDepth(float z, int64_t* I, int64_t* F) {
  // NaN has to go before the clamp, which would pass it on to the integer conversion. For z =
  // −2.75 the parts are I = −2 and F = −768.
  if (z != z) z = 0;
  z = std::clamp(z, -1.0e12f, 1.0e12f);
  int64_t i = int64_t(z);
  *I = i;
  *F = int64_t((z - float(i)) * 1024.0f);
}

void WalkDepthLine(const DepthTarget& t, const DepthLineWalk& w) {
  //   Every walked pixel gets d = I + (F >> 10); F follows the pixel:
  //   +A per step right, −A left, +B down, −B up. The cell pointer moves with the pixel.
  int64_t I, F;
  // The plane is evaluated once, at the starting pixel; after that F moves in whole steps. With I
  // = 100, F = 512 and A = −600 one step right gives F = −88, and −88 >> 10 is −1, so d = 99.
  SplitDepth((float(w.y) * t.b + float(w.x) * t.a) + t.c, &I, &F);
  const int64_t cellX = w.sx * 2, cellY = int64_t(w.sy) * t.rowBytes;
  const int64_t fx = int64_t(w.sx) * t.A, fy = int64_t(w.sy) * t.B;
  const int64_t cellMajor = w.xMajor ? cellX : cellY, cellMinor = w.xMajor ? cellY : cellX;
  const int64_t fMajor = w.xMajor ? fx : fy, fMinor = w.xMajor ? fy : fx;
  uint8_t* a = w.pixel;
  uint8_t* cell = t.cells + w.y * t.rowBytes + w.x * 2;
  int64_t eps = w.eps;
  for (int64_t i = 0;; ++i) {
    DepthWrite(a, cell, I + (F >> 10), t.maxDepth, w.pen);
    // Leaving after the write means n steps paint n + 1 pixels, and n = 0 still paints one.
    if (i == w.n) break;
    eps += w.minor;
    // With major 4, minor 2 and eps 0 the error is 2 after the first pixel and 4 after the second,
    // which triggers the sideways step. Pixel, cell and F must move together, or the test would
    // read another pixel's cell.
    if (eps >= w.major) {
      eps -= w.major;
      a += w.minorStep;
      cell += cellMinor;
      F += fMinor;
    }
    a += w.majorStep;
    cell += cellMajor;
    F += fMajor;
  }
}

namespace {
struct DepthSpanContext {
  const DepthTarget* target;
  uint8_t* bits;
  int32_t xStep, yStep;
  uint16_t color;
};

// A span from x0 to x1 of row y starts at D0 = I + (F >> 10) + ((x0·A) >> 10), plus 1 for a
// negative F and plus 1 for a negative A; pixel x0 + k adds (k·A) >> 10, plus 1 when k·A < 0.
void PaintDepthSpan(const void* context, int64_t y, int64_t x0, int64_t x1) {
  const DepthSpanContext& s = *static_cast<const DepthSpanContext*>(context);
  const DepthTarget& t = *s.target;
  // Computed from the row's distance to y0 and not carried from span to span, so spans may come in
  // whatever order.
  const int64_t F = t.F + (y - t.y0) * t.B;
  const int64_t A = t.A;
  // With I = 50, F = −200, A = −300 and x0 = 10 the sum is 50 − 1 − 3 + 1 + 1 = 48. At k = 4 the
  // loop adds −2 + 1, which gives 47.
  const int64_t d0 = t.I + (F >> 10) + ((x0 * A) >> 10) + (F < 0 ? 1 : 0) + (A < 0 ? 1 : 0);
  uint8_t* p = s.bits + y * s.yStep + x0 * s.xStep;
  uint8_t* cell = t.cells + y * t.rowBytes + x0 * 2;
  for (int64_t k = 0; k <= x1 - x0; ++k, p += s.xStep, cell += 2) {
    const int64_t kA = k * A;
    DepthWrite(p, cell, d0 + (kA >> 10) + (kA < 0 ? 1 : 0), t.maxDepth, s.color);
  }
}
}  // namespace

DepthCanvas::DepthCanvas() = default;

DepthCanvas::~DepthCanvas() = default;

void DepthCanvas::FitDepthBuffer(int32_t width, int32_t height) {
  if (depthBuffer_.width != width || depthBuffer_.height != height || !depthBuffer_.bits)
    depthBuffer_.CreateWithDepth(width, height, 2);
}

bool DepthCanvas::Attach(const PixelView& view) {
  // An attach that cannot succeed (already attached, no pixels) leaves the buffer alone, so it
  // keeps the size of the view in use.
  if (attached_ || !view.bits) return Canvas::Attach(view);
  FitDepthBuffer(view.width, view.height);
  return Canvas::Attach(view);
}

bool DepthCanvas::DepthReady() const {
  // Cells are addressed straight from pixel coordinates with no bounds check of their own, so a
  // buffer of another size or cell width must be refused here.
  return bits_ && depthBuffer_.bits && depthBuffer_.bytesPerCell == 2 &&
         depthBuffer_.width == view_.width && depthBuffer_.height == view_.height;
}

void DepthCanvas::SetDepthPlane(const float* plane) {
  if (plane) std::memcpy(plane_, plane, sizeof plane_);
}

DepthTarget DepthCanvas::LineTarget() const {
  // The last three zeros are the fill fields; WalkDepthLine works out its own start from a, b and
  // c.
  return DepthTarget{depthBuffer_.bits, depthBuffer_.rowBytes, depthBuffer_.valueMask,
                     plane_[0], plane_[1], plane_[2], TruncFixed(plane_[0]), TruncFixed(plane_[1]),
                     0, 0, 0};
}

DepthTarget DepthCanvas::FillTarget(const float* plane, int64_t y0) const {
  // Without a plane the depth is 0 everywhere, which fails the strictly-nearer test, so
  // PaintDepthSpan changes no pixel.
  const float a = plane ? plane[0] : 0, b = plane ? plane[1] : 0, c = plane ? plane[2] : 0;
  DepthTarget t{depthBuffer_.bits, depthBuffer_.rowBytes, depthBuffer_.valueMask, a, b, c,
                TruncFixed(a), TruncFixed(b), y0, 0, 0};
  SplitDepth(float(y0) * b + c, &t.I, &t.F);
  return t;
}

int DepthCanvas::DrawThinPolylineDepth(const POINT* points, int count, POINT* outPoints,
                                       int* outCount) {
  if (!DepthReady() || !points) return 0;
  if (outCount) *outCount = 0;
  if (count <= 0) return 0;
  if (count == 1) {
    if (!RectContains(clip_, points[0].x, points[0].y)) return 0;
    if (outPoints) outPoints[0] = points[0];
    if (outCount) *outCount = 1;
    return 1;
  }
  const DepthTarget target = LineTarget();
  DepthScope scope(depth_, &target);
  insidePolyline_ = 1;
  stippleIndex_ = 0;
  int result = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const POINT& p = points[i];
    const POINT& q = points[i + 1];
    CanvasSegment seg;
    if (p == q) {
      // A repeated point is a line of one pixel: painted when inside, and its stipple index
      // moves back by one as for any line of length 0.
      const int32_t s0 = stippleIndex_;
      // Adding 15 modulo 16 steps back by one: 5 becomes 4 and 0 becomes 15. This comes before the
      // clip test, so a hidden point shifts the pattern as well.
      if (stippleMask_ != 0xFFFF) stippleIndex_ = (s0 + 15) % 16;
      if (!RectContains(clip_, p.x, p.y)) continue;
      uint8_t* pixel = bits_ + int64_t(p.y) * yStep_ + int64_t(p.x) * xStep_;
      if (stippleMask_ != 0xFFFF) {
        if ((stippleMask_ >> s0) & 1) *reinterpret_cast<Pixel*>(pixel) = uint16_t(penColor_);
      } else {
        WalkDepthLine(target, DepthLineWalk{pixel, 0, 0, p.x, p.y, 0, 0, 1, 0, true, 1, 1,
                                            uint16_t(penColor_)});
      }
      result = 1;
      seg = CanvasSegment{p.x, p.y, p.x, p.y};
      if (outPoints) AppendVisibleSegment(seg, outPoints, outCount);
      continue;
    }
    if (DrawLineCore(p.x, p.y, q.x, q.y, &seg, LineWrites::OpaqueOnly)) {
      result = 1;
      if (outPoints) AppendVisibleSegment(seg, outPoints, outCount);
    }
  }
  insidePolyline_ = 0;
  return result;
}

int DepthCanvas::DrawSegmentDepth(POINT p1, POINT p2, CanvasSegment* outSegment, int* outCount) {
  if (!DepthReady()) {
    if (outCount) *outCount = 0;
    return 0;
  }
  // Wide pens fill their quadrilateral as in 2-D, without the depth test.
  if (penWidth_ >= 8) return DrawSegment(p1, p2, outSegment, outCount);
  // Declared before scope, so the target is still alive when the hook that points to it is
  // cleared.
  const DepthTarget target = LineTarget();
  DepthScope scope(depth_, &target);
  return DrawSegment(p1, p2, outSegment, outCount);
}

int DepthCanvas::DrawPolylineDepth(const POINT* points, int count) {
  if (penWidth_ == 1) return DrawThinPolylineDepth(points, count, nullptr, nullptr);
  if (!DepthReady() || count <= 0 || !points) return 0;
  if (count == 1) return RectContains(clip_, points[0].x, points[0].y) ? 1 : 0;
  insidePolyline_ = 1;
  stippleIndex_ = 0;
  int result = 0;
  for (int i = 0; i + 1 < count; ++i)
    result |= DrawSegmentDepth(points[i], points[i + 1], nullptr, nullptr);
  insidePolyline_ = 0;
  return result;
}

int DepthCanvas::DrawThickPolylineDepth(const POINT* points, int count, int32_t innerWidth,
                                        int32_t outlineWidth, uint32_t innerStipple,
                                        uint32_t outlineStipple, COLORREF innerColor,
                                        COLORREF outlineColor, POINT* outPoints, int* outCount) {
  if (!DepthReady()) return 0;
  const DepthTarget target = LineTarget();
  DepthScope scope(depth_, &target);
  return DrawThickPolylineAA(points, count, innerWidth, outlineWidth, innerStipple,
                             outlineStipple, innerColor, outlineColor, 3, outPoints, outCount);
}

int DepthCanvas::FillMonotonePolygonDepth(const POINT* points, int count, int top, int bottom,
                                          const float* plane) {
  if (!DepthReady() || !points || count < 3) return 0;
  int t = top, b = bottom;
  if (t < 0 || b < 0 || t >= count) PolygonTopBottom(points, count, &t, &b);
  const DepthTarget target = FillTarget(plane, points[t].y);
  const DepthSpanContext context{&target, bits_, xStep_, yStep_, uint16_t(brushColor_)};
  const SpanHook hook{PaintDepthSpan, &context};
  SpanScope scope(spanHook_, &hook);
  return FillMonotonePolygon(points, count, top, bottom);
}

int DepthCanvas::FillPolygonDepth(const POINT* points, int count, const float* plane) {
  if (!DepthReady() || !points || count < 3) return 0;
  // The anchor is the topmost vertex before clipping. The depth is split at that row, so anchoring
  // at the first visible row could round the same polygon's depths differently.
  int64_t minY = points[0].y;
  for (int i = 1; i < count; ++i) minY = std::min<int64_t>(minY, points[i].y);
  const DepthTarget target = FillTarget(plane, minY);
  const DepthSpanContext context{&target, bits_, xStep_, yStep_, uint16_t(brushColor_)};
  const SpanHook hook{PaintDepthSpan, &context};
  SpanScope scope(spanHook_, &hook);
  return FillPolygon(points, count);
}

}  // namespace nivalo
