// Outlined thick polylines: outline | inner | outline bands drawn as parallel one-pixel lines.
#include <algorithm>
#include <cstdlib>

#include "app/app_types.h"
#include "draw/canvas.h"
#include "draw/out_points.h"

namespace nivalo {

namespace {
// One stripe of the stroke; width counts parallel lines, not an exact distance.
struct Band {
  int32_t width;
  uint32_t color;
  uint32_t stipple;
};

// Kind bit of a band for the flags argument: even bands (the outlines) 1, odd bands 2.
constexpr uint32_t BandKind(int band) { return (band & 1) ? 2u : 1u; }

// These overloads let the template take either point type and work in POINT throughout.
POINT ReadPoint(const POINT& p) { return p; }
POINT ReadPoint(const CanvasPoint16& p) { return POINT{p.x, p.y}; }
}  // namespace

// For each segment, starts at one edge of the stroke and steps a copy of the segment across it,
// changing pen and stipple at each band border. The result is the OR of what DrawLineCore
// returned. The pen colour and stipple mask are not restored afterwards.
template <class P>
int Canvas::DrawThickPolylineT(const P* points, int count, int32_t innerWidth, int32_t outlineWidth,
                               uint32_t innerStipple, uint32_t outlineStipple, COLORREF innerColor,
                               COLORREF outlineColor, uint32_t flags, POINT* outPoints,
                               int* outCount) {
  if (!bits_ || !points || count <= 0) return 0;
  // A single point draws nothing; it is only reported when inside the clip. Outside it, outCount
  // keeps its previous value.
  if (count == 1) {
    POINT p = ReadPoint(points[0]);
    if (!RectContains(clip_, p.x, p.y)) return 0;
    if (outPoints) outPoints[0] = p;
    if (outCount) *outCount = 1;
    return 1;
  }
  // Callers pass an outline of at least one pixel; a band of no width would never end.
  if (outlineWidth < 1) outlineWidth = 1;
  if (innerWidth < 0) innerWidth = 0;
  // With these limits the total of inner width and two outlines cannot exceed kMaxStrokeWidth.
  outlineWidth = std::min(outlineWidth, kMaxStrokeWidth / 4);
  innerWidth = std::min(innerWidth, kMaxStrokeWidth / 2);
  stippleIndex_ = 0;
  if (outCount) *outCount = 0;
  // Stays set across all segments and is cleared at the end; a return added in between would leave
  // it set.
  insidePolyline_ = 1;
  const uint32_t inner = ColorToNative(innerColor, 0);
  const uint32_t outline = ColorToNative(outlineColor, 0);
  penColor_ = outline;
  Band bands[3] = {{outlineWidth, outline, outlineStipple}, {outlineWidth, outline, outlineStipple},
                   {outlineWidth, outline, outlineStipple}};
  // Without an inner width the walk ends after two outline bands and never reaches bands[2].
  int lastBand = 1;
  if (innerWidth != 0) {
    bands[1] = Band{innerWidth, inner, innerStipple};
    lastBand = 2;
  }
  const int32_t total = innerWidth + 2 * outlineWidth;
  int result = 0;

  for (int i = 0; i + 1 < count; ++i) {
    const POINT a = ReadPoint(points[i]);
    const POINT b = ReadPoint(points[i + 1]);
    // A repeated point has no direction, so no perpendicular can be taken from it.
    if (a == b) continue;
    int32_t ox, oy;
    PerpendicularOffset(a, b, total, &ox, &oy);
    // Division truncates towards zero, so offsets of 5 and -5 give 2 and -2 and the start edge
    // does not depend on the sign.
    const int64_t hx = ox / 2, hy = oy / 2;
    int64_t q1x = a.x - hx, q1y = a.y - hy, q2x = b.x - hx, q2y = b.y - hy;

    if (outPoints) {
      // The reported points follow the clipped centre line, not the band edges. Copies are clipped
      // because a and b are still needed in full.
      POINT c1 = a, c2 = b;
      CanvasSegment seg;
      if (ClipSegmentToRect(clip_, &c1, &c2, &seg)) AppendVisibleSegment(seg, outPoints, outCount);
    }

    // Each parallel line restarts from this index, which keeps the dashes aligned across the
    // stroke; the next segment continues from the index the last line left.
    const int32_t s = stippleIndex_;
    const int64_t sx = ox < 0 ? -1 : 1, sy = oy < 0 ? -1 : 1;
    const int64_t absX = std::llabs(ox), absY = std::llabs(oy);
    int band = 0;
    int32_t left = bands[0].width;
    int fraction = 0;
    int64_t eps = 0;
    penColor_ = bands[0].color;
    stippleMask_ = bands[0].stipple;
    auto line = [&] {
      stippleIndex_ = s;
      if (flags & BandKind(band)) result |= DrawLineCore(q1x, q1y, q2x, q2y, nullptr, LineWrites::All);
    };
    // Counts one line against the band; false when the last band is used up.
    auto useLine = [&] {
      // Each call accounts for the line drawn before it and changes band when that was the band's
      // last. Widths 1 | 2 | 1 give one outline line, two inner lines and one outline line, then
      // false.
      if (left-- != 1) return true;
      if (++band > lastBand) return false;
      penColor_ = bands[band].color;
      stippleMask_ = bands[band].stipple;
      left = bands[band].width;
      return true;
    };
    // The first edge line is drawn before the loop, whose first useLine call counts it.
    if (flags & 1) result |= DrawLineCore(q1x, q1y, q2x, q2y, nullptr, LineWrites::All);

    // The walk runs across the stroke along the major axis of the offset; a diagonal step
    // adds a filler line that counts two fifths of a line against the band.
    const bool alongY = absX <= absY;
    const int64_t major = alongY ? absY : absX;
    const int64_t minor = alongY ? absX : absY;
    for (;;) {
      if (alongY) { q1y += sy; q2y += sy; } else { q1x += sx; q2x += sx; }
      // Bresenham error term for the walk across the stroke: reaching major means that the offset
      // is due a step on its minor axis as well.
      eps += minor;
      if (!useLine()) break;
      line();
      if (eps >= major) {
        eps -= major;
        if (bands[band].width == 1) continue;
        // Fillers close the gaps that a diagonal step leaves between parallel lines. Five of them
        // take fraction through 2, 4, 6 to 1, then 3, 5 to 0, so two of the five are charged to
        // the band.
        fraction += 2;
        if (fraction >= 5) {
          fraction -= 5;
          if (!useLine()) break;
        }
        if (alongY) { q1x += sx; q2x += sx; } else { q1y += sy; q2y += sy; }
        line();
      }
    }
  }
  insidePolyline_ = 0;
  return result;
}

int Canvas::DrawThickPolylineAA(const POINT* points, int count, int32_t innerWidth,
                                int32_t outlineWidth, uint32_t innerStipple, uint32_t outlineStipple,
                                COLORREF innerColor, COLORREF outlineColor, uint32_t flags,
                                POINT* outPoints, int* outCount) {
  return DrawThickPolylineT(points, count, innerWidth, outlineWidth, innerStipple, outlineStipple,
                            innerColor, outlineColor, flags, outPoints, outCount);
}

int Canvas::DrawThickPolylineAA16(const CanvasPoint16* points, int count, int32_t innerWidth,
                                  int32_t outlineWidth, uint32_t innerStipple,
                                  uint32_t outlineStipple, COLORREF innerColor,
                                  COLORREF outlineColor, uint32_t flags, POINT* outPoints,
                                  int* outCount) {
  return DrawThickPolylineT(points, count, innerWidth, outlineWidth, innerStipple, outlineStipple,
                            innerColor, outlineColor, flags, outPoints, outCount);
}

}  // namespace nivalo
