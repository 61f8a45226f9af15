// One-pixel lines, wide segments and polylines of the canvas pen.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <iterator>

#include "app/app_types.h"
#include "draw/canvas.h"
#include "draw/out_points.h"
#include "draw/trig.h"

namespace nivalo {

namespace {

using Pixel = uint16_t __attribute__((may_alias));
inline uint16_t LoadPixel(const uint8_t* p) { return *reinterpret_cast<const Pixel*>(p); }
inline void StorePixel(uint8_t* p, uint16_t v) { *reinterpret_cast<Pixel*>(p) = v; }

// State of one Bresenham walk after clipping. The walk writes n + 1 pixels; after each, the
// error grows by `minor` and, on reaching `major`, the address takes one minor step.
struct LineWalk {
  uint8_t* a;          // pixel address
  int64_t majorStep;   // bytes, signed along the line
  int64_t minorStep;
  int64_t n;           // steps after the first pixel
  int64_t eps, major, minor;
  uint16_t pen;
  uint32_t k;          // blend weight alpha >> 2 for translucent writes
  // Stipple.
  uint32_t stippleMask;
  int32_t index;
  int32_t excess;      // hundredths of a step by which a pixel is longer than one
  // Coverage mask, walked in step with the address.
  uint8_t* m;
  int64_t mMajor, mMinor;
  // Antialiasing: minor steps left before the neighbour would leave the clip rectangle.
  int64_t minorRoom;
};

enum WriteMode {
  kTranslucentStippled,
  kTranslucentMasked,
  kTranslucent,
  kOpaqueStippled,
  kAntialiased,
  kOpaque,
};

template <WriteMode kMode>
void RunWalk(LineWalk& w) {
  constexpr bool kStippled = kMode == kTranslucentStippled || kMode == kOpaqueStippled;
  int64_t eps = w.eps;
  uint8_t* a = w.a;
  uint8_t* m = w.m;
  int32_t index = w.index, h = 0;
  // Antialiasing weight W = eps·256 / major, kept exactly without a division per pixel:
  // eps·256 = W·major + wr.
  int64_t aaW = 0, aaR = 0, aaQ = 0, aaQr = 0;
  if constexpr (kMode == kAntialiased) {
    aaW = (eps * 256) / w.major;
    aaR = (eps * 256) % w.major;
    aaQ = (w.minor * 256) / w.major;
    aaQr = (w.minor * 256) % w.major;
  }
  int64_t room = w.minorRoom;
  for (int64_t i = 0;; ++i) {
    if constexpr (kMode == kOpaque) {
      StorePixel(a, w.pen);
    } else if constexpr (kMode == kTranslucent) {
      StorePixel(a, BlendRgb565K(w.pen, LoadPixel(a), w.k));
    } else if constexpr (kMode == kTranslucentMasked) {
      if (*m == 0) {
        StorePixel(a, BlendRgb565K(w.pen, LoadPixel(a), w.k));
        ++*m;
      }
    } else if constexpr (kStippled) {
      assert(index >= 0 && index < 16);
      if ((w.stippleMask >> index) & 1) {
        if constexpr (kMode == kOpaqueStippled)
          StorePixel(a, w.pen);
        else
          StorePixel(a, BlendRgb565K(w.pen, LoadPixel(a), w.k));
      }
    } else if constexpr (kMode == kAntialiased) {
      //   line position:  A + f·minor,  f = eps / major
      //   A          gets the pen with weight 1 − f
      //   A + minor  gets the pen with weight f (when it lies inside the clip rectangle)
      assert(aaW >= 0 && aaW < 256);
      uint32_t k = uint32_t(aaW) >> 2;
      if (k == 0) {
        StorePixel(a, w.pen);
      } else {
        StorePixel(a, BlendRgb565K(LoadPixel(a), w.pen, k));
        if (room > 0) {
          uint8_t* nb = a + w.minorStep;
          StorePixel(nb, BlendRgb565K(w.pen, LoadPixel(nb), k));
        }
      }
    }
    if (i == w.n) break;
    if constexpr (kStippled) {
      ++index;
      h += w.excess;
      if (h >= 100) {
        ++index;
        h -= 100;
      }
      if (index >= 16) index -= 16;
    }
    eps += w.minor;
    if constexpr (kMode == kAntialiased) {
      aaW += aaQ;
      aaR += aaQr;
      if (aaR >= w.major) {
        ++aaW;
        aaR -= w.major;
      }
    }
    if (eps >= w.major) {
      eps -= w.major;
      a += w.minorStep;
      if constexpr (kMode == kTranslucentMasked) m += w.mMinor;
      if constexpr (kMode == kAntialiased) {
        aaW -= 256;
        --room;
      }
    }
    a += w.majorStep;
    if constexpr (kMode == kTranslucentMasked) m += w.mMajor;
  }
}

}  // namespace

int Canvas::DrawLineCore(int64_t x1, int64_t y1, int64_t x2, int64_t y2, CanvasSegment* out,
                         LineWrites writes) {
  if (!bits_) return 0;
  // A zero-length line (the depth canvas walks repeated points) is one pixel; its stipple end
  // index (0 − 1) mod 16 wraps back into 0..15 below.
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const bool stippled = stippleMask_ != 0xFFFF;
  const int32_t s0 = stippleIndex_;
  int32_t endIndex = s0;
  if (stippled) {
    uint64_t len = IntLengthOf(dx, dy);
    endIndex = s0 + int32_t((len - 1) % 16);
    if (endIndex >= 16) endIndex -= 16;
  }
  const int r1 = PointRegion(clip_, x1, y1);
  const int r2 = PointRegion(clip_, x2, y2);
  int64_t eps0 = 0;
  int32_t index = s0;
  int64_t cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;  // clipped start and end of the walk
  bool rejected = RegionsRejectSegment(r1, r2);
  if (!rejected && r1 != REGION_INSIDE) {
    rejected = !ClipEndpointToRect(clip_, r1, &cx1, &cy1, dx, dy, &eps0);
    if (!rejected && stippled) {
      uint64_t d = IntLengthOf(cx1 - x1, cy1 - y1);
      index = s0 + int32_t((d - 1) % 16) + 1;
    }
  }

  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int64_t major = std::max<int64_t>(1, xMajor ? std::abs(dx) : std::abs(dy));
  const int64_t minor = xMajor ? std::abs(dy) : std::abs(dx);
  const int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
  int64_t n = 0;
  int64_t room = 0;
  if (!rejected) {
    // The walk from the clipped start runs to its last pixel inside the clip rectangle: to the
    // far end point, to the clip edge across the major axis, or to the step before it would
    // cross the clip edge along the minor axis, whichever comes first.
    //
    //     major ─────────────►
    //   ┌───────────────┐
    //   │ P1'■■■        │          n = min(major distance to P2 or to the edge,
    //   │       ■■■■    │                  last step whose minor offset stays inside)
    //   │           ■■■■│■■ P2
    //   └───────────────┘
    const int64_t mj = xMajor ? cx1 : cy1;
    const int64_t mjEnd = xMajor ? x2 : y2;
    const int64_t mjEdge = majorSign > 0 ? (xMajor ? clip_.right : clip_.bottom)
                                         : (xMajor ? clip_.left : clip_.top);
    n = std::min((mjEnd - mj) * majorSign, (mjEdge - mj) * majorSign);
    const int64_t mc = xMajor ? cy1 : cx1;
    const int64_t lo = xMajor ? clip_.top : clip_.left;
    const int64_t hi = xMajor ? clip_.bottom : clip_.right;
    room = minorSign > 0 ? hi - mc : mc - lo;
    // Below 2^31 every factor keeps the products within 64 bits, where the 64-bit quotients
    // are the wide ones; only lines to far-off points need the slow 128-bit division.
    constexpr int64_t kNarrow = int64_t(1) << 31;
    const bool narrow = std::abs(room) < kNarrow && major < kNarrow && minor < kNarrow &&
                        std::abs(eps0) < kNarrow && std::abs(n) < kNarrow;
    if (minor > 0) {
      if (narrow) {
        // The quotient is below n only when n minor steps would pass the edge: most walks
        // end first and need no division.
        const int64_t along = (room + 1) * major - eps0 - 1;
        if (n * minor > along) n = std::min(n, along / minor);
      } else {
        __int128 limit = ((__int128)(room + 1) * major - eps0 - 1) / minor;
        if (limit < n) n = int64_t(limit);
      }
    }
    if (n < 0) rejected = true;
    assert(room >= 0);
    // The far end of the walk, for the caller that asks for the drawn segment.
    if (out && !rejected) {
      const int64_t minorSteps = narrow ? (n * minor + eps0) / major
                                        : int64_t(((__int128)n * minor + eps0) / major);
      cx2 = xMajor ? cx1 + n * majorSign : cx1 + minorSteps * minorSign;
      cy2 = xMajor ? cy1 + minorSteps * minorSign : cy1 + n * majorSign;
    }
  }
  if (rejected) {
    stippleIndex_ = endIndex;
    return 0;
  }
  if (index >= 16) index -= 16;
  if (out) *out = CanvasSegment{int32_t(cx1), int32_t(cy1), int32_t(cx2), int32_t(cy2)};

  LineWalk w{};
  const int64_t xs = dx < 0 ? -int64_t(xStep_) : xStep_;
  const int64_t ys = dy < 0 ? -int64_t(yStep_) : yStep_;
  w.a = bits_ + cx1 * xStep_ + cy1 * yStep_;
  w.majorStep = xMajor ? xs : ys;
  w.minorStep = xMajor ? ys : xs;
  w.n = n;
  w.eps = eps0;
  w.major = major;
  w.minor = minor;
  w.pen = uint16_t(penColor_);
  w.k = alpha_ >> 2;
  w.stippleMask = stippleMask_;
  w.index = index;
  w.minorRoom = room;
  if (stippled) {
    // Hundredths of a step by which a pixel is longer than one, in single precision. The depth
    // canvas rounds its quotient in another order, which differs in the last unit for some
    // directions, e.g. (132, 99); each keeps its own.
    float minor2 = float(minor) * float(minor);
    float major2 = float(major) * float(major);
    float t;
    if (depth_) {
      t = (major2 + minor2) * 10000.0f;
      t = t / major2;
    } else {
      t = minor2 * 10000.0f;
      t = t / major2;
      t = t + 10000.0f;
    }
    w.excess = int32_t(IntLength(uint64_t(t))) - 100;
  }

  if (depth_ && !stippled) {
    WalkDepthLine(*depth_, DepthLineWalk{w.a, w.majorStep, w.minorStep, cx1, cy1, n, eps0, major,
                                         minor, xMajor, dx < 0 ? -1 : 1, dy < 0 ? -1 : 1, w.pen});
    stippleIndex_ = endIndex;
    return 1;
  }
  // Depth lines are opaque and never antialiased.
  if (depth_) writes = LineWrites::OpaqueOnly;
  const bool opaque = writes == LineWrites::OpaqueOnly || alpha_ == 255;
  if (!opaque) {
    if (stippled) {
      RunWalk<kTranslucentStippled>(w);
    } else if (UsableCoverageMask()) {
      const int64_t mx = dx < 0 ? -1 : 1;
      const int64_t my = dy < 0 ? -int64_t(mask_.stride) : mask_.stride;
      w.m = mask_.bytes + cy1 * mask_.stride + cx1;
      w.mMajor = xMajor ? mx : my;
      w.mMinor = xMajor ? my : mx;
      RunWalk<kTranslucentMasked>(w);
    } else {
      RunWalk<kTranslucent>(w);
    }
  } else if (stippled) {
    RunWalk<kOpaqueStippled>(w);
  } else if (writes == LineWrites::All && (options_ & 1)) {
    RunWalk<kAntialiased>(w);
  } else {
    RunWalk<kOpaque>(w);
  }
  stippleIndex_ = endIndex;
  return 1;
}


int Canvas::DrawThinPolyline(const POINT* points, int count, POINT* outPoints, int* outCount) {
  if (!bits_ || !points) return 0;
  if (outCount) *outCount = 0;
  if (count <= 0) return 0;
  if (count == 1) {
    if (!RectContains(clip_, points[0].x, points[0].y)) return 0;
    if (outPoints) outPoints[0] = points[0];
    if (outCount) *outCount = 1;
    return 1;
  }
  insidePolyline_ = 1;
  stippleIndex_ = 0;
  int result = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const POINT& p = points[i];
    const POINT& q = points[i + 1];
    if (p == q) continue;
    CanvasSegment seg;
    if (DrawLineCore(p.x, p.y, q.x, q.y, &seg, LineWrites::OpaqueOnly)) {
      result = 1;
      if (outPoints) AppendVisibleSegment(seg, outPoints, outCount);
    }
  }
  insidePolyline_ = 0;
  return result;
}

