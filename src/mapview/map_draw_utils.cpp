/*
 * Converts map coordinates, angles and distances into forms a painter can use, and places or draws
 * text on lines and canvases. No state is kept between calls: results are returned by value or
 * written to storage the caller provides. PlaceLineLabel only measures the text and reports where
 * it goes, whereas DrawArrowLabel renders the text when no bitmap is given and draws both text and
 * arrow. DrawCanvasText writes into the canvas's pixels through the font, between a suspend and a
 * resume that must stay paired.
 */
#include "mapview/map_draw_utils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/numbers.h"
#include "draw/canvas.h"
#include "draw/glyph_cache_font.h"
#include "draw/trig.h"

namespace nivalo {

void DrawCanvasText(Canvas* canvas, GlyphCacheFont* font, int32_t x, int32_t y,
                    const char16_t* text) {
  canvas->SuspendDrawing();
  PixelView target = canvas->GetView();
  // The bits in use, when there are any, replace those of the view; the rest of the view is kept.
  if (canvas->GetBitsInUse()) target.bits = canvas->GetBitsInUse();
  font->DrawCachedText(target, x, y, text, -1);
  canvas->ResumeDrawing();
}

namespace {

// Truncation, one less for a negative value: the cell rule of every grid of the program.
int32_t FloorCell(float v, float inverseSize) {
  // Without the extra one, -0.5 and 0.5 would both fall into cell 0, making it twice as wide as
  // the others.
  return static_cast<int32_t>(v * inverseSize) - (v < 0 ? 1 : 0);
}

int32_t RoundHalfAway(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

MapPoint ScalePoint(MapPoint p, float factor) {
  return {static_cast<int32_t>(static_cast<float>(p.x) * factor),
          static_cast<int32_t>(static_cast<float>(p.y) * factor)};
}

bool BoundsOfPoints(RectI* out, const MapPoint* points, size_t n) {
  // On failure the caller's rectangle is left untouched.
  if (n == 0 || !points) return false;
  RectI r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < n; ++i) RectExtend(r, points[i]);
  *out = r;
  return true;
}

RectI RectToCells(const RectF& r, float cellSize) {
  const float inv = 1.0f / cellSize;
  return {FloorCell(r.x0, inv), FloorCell(r.y0, inv), FloorCell(r.x1, inv), FloorCell(r.y1, inv)};
}

float WrapAngle(float a, float period) {
  // Takes off whole periods, one more for a negative angle: with a period of 360, 750 gives 30 and
  // -30 gives 330.
  return a - static_cast<float>(static_cast<int32_t>(a / period) - (a < 0 ? 1 : 0)) * period;
}

float AbsFloat(float v) { return v < 0 ? -v : v; }

// Only the reference is reduced to one period, so target must already lie in [0, period). The
// result stays near the unreduced reference, which lets an angle run on across zero without a
// jump: with a period of 360, reference 350 and target 10 give d = -340 and a result of 370, while
// reference 10 and target 350 give -10.
float NearestEquivalentAngle(float period, float reference, float target) {
  float r = reference - static_cast<float>(static_cast<int32_t>(reference / period)) * period;
  if (r < 0) r += period;
  const float d = target - r;
  if (std::fabs(d) < period / 2) return reference + d;
  if (d <= 0) return reference + d + period;
  return reference - period + d;
}

void UnitsToDegreesArray(const MapPoint* points, size_t n, int zoom, PointF* out) {
  // The shift is done in 64 bits, so a zoom of 31 or more does not overflow an int.
  const float factor = 360.0f / static_cast<float>(int64_t(1) << zoom);
  for (size_t i = 0; i < n; ++i)
    out[i] = {static_cast<float>(points[i].x) * factor, static_cast<float>(points[i].y) * factor};
}

RectI DegreeRectToUnits(const RectF& d, int zoom) {
  const float units = static_cast<float>(int64_t(1) << zoom);
  // The constant is 1/360, the inverse of the factor in UnitsToDegreesArray.
  auto conv = [units](float v) { return TruncToInt(double(v * units * 0.0027777778f)); };
  return {conv(d.x0), conv(d.y0), conv(d.x1), conv(d.y1)};
}

MapPoint SquareIdToCentre(int32_t id, uint32_t size, float factor) {
  // 1296000 is the number of arc-seconds in 360 degrees, so n is the number of squares in a row.
  // With size 0 the row and column stay 0.
  const uint32_t n = size != 0 ? 1296000u / size : 0;
  int64_t column = 0, row = 0;
  if (n != 0) {
    if (id >= 0) {
      column = id % int64_t(n);
      row = id / int64_t(n);
    } else {
      // Rounds the row down so that the column stays in 0..n-1: with n = 360, id -1 gives row -1
      // and column 359.
      row = -((-int64_t(id) + n - 1) / n);
      column = id - row * int64_t(n);
    }
  }
  return {static_cast<int32_t>((static_cast<float>(column) + 0.5f) * factor),
          static_cast<int32_t>((static_cast<float>(row) + 0.5f) * factor)};
}

uint8_t* PackWords(const uint32_t* begin, const uint32_t* end, uint8_t* out) {
  for (const uint32_t* w = begin; w != end; ++w) {
    // Shifting makes the result independent of the host's byte order: 0x11223344 is written as 44
    // 33 22 11. The output needs four bytes for each word.
    for (int b = 0; b < 4; ++b) *out++ = static_cast<uint8_t>(*w >> (8 * b));
  }
  return out;
}

bool IsOutsideDegreeRange(float longitude, float latitude) {
  return longitude <= -360.0f || longitude > 360.0f || latitude < -90.0f || latitude > 90.0f;
}

bool CompareWideNames(const char16_t* nameA, const void* a, const char16_t* nameB,
                      const void* b) {
  // Unnamed records last, among themselves by address: a strict weak order, which sorting
  // needs (an unnamed record equal to every other would not be one).
  if (!nameA || !nameB) return nameA ? true : nameB ? false : std::less<const void*>()(a, b);
  for (;; ++nameA, ++nameB) {
    const uint16_t ca = static_cast<uint16_t>(*nameA), cb = static_cast<uint16_t>(*nameB);
    if (ca != cb) return ca < cb;
    if (ca == 0) break;
  }
  // std::less gives a total order even for pointers into unrelated objects, which the built-in <
  // does not promise.
  return std::less<const void*>()(a, b);
}

float DotProduct3(const Vec3F& a, const Vec3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The wanted step is span / lines, so lines must not be 0. It is expressed in degrees, minutes or
// seconds (u units per degree), scaled down by g, and then replaced by a round multiple m. Start
// 37.55, span 2 and 6 lines give 20 minutes, so g = 10, m = 2 and a step of 20/60 degree; whole =
// 2253 splits into 37 degrees and 33 minutes, and the first line is at 2240/60, about 37.33.
GridStep ChooseGridStep(float start, float span, int32_t lines) {
  GridStep out;
  float s = span / static_cast<float>(lines);
  int32_t u = 1;
  if (s < 0.7f) {
    u = 60;
    s *= 60;
    if (s < 0.7f) {
      u = 3600;
      s *= 60;
    }
  }
  const int64_t whole = RoundHalfAway(double(start) * u);
  int32_t g = 1;
  if (s > 100) {
    s *= 0.01f;
    g = 100;
  } else if (s > 10) {
    s *= 0.1f;
    g = 10;
  }
  const int64_t q = whole / u, r = whole % u;
  int64_t first = u * q;
  int32_t m, d;
  if (u == 1) {
    m = s > 6 ? 10 : s > 3 ? 5 : s > 1.5f ? 2 : 1;
    if (m != 1) {
      d = 10 * m;
      first = m * (first / m);
    } else {
      d = 1;
    }
  } else if (g != 1 && s > 4) {
    // Minutes and seconds count to 60, so the coarse steps here are 60 and 30 instead of the 100
    // and 50 a decimal scale would use.
    m = 6, d = 60;
  } else if (g != 1 && s > 2.5f) {
    m = 3, d = 30;
  } else if (g == 1 && s > 6) {
    m = 10, d = 100;
  } else if (g == 1 && s > 2.5f) {
    m = 5, d = 50;
  } else if (s > 1.5f) {
    m = 2, d = 20;
  } else {
    m = 1, d = 10;
  }
  out.step = static_cast<float>(m * g) / static_cast<float>(u);
  out.first = static_cast<float>(d * (r / d) + first) / static_cast<float>(u);
  out.showMinutes = u != 1;
  out.showSeconds = u != 60;
  return out;
}

char16_t* FormatDistance(float d, char16_t* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return buffer;
  std::u16string text;
  if (d < 1000) {
    // Truncates to whole hundreds above 100, shows 50 for anything over 50 up to 100, and whole
    // metres below: 940 gives 900, 73 gives 50.
    int32_t v = d > 100 ? static_cast<int32_t>(d * 0.01f) * 100 : d > 50 ? 50 : int32_t(d);
    text = IntToWString(v) + u" м";
  } else {
    const float k = d * 0.001f;
    if (k < 10) {
      char16_t number[20];
      FormatFloat(number, 20, k, u"%4.1f");
      text = number;
    } else {
      text = IntToWString(static_cast<int32_t>(k + 0.5f));
    }
    text += u" км";
  }
  // One place is kept for the terminator, so a long text is cut to fit and a capacity of 1 yields
  // an empty string.
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return buffer;
}

bool PlaceLineLabel(GlyphCacheFont* font, const POINT* points, int n, const char16_t* text,
                    LineLabel* out) {
  if (!points || n < 2 || !text || !text[0] || !out) return false;
  int best = -1;
  int64_t bestDx = 0, bestDy = 0, bestL2 = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const int64_t dx = int64_t(points[i + 1].x) - points[i].x;
    const int64_t dy = int64_t(points[i + 1].y) - points[i].y;
    const int64_t l2 = dx * dx + dy * dy;
    // A later segment must be at least as long and also exceed the best by more than 2 on one
    // axis, so among nearly equal segments the earlier one stays. Segments of 2 or less on both
    // axes are not chosen.
    if ((std::llabs(dx) > std::llabs(bestDx) + 2 || std::llabs(dy) > std::llabs(bestDy) + 2) &&
        l2 >= bestL2) {
      best = i, bestDx = dx, bestDy = dy, bestL2 = l2;
    }
  }
  // Screen segments are short; longer ones come from far-off points and carry no label.
  if (best < 0 || bestL2 > 0x7FFFFFFF) return false;
  int32_t w = 0, h = 0;
  if (font) font->MeasureCachedText(text, &w, &h);
  // Three quarters of the text width is enough: a text 100 wide needs a segment of 76 and may
  // overhang its ends.
  const int64_t need = ((3 * int64_t(w)) >> 2) + 1;
  if (need * need > bestL2) return false;
  const int64_t s = ApproxIntSqrt(static_cast<int32_t>(bestL2));
  // Dividing by the mean of s * s and the true square cancels most of the error of the approximate
  // root. If the length is 100 and s is 90, s / m is 90 / 9050, close to 1/100, where 1 / s would
  // be 1/90.
  const int64_t m = (s * s + bestL2) / 2;
  if (s == 0 || m == 0) return false;
  int64_t dx = bestDx, dy = bestDy;
  POINT from = points[best];
  float cosine = static_cast<float>(s * dx) / static_cast<float>(m);
  float negSine = -(static_cast<float>(s * dy) / static_cast<float>(m));
  // Steep segments keep their direction: the flip needs a sine below 252/256, about 80 degrees
  // from horizontal.
  if (dx < 0 && std::llabs(s * dy) * 256 < m * 252) {
    // Start from the far end so the text reads left to right.
    from = points[best + 1];
    cosine = -cosine, negSine = -negSine, dx = -dx, dy = -dy;
  }
  // Negative when the text is longer than the segment, which spreads the overhang over both ends:
  // s = 80 and w = 100 give -10.
  const int64_t k = (s - w) / 2;
  out->x = static_cast<int32_t>(from.x + k * dx / s);
  out->y = static_cast<int32_t>(from.y + k * dy / s);
  out->cosine = cosine;
  out->negSine = negSine;
  // Only the pointer is stored, so the text must outlive the label.
  out->text = text;
  return true;
}

void DrawArrowLabel(Canvas* canvas, GlyphCacheFont* font, POINT p1, POINT p2,
                    const ArrowStyle& style, const PixelView* textBitmap) {
  if (!canvas || (p1.x == p2.x && p1.y == p2.y)) return;
  const int64_t dx = int64_t(p2.x) - p1.x, dy = int64_t(p2.y) - p1.y;
  const int64_t l2 = dx * dx + dy * dy;
  const int64_t w = style.halfWidth;
  // The segment must be at least 2 * sqrt(2) half-widths long: with a half-width of 10, l2 must
  // reach 800.
  if (l2 < 2 * (2 * w) * (2 * w)) return;
  const int64_t len = IntLengthOf(dx, dy);
  if (len == 0) return;
  // nrm is one half-width across the segment and back is two half-widths against its direction.
  // For dx = 100, dy = 0 and w = 10 they are (0, -10) and (-20, 0).
  const POINT nrm{static_cast<int32_t>(w * dy / len), static_cast<int32_t>(-(w * dx / len))};
  const POINT back{static_cast<int32_t>(-2 * w * dx / len), static_cast<int32_t>(-2 * w * dy / len)};
  const int64_t o = style.sideOffset;
  const POINT base{static_cast<int32_t>((int64_t(p1.x) + p2.x) / 2 - o * dy / len),
                   static_cast<int32_t>((int64_t(p1.y) + p2.y) / 2 + o * dx / len)};
  // One half-width behind base; the tip lies one ahead, so the arrow is centred on base.
  const POINT p0{base.x + back.x / 2, base.y + back.y / 2};
  POINT tri[3] = {p0, p0, p0};
  switch (style.kind) {
    case 0: tri[2] = {p0.x + nrm.x, p0.y + nrm.y}; break;
    case 1: tri[2] = {p0.x - nrm.x, p0.y - nrm.y}; break;
    case 2:
      tri[1] = {p0.x - nrm.x, p0.y - nrm.y};
      tri[2] = {p0.x + nrm.x, p0.y + nrm.y};
      break;
    default: break;
  }
  tri[0] = {p0.x - back.x, p0.y - back.y};  // the tip, 2w further along the segment

  if (style.text) {
    PixelView rendered{};
    const PixelView* bitmap = textBitmap;
    if (!bitmap && font) bitmap = font->RenderCachedTextBitmap(&rendered, style.text, 0);
    // This return comes before the polygon is filled, so an empty text suppresses the arrow too.
    // Only a bitmap rendered here is freed; one passed in stays with the caller.
    if (!bitmap || bitmap->width <= 0) {
      if (rendered.bits && font) font->FreeBitmap(&rendered);
      return;
    }
    const int64_t tw = bitmap->width, th = bitmap->height;
    POINT at = base;
    float c = static_cast<float>(dx) / static_cast<float>(len);
    float sn = static_cast<float>(dy) / static_cast<float>(len);
    // Reversing the direction swaps the text's ends, so the anchor moves back by its width plus 2
    // and sideways by its height: dx = 100, dy = 0 with a 40 by 12 bitmap shifts it by (-42, 12).
    if (dx > 0) {
      at.x += static_cast<int32_t>(-((tw + 2) * dx + th * dy) / len);
      at.y += static_cast<int32_t>((th * dx - (tw + 2) * dy) / len);
      c = -c, sn = -sn;
    }
    canvas->DrawBitmapRotatedCosSinKeyed(at, *bitmap, POINT{0, static_cast<int32_t>(th)}, c, sn);
    if (rendered.bits && font) font->FreeBitmap(&rendered);
  }
  canvas->SetBrushColor(style.color);
  canvas->FillPolygon(tri, 3);
}

}  // namespace nivalo
