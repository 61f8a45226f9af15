// Draws polylines (thin, wide, thick outlined, 16-bit), polygons, discs and rings with
// coordinates from the input, near the canvas or anywhere in 32 bits, into a small canvas; thin
// lines and general polygons near the canvas are also checked against the reference routines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/canvas.h"
#include "draw/reference_raster.h"

using namespace nivalo;

namespace {
// Turns the input into canvas settings followed by drawing operations, until the bytes run out.
// Input hands out the bytes, SetUp spends the first of them, and each loop pass takes an
// operation, a point count and that many points. Canvases a and b last for the whole input, so
// shapes pile up, while each check against a reference routine uses two new canvases. A pixel
// difference or an impossible output count aborts.
constexpr int kW = 32, kH = 24;

struct Input {
  const uint8_t* p;
  size_t n;
  // An exhausted input reads as zeros, so decoding never stops halfway; a point made of nothing
  // but zeros is (12, 12).
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | uint32_t(Byte()) << 24; }
  // Mostly near the canvas; sometimes anywhere in 32 bits.
  int32_t Coord(bool* far) {
    uint8_t kind = Byte();
    // A signed byte halved and moved by 12 gives -52 to 75, which covers the 32 by 24 canvas and a
    // margin on every side.
    if (kind < 200) return int32_t(int8_t(Byte())) / 2 + 12;
    *far = true;
    return kind < 230 ? int32_t(Word()) : int32_t(Word()) >> (kind & 7);
  }
};

struct Target {
  // view points into this buffer, so pixels must be declared before it and must not be resized.
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kW * kH, 0x1234);
  PixelView view{kW, kH, 2, 2 * kW, reinterpret_cast<uint8_t*>(pixels.data()), PIXEL_FORMAT_565, 0, nullptr};
  Canvas canvas;
  Target() { canvas.Attach(view); }
};

void SetUp(Canvas& c, Input& in) {
  c.SetPenColor(in.Word() & 0xFFFFFF);
  c.SetBrushColor(in.Word() & 0xFFFFFF);
  c.SetPenWidth(in.Byte() % 12);
  c.SetAlpha(in.Byte() | 0x10);
  c.SetAntialias(in.Byte() & 1);
  uint32_t stipple = in.Byte() & 1 ? 0xFFFF : (in.Word() & 0xFFFF);
  c.SetLineStipple(stipple);
  c.SetFillPattern(in.Byte() % FILL_PATTERN_COUNT);
  // The edges are drawn independently: left is -4 to 27 and right 4 to 35, so the clip may
  // overhang the canvas or be inverted.
  RECT clip{in.Byte() % kW - 4, in.Byte() % kH - 4, in.Byte() % kW + 4, in.Byte() % kH + 4};
  c.SetClipRect(&clip);
  if (in.Byte() & 1) {
    c.AllocCoverageMask();
    c.ClearCoverageMask();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  Target a, b;
  // Taken before SetUp advances in, so both canvases get the same settings.
  Input copy = in;
  SetUp(a.canvas, in);
  SetUp(b.canvas, copy);
  while (in.n > 0) {
    const uint8_t op = in.Byte() % 8;
    const int count = 1 + in.Byte() % 12;
    // Coord only sets this flag, so it has to start false for each shape.
    bool far = false;
    std::vector<POINT> pts(count);
    std::vector<CanvasPoint16> pts16(count);
    for (int i = 0; i < count; ++i) {
      pts[i] = POINT{in.Coord(&far), in.Coord(&far)};
      pts16[i] = CanvasPoint16{int16_t(pts[i].x), int16_t(pts[i].y)};
    }
    // Two slots more than the 2 * count accepted below: 12 points get 26 slots and may report 24.
    std::vector<POINT> out(2 * count + 2);
    int outCount = 0;
    switch (op) {
      case 0:
        a.canvas.DrawThinPolyline(pts.data(), count, out.data(), &outCount);
        break;
      case 1:
        a.canvas.DrawPolylineCollect(pts.data(), count, out.data(), &outCount);
        break;
      case 2:
        a.canvas.DrawThickPolylineAA(pts.data(), count, in.Byte() % 9, 1 + in.Byte() % 5, 0x0F0F,
                                     in.Byte() & 1 ? 0xFFFF : 0x00FF, 0x00FFFF, 0x0000FF,
                                     1 + in.Byte() % 3, out.data(), &outCount);
        break;
      case 3:
        a.canvas.DrawThickPolylineAA16(pts16.data(), count, in.Byte() % 9, in.Byte() % 5, 0xFFFF,
                                       0xFFFF, 0x00FF00, 0xFF0000, 3, out.data(), &outCount);
        break;
      case 4: {
        a.canvas.FillPolygon(pts.data(), count);
        int top, bottom;
        if (!far && ClassifyPolygon(pts.data(), count, &top, &bottom) == POLYGON_GENERAL) {
          // The fast fill and the reference paint the same pixels on a fresh pair of canvases.
          Target f, r;
          f.canvas.SetBrushColor(0xFFFFFF);
          r.canvas.SetBrushColor(0xFFFFFF);
          f.canvas.FillPolygon(pts.data(), count);
          FillPolygonReference(r.canvas, pts.data(), count);
          if (f.pixels != r.pixels) std::abort();
        }
        break;
      }
      case 5:
        a.canvas.FillMonotonePolygon(pts.data(), count, -1, -1);
        break;
      case 6:
        a.canvas.FillRing(pts[0], pts.size() > 1 ? pts[1].x : 0, pts.size() > 1 ? pts[1].y : 3);
        // Shifts of up to 31 spread the radius from any 32-bit value down to 0 or -1.
        a.canvas.FillCircle(pts[0], int32_t(in.Word()) >> (in.Byte() & 31));
        break;
      case 7:
        if (count >= 2 && !far && pts[0] != pts[1]) {
          // One-pixel segments: fast line core and reference agree pixel for pixel.
          Target f, r;
          f.canvas.SetPenColor(0x00FF00);
          r.canvas.SetPenColor(0x00FF00);
          f.canvas.SetAntialias(in.Byte() & 1);
          // Copied from f rather than read from the input, so both lines are drawn in the same
          // mode.
          r.canvas.SetAntialias(f.canvas.GetOptions() & 1);
          f.canvas.DrawSegment(pts[0], pts[1], nullptr, nullptr);
          DrawLineReference(r.canvas, pts[0], pts[1]);
          if (f.pixels != r.pixels) std::abort();
        }
        b.canvas.DrawPolyline(pts.data(), count);
        break;
    }
    if (outCount < 0 || outCount > 2 * count) std::abort();
  }
  return 0;
}