int Canvas::PerpendicularOffset(const POINT& p1, const POINT& p2, int32_t r, int32_t* outDx,
                                int32_t* outDy) {
  *outDx = 0;
  *outDy = 0;
  if (p1 == p2 || r < 1) return 0;
  if (r > kMaxStrokeWidth) r = kMaxStrokeWidth;
  int64_t a = std::abs(int64_t(p2.y) - p1.y);
  int64_t b = std::abs(int64_t(p1.x) - p2.x);
  int flags = (int64_t(p2.y) - p1.y < 0 ? 1 : 0) | (int64_t(p1.x) - p2.x < 0 ? 2 : 0);
  if (b > a) {
    std::swap(a, b);
    flags += 4;
  }
  // The walk depends on the reduced direction and the radius only, and a map frame asks for
  // few of them: the roads of a city run in few directions, and every road's inner band walks
  // its outline's segments again.
  struct Known {
    int64_t a = 0, b = 0;
    int32_t r = 0;  // 0: empty
    int32_t u = 0, v = 0;
  };
  static thread_local Known known[256];
  Known& slot = known[(uint64_t(a) * 131 + uint64_t(b) * 7 + uint64_t(r)) & 255];
  if (slot.r == r && slot.a == a && slot.b == b) {
    int64_t u = slot.u, v = slot.v;
    if (flags & 4) std::swap(u, v);
    *outDx = int32_t((flags & 1) ? -u : u);
    *outDy = int32_t((flags & 2) ? -v : v);
    return 1;
  }
  // Midpoint circle walk of radius r along the segment's direction.
  int64_t u = 0, v = 0, k = 0, e = -int64_t(r) * r, previous = 0;
  bool stepped = false;
  for (;;) {
    previous = e;
    stepped = false;
    if (k >= a) {
      k -= a;
      e += 2 * v + 1;
      ++v;
      stepped = true;
    }
    e += 2 * u + 1;
    if (e >= 0) break;
    ++u;
    k += b;
  }
  if (previous + e < 1)
    ++u;
  else if (stepped)
    --v;
  slot = Known{a, b, r, int32_t(u), int32_t(v)};
  if (flags & 4) std::swap(u, v);
  *outDx = int32_t((flags & 1) ? -u : u);
  *outDy = int32_t((flags & 2) ? -v : v);
  return 1;
}

