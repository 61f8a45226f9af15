/*
 * Writes lines, polygon fills and clears one 16-bit pixel at a time, each at bits + y * yStep + x
 * * xStep. The three routines take pixels, steps, clip and drawing state from the canvas and set
 * none of that state themselves; besides the pixels, a translucent line also marks the coverage
 * mask. Each returns 0 at once when the canvas has no pixels in use.
 */
#include "draw/reference_raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/bitmap_blit.h"
#include "draw/trig.h"

namespace nivalo {

namespace {
// memcpy avoids the alignment and aliasing rules that reading through a uint16_t pointer would
// bring.
uint16_t Get(uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Put(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
}  // namespace

int DrawLineReference(Canvas& c, POINT p1, POINT p2) {
  uint8_t* bits = c.GetBitsInUse();
  if (!bits || p1 == p2) return 0;
  const PixelView& v = c.GetView();
  const RECT clip = c.GetClipRect();
  const int64_t dx = int64_t(p2.x) - p1.x, dy = int64_t(p2.y) - p1.y;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
  const int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const uint16_t pen = uint16_t(c.GetPenColor());
  const uint32_t mask = c.GetLineStipple();
  const bool stippled = mask != 0xFFFF;
  const uint8_t alpha = c.GetAlpha();
  const CoverageMask& cover = c.GetCoverageMask();
  const bool useCover = cover.bytes && cover.width >= v.width && cover.height >= v.height;
  int32_t excess = 0;
  if (stippled) {
    // Extra length of one major step in hundredths of a pixel: 100 * sqrt(1 + (minor/major)^2) -
    // 100. A 45 degree line gives IntLength(20000) - 100 = 41, so the third step brings h to 123,
    // skips one more stipple bit and leaves 23.
    float t = float(minor) * float(minor) * 10000.0f;
    t = t / (float(major) * float(major));
    t = t + 10000.0f;
    excess = int32_t(IntLength(uint64_t(t))) - 100;
  }
  int64_t x = p1.x, y = p1.y, eps = 0;
  int32_t index = 0, h = 0;
  bool started = false;
  int drawn = 0;
  for (int64_t i = 0; i <= major; ++i) {
    if (RectContains(clip, x, y)) {
      if (!started) {
        started = true;
        index = c.GetStippleIndex();
        if (stippled && i > 0) {
          uint64_t d = IntLengthOf(x - p1.x, y - p1.y);
          // Advances the phase by the distance already walked outside the clip, wrapped to 1..16:
          // d = 20 adds 4, while d = 16 adds 16 and is taken back below.
          index += int32_t((d - 1) % 16) + 1;
          if (index >= 16) index -= 16;
        }
      }
      drawn = 1;
      uint8_t* a = bits + y * v.yStep + x * v.xStep;
      const bool bit = (mask >> index) & 1;
      if (alpha != 255) {
        if (stippled) {
          if (bit) Put(a, BlendRgb565(pen, Get(a), alpha));
        } else if (useCover) {
          uint8_t& m = cover.bytes[y * cover.stride + x];
          // A pixel is blended only while its mask byte is 0, so overlapping translucent lines do
          // not darken it twice.
          if (m == 0) {
            Put(a, BlendRgb565(pen, Get(a), alpha));
            ++m;
          }
        } else {
          Put(a, BlendRgb565(pen, Get(a), alpha));
        }
      } else if (stippled) {
        if (bit) Put(a, pen);
      } else if (c.GetOptions() & 1) {
        // eps stays below major, so w is 0..255. The two blends swap pen and pixel, so a growing w
        // shifts the pen from this pixel to its neighbour on the minor axis.
        uint32_t w = uint32_t((eps * 256) / major);
        Put(a, BlendRgb565(Get(a), pen, w));
        int64_t nx = xMajor ? x : x + sx, ny = xMajor ? y + sy : y;
        if (RectContains(clip, nx, ny) && (w >> 2) != 0) {
          uint8_t* b = bits + ny * v.yStep + nx * v.xStep;
          Put(b, BlendRgb565(pen, Get(b), w));
        }
      } else {
        Put(a, pen);
      }
    }
    if (started && stippled) {
      ++index;
      h += excess;
      if (h >= 100) {
        ++index;
        h -= 100;
      }
      if (index >= 16) index -= 16;
    }
    eps += minor;
    if (eps >= major) {
      eps -= major;
      if (xMajor) y += sy; else x += sx;
    }
    if (xMajor) x += sx; else y += sy;
  }
  return drawn;
}

int FillPolygonReference(Canvas& c, const POINT* p, int n) {
  uint8_t* bits = c.GetBitsInUse();
  if (!bits || !p || n < 3) return 0;
  const PixelView& v = c.GetView();
  const RECT clip = c.GetClipRect();
  const FillPattern& pat = c.GetFillPattern();
  const uint16_t brush = uint16_t(c.GetBrushColor());
  for (int64_t y = clip.top; y <= clip.bottom; ++y) {
    std::vector<int64_t> xs;
    for (int i = 0; i < n; ++i) {
      POINT a = p[i], b = p[(i + 1) % n];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      // The half-open test counts a vertex where the outline passes downwards once, not twice,
      // which keeps the crossings even. A box from y = 2 to 5 fills rows 3, 4 and 5.
      if (!(a.y < y && y <= b.y)) continue;
      // Both factors can need 33 bits, so their product may not fit in 64.
      __int128 num = (__int128)(y - a.y) * (int64_t(b.x) - a.x);
      xs.push_back(a.x + int64_t(num / (int64_t(b.y) - a.y)));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t j = 0; j + 1 < xs.size(); j += 2) {
      for (int64_t x = std::max<int64_t>(xs[j], clip.left); x <= std::min<int64_t>(xs[j + 1], clip.right); ++x) {
        // The 8 x 8 pattern is indexed by canvas position, so neighbouring polygons share one
        // pattern grid.
        if (pat.number != 0 && !pat.mask[(y & 7) * 8 + (x & 7)]) continue;
        Put(bits + y * v.yStep + x * v.xStep, brush);
      }
    }
  }
  return 1;
}

int ClearReference(Canvas& c, COLORREF color) {
  uint8_t* bits = c.GetBitsInUse();
  if (!bits) return 0;
  const PixelView& v = c.GetView();
  const uint16_t value = uint16_t(ColorToNativeFormat(color, v.format));
  for (int64_t y = 0; y < v.height; ++y)
    for (int64_t x = 0; x < v.width; ++x) Put(bits + y * v.yStep + x * v.xStep, value);
  return 1;
}

}  // namespace nivalo