void Canvas::OffsetSegmentSideways(POINT* p1, POINT* p2, int32_t distance) {
  int32_t ox, oy;
  if (!PerpendicularOffset(*p1, *p2, distance, &ox, &oy)) return;
  p1->x = int32_t(uint32_t(p1->x) - uint32_t(ox));
  p1->y = int32_t(uint32_t(p1->y) - uint32_t(oy));
  p2->x = int32_t(uint32_t(p2->x) - uint32_t(ox));
  p2->y = int32_t(uint32_t(p2->y) - uint32_t(oy));
}

int Canvas::DrawSegment(POINT p1, POINT p2, CanvasSegment* outSegment, int* outCount) {
  if (!insidePolyline_) stippleIndex_ = 0;
  if (outCount) *outCount = 0;
  // A zero-length segment draws nothing and leaves the stipple where it is, as the thin
  // polyline does.
  if (p1 == p2) return 0;
  if (penWidth_ <= 0) {
    if (insidePolyline_ && stippleMask_ != 0xFFFF) {
      uint64_t len = IntLengthOf(int64_t(p2.x) - p1.x, int64_t(p2.y) - p1.y);
      stippleIndex_ += int32_t((len - 1) % 16);
      if (stippleIndex_ >= 16) stippleIndex_ -= 16;
    }
    return 0;
  }
  if (penWidth_ == 1) {
    int r = DrawLineCore(p1.x, p1.y, p2.x, p2.y, outSegment, LineWrites::All);
    if (r && outCount) *outCount = 2;
    return r;
  }
  if (outSegment) {
    POINT c1 = p1, c2 = p2;
    if (ClipSegmentToRect(clip_, &c1, &c2, outSegment) && outCount) *outCount = 2;
  }
  int32_t ox, oy;
  PerpendicularOffset(p1, p2, penWidth_, &ox, &oy);
  int64_t q1x = int64_t(p1.x) - (ox >> 1), q1y = int64_t(p1.y) - (oy >> 1);
  int64_t q2x = int64_t(p2.x) - (ox >> 1), q2y = int64_t(p2.y) - (oy >> 1);
  if (penWidth_ >= 8) {
    const WidePoint quad[4] = {{q1x, q1y}, {q2x, q2y}, {q2x + ox, q2y + oy}, {q1x + ox, q1y + oy}};
    if (!bits_ || PolygonBoundsOutcodeT(quad, 4, clip_, nullptr) == 1) return 0;
    uint32_t brush = brushColor_;
    brushColor_ = penColor_;
    int r = FillMonotoneT(quad, 4, -1, -1);
    brushColor_ = brush;
    return r;
  }
  // Parallel one-pixel lines walked along the perpendicular; an extra line after each
  // diagonal step closes the gap it leaves. Every line starts the stipple at s0, so dashes
  // are bands across the stroke.
  const int32_t s0 = stippleIndex_;
  const int64_t a = std::abs(int64_t{ox}), b = std::abs(int64_t{oy});
  const int64_t sx = ox < 0 ? -1 : 1, sy = oy < 0 ? -1 : 1;
  const bool alongY = a <= b;
  const int64_t steps = alongY ? b : a;
  const int64_t minor = alongY ? a : b;
  int64_t eps = 0;
  int result = 0;
  // Antialiased, the lines overlap: blended one over the other they would stripe the stroke.
  if (alpha_ == 255 && stippleMask_ == 0xFFFF && (options_ & 1) && !depth_) {
    return DrawWideSegmentAntialiased(p1, p2, q1x, q1y, q2x, q2y, ox, oy);
  }
  auto line = [&] {
    stippleIndex_ = s0;
    result |= DrawLineCore(q1x, q1y, q2x, q2y, nullptr, LineWrites::All);
  };
  for (int64_t i = 0; i <= steps; ++i) {
    line();
    eps += minor;
    if (eps >= steps) {
      eps -= steps;
      if (alongY) { q1x += sx; q2x += sx; } else { q1y += sy; q2y += sy; }
      line();
    }
    if (alongY) { q1y += sy; q2y += sy; } else { q1x += sx; q2x += sx; }
  }
  return result;
}

// The parallel lines of an antialiased pen of width 2 to 7, walked as in DrawSegment. Each
// antialiased line shares its pixels with its neighbour on the side its minor steps go to, so
// only the two outer lines are drawn antialiased, and every line between them is then painted
// over in the full colour: the interior is solid and each edge keeps one blended pixel. The
// edge whose own pixels carry the partial weight is the one whose neighbours lie inside the
// stroke; it is not painted over.
int Canvas::DrawWideSegmentAntialiased(const POINT& p1, const POINT& p2, int64_t q1x, int64_t q1y,
                                       int64_t q2x, int64_t q2y, int32_t ox, int32_t oy) {
  struct Line {
    int64_t x1, y1, x2, y2;
    int64_t place;  // 2i for main line i, 2i + 1 for the filler line after it
  };
  const int64_t a = std::abs(int64_t{ox}), b = std::abs(int64_t{oy});
  const int64_t sx = ox < 0 ? -1 : 1, sy = oy < 0 ? -1 : 1;
  const bool alongY = a <= b;
  const int64_t steps = alongY ? b : a;
  const int64_t minor = alongY ? a : b;
  Line lines[2 * (kMaxAntialiasedPen + 1)];
  int count = 0;
  int64_t eps = 0;
  for (int64_t i = 0; i <= steps && count + 2 <= int(std::size(lines)); ++i) {
    lines[count++] = Line{q1x, q1y, q2x, q2y, 2 * i};
    eps += minor;
    if (eps >= steps) {
      eps -= steps;
      if (alongY) { q1x += sx; q2x += sx; } else { q1y += sy; q2y += sy; }
      lines[count++] = Line{q1x, q1y, q2x, q2y, 2 * i + 1};
    }
    if (alongY) { q1y += sy; q2y += sy; } else { q1x += sx; q2x += sx; }
  }
  const int64_t last = 2 * steps;
  // Which outer line keeps its partial weight: the walk runs along the lines' minor axis, and
  // their antialiasing neighbour lies one minor step further, toward the next line or back.
  const int64_t dx = int64_t(p2.x) - p1.x, dy = int64_t(p2.y) - p1.y;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int64_t minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
  int64_t lead = -1;  // -1: both outer lines keep their weights
  if (alongY == xMajor) lead = minorSign == (alongY ? sy : sx) ? 0 : last;
  const int32_t s0 = stippleIndex_;
  int result = 0;
  // A filler line beyond the last main line is left out: the blended edge takes its place.
  for (int k = 0; k < count; ++k) {
    const Line& l = lines[k];
    if (l.place != 0 && l.place != last) continue;
    stippleIndex_ = s0;
    result |= DrawLineCore(l.x1, l.y1, l.x2, l.y2, nullptr, LineWrites::All);
  }
  for (int k = 0; k < count; ++k) {
    const Line& l = lines[k];
    const bool inside = lead < 0 ? l.place > 0 && l.place < last : l.place <= last && l.place != lead;
    if (!inside) continue;
    stippleIndex_ = s0;
    result |= DrawLineCore(l.x1, l.y1, l.x2, l.y2, nullptr, LineWrites::OpaqueOnly);
  }
  return result;
}

int Canvas::DrawPolyline(const POINT* points, int count) {
  if (penWidth_ == 1) return DrawThinPolyline(points, count, nullptr, nullptr);
  if (count <= 0 || !points) return 0;
  if (count == 1) return RectContains(clip_, points[0].x, points[0].y) ? 1 : 0;
  insidePolyline_ = 1;
  stippleIndex_ = 0;
  int result = 0;
  for (int i = 0; i + 1 < count; ++i) result |= DrawSegment(points[i], points[i + 1], nullptr, nullptr);
  insidePolyline_ = 0;
  return result;
}

int Canvas::DrawPolylineCollect(const POINT* points, int count, POINT* outPoints, int* outCount) {
  if (outCount) *outCount = 0;
  if (penWidth_ == 1 || count == 1) return DrawThinPolyline(points, count, outPoints, outCount);
  if (count <= 0 || !points) return 0;
  insidePolyline_ = 1;
  stippleIndex_ = 0;
  int result = 0;
  for (int i = 0; i + 1 < count; ++i) {
    CanvasSegment seg;
    int local = 0;
    if (DrawSegment(points[i], points[i + 1], &seg, &local) && local >= 2) {
      result = 1;
      if (outPoints) AppendVisibleSegment(seg, outPoints, outCount);
    }
  }
  insidePolyline_ = 0;
  return result;
}

void Canvas::DrawFrameRect(const RECT& r) {
  RECT meet;
  RECT normal{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
  if (!IntersectRects(normal, clip_, &meet)) return;
  DrawSegment(POINT{r.left, r.top}, POINT{r.right, r.top}, nullptr, nullptr);
  DrawSegment(POINT{r.right, r.top}, POINT{r.right, r.bottom}, nullptr, nullptr);
  DrawSegment(POINT{r.right, r.bottom}, POINT{r.left, r.bottom}, nullptr, nullptr);
  DrawSegment(POINT{r.left, r.bottom}, POINT{r.left, r.top}, nullptr, nullptr);
}

}  // namespace nivalo
