// Surface::StretchBlit: nearest-neighbour stretch, mirror, and rotation/zoom by inverse
// mapping in fixed point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "display/graphics_device.h"
#include "display/pixel_ops.h"
#include "display/surface.h"

namespace nivalo {

namespace {

// Scale factor in 16.16, single precision as the device computes it.
int64_t Scale(int64_t src, int64_t dst) {
  // 100 source pixels over 200 destination pixels give 32768, half a source pixel per step. The
  // fraction is cut off towards zero.
  return static_cast<int64_t>(std::trunc(float(src) * 65536.0f / float(dst)));
}

// Centres further than this from the rectangle are refused: the fixed-point products would
// not fit.
constexpr int32_t kMaxCentre = 1 << 24;

// Width and height of a rectangle in 64 bits: far rectangles span more than the 32-bit range.
int64_t Width64(const RECT& r) { return int64_t(r.right) - r.left; }
int64_t Height64(const RECT& r) { return int64_t(r.bottom) - r.top; }

// Clips the destination of a plain stretch and moves the source rectangle along.
bool ClipStretch(const RECT& clip, RECT& dr, RECT& sr, int64_t& sx, int64_t& sy) {
  const int64_t dw = Width64(dr), dh = Height64(dr);
  const int64_t sw = Width64(sr), sh = Height64(sr);
  // The added 32768 makes up for the truncated division, so that the full width maps back to the
  // full source. For 100 pixels onto 3, rx is 2195456 and three steps reach 100; without it they
  // would stop at 99.
  const int64_t rx = (int64_t(sw) * 65536 + 32768) / dw;
  const int64_t ry = (int64_t(sh) * 65536 + 32768) / dh;
  const RECT n = NormalisedRect(dr);
  const RECT c{std::max(n.left, clip.left), std::max(n.top, clip.top),
               std::min(n.right, clip.right), std::min(n.bottom, clip.bottom)};
  if (RectIsEmpty(c)) return false;
  // The source edge moves by as much as the clip cut away, scaled. For 100 pixels shown 200 wide,
  // cutting 50 columns on the left moves the source left edge by 25.
  const int64_t left = int64_t(sr.left) * 65536 + (int64_t(c.left) - n.left) * rx;
  const int64_t top = int64_t(sr.top) * 65536 + (int64_t(c.top) - n.top) * ry;
  // The rounding in rx and ry can carry an edge slightly past the source rectangle, so each edge
  // is held within it.
  auto limitX = [&sr](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::min(sr.left, sr.right),
                                                    std::max(sr.left, sr.right)));
  };
  auto limitY = [&sr](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::min(sr.top, sr.bottom),
                                                    std::max(sr.top, sr.bottom)));
  };
  RECT s2{limitX(left >> 16), limitY(top >> 16),
          limitX((left + Width64(c) * rx) >> 16),
          limitY((top + Height64(c) * ry) >> 16)};
  dr = c;
  sr = s2;
  // The clipped edges are whole source pixels again, so the step factors are taken afresh from the
  // two new rectangles.
  sx = Scale(Width64(sr), Width64(dr));
  sy = Scale(Height64(sr), Height64(dr));
  return true;
}

// Clips the destination of a transformed blit to the clip and to the extent of the turned and
// zoomed source around the centre; the centre stays relative to the rectangle.
bool ClipTransform(const RECT& clip, RECT& dr, int64_t& cx, int64_t& cy, int64_t sw, int64_t sh,
                   double theta, double z) {
  RECT n = NormalisedRect(dr);
  const int32_t left = std::max(n.left, clip.left), top = std::max(n.top, clip.top);
  // The centre counts from the rectangle's corner. Cutting 10 columns off the left lowers cx by
  // 10, which keeps the centre at the same place on the surface.
  cx -= int64_t(left) - n.left;
  cy -= int64_t(top) - n.top;
  n = {left, top, std::min(n.right, clip.right), std::min(n.bottom, clip.bottom)};
  const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
  // Half the width and height of the box around the turned source, with one pixel to spare. A 100
  // x 50 source at a quarter turn and zoom 1 gives ex = 26 and ey = 51.
  const int64_t ex = static_cast<int64_t>(std::trunc((double(sw) * c + double(sh) * s) * z / 2 + 1));
  const int64_t ey = static_cast<int64_t>(std::trunc((double(sw) * s + double(sh) * c) * z / 2 + 1));
  const int64_t acx = int64_t(n.left) + cx, acy = int64_t(n.top) + cy;
  // Pixels outside that box would map outside the source and be skipped one by one, so the
  // rectangle is cut down to it. The centre moves along a second time.
  const int32_t l2 = static_cast<int32_t>(std::max<int64_t>(n.left, acx - ex));
  const int32_t t2 = static_cast<int32_t>(std::max<int64_t>(n.top, acy - ey));
  cx -= int64_t(l2) - n.left;
  cy -= int64_t(t2) - n.top;
  n = {l2, t2, static_cast<int32_t>(std::min<int64_t>(n.right, acx + ex)),
       static_cast<int32_t>(std::min<int64_t>(n.bottom, acy + ey))};
  if (RectIsEmpty(n)) return false;
  dr = n;
  return true;
}

template <class Source, class Write>
void StretchOp(Surface& dst, const RECT& dr, const Surface& src, const RECT& sr, int64_t sx,
               int64_t sy, bool mirrorX, bool mirrorY, Source source, Write write) {
  const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  // The source column of each destination column is worked out once and reused for all rows. Three
  // pixels onto six have sx = 32768 and give the columns 0, 0, 1, 1, 2, 2.
  std::vector<int32_t> cols(static_cast<size_t>(dw));
  int64_t index = 0, acc = 0;
  for (int32_t i = 0; i < dw; ++i) {
    cols[size_t(i)] = static_cast<int32_t>(sr.left + index);
    acc += sx;
    index += acc >> 16;
    acc &= 0xFFFF;
  }
  const int32_t xStep = dst.layout().xStep, sxStep = src.layout().xStep;
  int64_t row = 0;
  acc = 0;
  for (int32_t j = 0; j < dh; ++j) {
    // Mirroring turns round the destination order while the source is still read forwards: with
    // edges 10 and 14 the first source column lands on column 13.
    const int32_t y = mirrorY ? dr.bottom - 1 - j : dr.top + j;
    uint16_t* d = dst.PixelAddress(mirrorX ? dr.right - 1 : dr.left, y);
    const int32_t step = mirrorX ? -xStep : xStep;
    // Points at logical column 0 of the source row, since `cols` holds columns of the whole
    // surface, not of the rectangle.
    const uint16_t* line = src.PixelAddress(0, static_cast<int32_t>(sr.top + row));
    for (int32_t i = 0; i < dw; ++i, d += step) {
      const uint16_t v = line[int64_t(cols[size_t(i)]) * sxStep];
      // A skipped pixel leaves the destination as it was.
      if (source.Skip(v)) continue;
      *d = write(*d, source.Value(v));
    }
    acc += sy;
    row += acc >> 16;
    acc &= 0xFFFF;
  }
}

struct Turn {
  // Cosine and sine in 16.16, already divided by the zoom.
  int64_t cosF, sinF;
  // The centre in whole pixels, counted from the corner of the destination rectangle.
  int64_t cx, cy;
};

// Inverse mapping: each destination pixel takes the source pixel its centre falls on.
template <class Source, class Write>
void RotateOp(Surface& dst, const RECT& dr, const Surface* src, const RECT& sr, int32_t sw,
              int32_t sh, const Turn& t, bool mirrorX, bool mirrorY, Source source, Write write) {
  using Wide = __int128;
  const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  // The destination centre maps to the middle of the source. Source positions carry 32 fraction
  // bits, 16 from the cosine or sine and 16 from the pixel position.
  const Wide halfW = Wide(sw / 2) << 32, halfH = Wide(sh / 2) << 32;
  // One pixel to the right changes X by 65536, so along a row additions replace the products. When
  // mirrored, lx counts down and the steps change sign.
  const int64_t stepX = (mirrorX ? -1 : 1) * (t.cosF << 16);
  const int64_t stepY = (mirrorX ? -1 : 1) * (t.sinF << 16);
  const int32_t xStep = dst.layout().xStep;
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t ly = mirrorY ? dh - 1 - j : j;
    const int32_t lx0 = mirrorX ? dw - 1 : 0;
    // The 32768 moves the sample to the middle of the pixel. At zoom 2 without a turn, a 4 pixel
    // source in an 8 pixel rectangle with cx = 4 starts at 2 - 3.5 / 2 = 0.25, which is source
    // column 0, and ends at 3.75, column 3.
    const Wide X = (Wide(lx0) - t.cx) * 65536 + 32768;
    const Wide Y = (Wide(ly) - t.cy) * 65536 + 32768;
    Wide ax = halfW + t.cosF * X - t.sinF * Y;
    Wide ay = halfH + t.sinF * X + t.cosF * Y;
    uint16_t* d = dst.PixelAddress(dr.left, dr.top + j);
    for (int32_t i = 0; i < dw; ++i, d += xStep, ax += stepX, ay += stepY) {
      // The shift rounds down, so a position of -0.5 becomes -1 and is rejected instead of
      // counting as column 0.
      const Wide px = ax >> 32, py = ay >> 32;
      if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
      // Solid blits pass no source; the zero is only a placeholder, as the colour comes from
      // SourceSolid.
      const uint16_t v =
          src ? src->PixelAt(sr.left + int32_t(px), sr.top + int32_t(py)) : uint16_t(0);
      if (source.Skip(v)) continue;
      *d = write(*d, source.Value(v));
    }
  }
}

}  // namespace

HRESULT Surface::StretchBlit(const RECT* dstRect, Surface* src, const RECT* srcRect,
                             uint32_t flags, const BlitParams* params) {
  RECT dr = dstRect ? *dstRect : RECT{0, 0, width_, height_};
  RECT sr = srcRect ? *srcRect : (src ? RECT{0, 0, src->width_, src->height_} : RECT{});
  // A zero destination size would divide by zero below: nothing can be drawn.
  if (dr.right == dr.left || dr.bottom == dr.top) return GFX_E_CLIPPED;
  int64_t sx = Scale(Width64(sr), Width64(dr));
  int64_t sy = Scale(Height64(sr), Height64(dr));
  const RECT clip = SurfaceEffectiveClip(*this);

  const bool transform = flags & (BLIT_ROTATE | BLIT_CENTRE | BLIT_ZOOM);
  int64_t cx = 0, cy = 0;
  // A given centre is signed and counts from the destination's top left corner, so it may lie
  // outside the rectangle. Otherwise the middle of the unclipped destination is used.
  if (flags & BLIT_CENTRE) {
    if (!params) return GFX_E_INVALIDARG;
    cx = static_cast<int32_t>(params->word[4]);
    cy = static_cast<int32_t>(params->word[5]);
    if (std::abs(cx) > kMaxCentre || std::abs(cy) > kMaxCentre) return GFX_E_INVALIDARG;
  } else if (transform) {
    cx = Width64(dr) / 2;
    cy = Height64(dr) / 2;
  }
  // The shape a transform turns: the source rectangle, or the source's size when empty.
  RECT shape = sr;
  if (RectIsEmpty(shape) && src) shape = {0, 0, src->width_, src->height_};
  double theta = 0, z = 1;
  if (transform) {
    if ((flags & (BLIT_ROTATE | BLIT_ZOOM)) && !params) return GFX_E_INVALIDARG;
    if (flags & BLIT_ROTATE) {
      // The angle comes in hundredths of a degree, so 9000 is a quarter turn. It is negated
      // because RotateOp goes back from the destination to the source.
      theta = -double(int32_t(params->word[2])) * std::numbers::pi / 18000.0;
    }
    if (flags & BLIT_ZOOM) {
      if (params->word[3] == 0) return GFX_OK;  // zoom 0 draws nothing
      // The zoom is a percentage: 200 doubles the size.
      z = params->word[3] * 0.01;
    }
    // A transform clips only the destination, since its source positions follow from the centre. A
    // plain stretch must trim both rectangles to keep the picture in place. With an empty clip
    // neither runs, and the bounds tests further down refuse what overhangs.
    if (!RectIsEmpty(clip) && !ClipTransform(clip, dr, cx, cy, Width64(shape), Height64(shape),
                                         theta, z)) {
      return GFX_OK;
    }
  } else if (!RectIsEmpty(clip) && !ClipStretch(clip, dr, sr, sx, sy)) {
    return GFX_OK;
  }

  // With the colour key also set the source pixels are still needed to tell which ones to leave
  // out, so that case takes the general path.
  const bool solid = (flags & BLIT_SOLID_COLOUR) && !(flags & BLIT_COLOUR_KEY);
  if (solid && !transform) {
    if (!params) return GFX_E_INVALIDARG;
    BlitParams fill;
    // FillRect reads alpha from word 0, while a blit has it in word 1.
    fill.word[0] = params->word[1];
    return FillRect(&dr, params->word[0], (flags & BLIT_ALPHA) ? DRAW_ALPHA : 0, &fill);
  }
  if (HRESULT hr = CheckTarget(); hr != GFX_OK) return hr;
  if (!state()->Is565()) return GFX_E_WRONG_MODE;
  if ((flags & BLIT_SOLID_COLOUR) && !params) return GFX_E_INVALIDARG;
  uint32_t alpha;
  bool draw;
  if (HRESULT hr = TakeAlpha(flags & BLIT_ALPHA, params, 1, alpha, draw); hr != GFX_OK || !draw) {
    return hr;
  }
  // Checked against the surface below before any of them is narrowed.
  const int64_t dw = Width64(dr), dh = Height64(dr);
  const uint16_t colour = params ? ColourTo565(params->word[0]) : 0;
  const bool mirrorX = flags & BLIT_MIRROR_X, mirrorY = flags & BLIT_MIRROR_Y;
  Turn turn{};
  if (transform) {
    // Dividing by the zoom gives the source distance per destination pixel: unturned at zoom 2
    // that is 32768, half a pixel.
    turn.cosF = static_cast<int64_t>(std::trunc(std::cos(theta) * 65536 / z));
    turn.sinF = static_cast<int64_t>(std::trunc(std::sin(theta) * 65536 / z));
    turn.cx = cx;
    turn.cy = cy;
  }
  if (solid) {
    const int64_t sw = Width64(shape), sh = Height64(shape);
    // The shape may come from the caller with no source behind it, so its size is tested here
    // before it is narrowed.
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1 || sw > INT32_MAX || sh > INT32_MAX) {
      return GFX_E_CLIPPED;
    }
    if (!RectInside(dr, width_, height_)) return GFX_E_CLIPPED;
    WithWriteMode(alpha, [&](auto write) {
      RotateOp(*this, dr, nullptr, shape, int32_t(sw), int32_t(sh), turn, mirrorX, mirrorY,
               SourceSolid{colour}, write);
    });
    return GFX_OK;
  }
  // Only solid blits get by without a source. CheckTarget covered the destination alone, so the
  // source's pixels, lock and stamp are tested here.
  if (!src) return GFX_E_INVALIDARG;
  if (!src->pixels_) return GFX_E_NOT_INITIALISED;
  if (src->flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (src->stamp_ != state()->currentOrientation) return GFX_E_WRONG_MODE;
  const int64_t sw64 = Width64(sr), sh64 = Height64(sr);
  if (dw < 1 || dh < 1 || sw64 < 1 || sh64 < 1) return GFX_E_CLIPPED;
  // StretchOp and RotateOp compute addresses without testing the surface's bounds, so both
  // rectangles must lie inside by now.
  if (!RectInside(dr, width_, height_) || !RectInside(sr, src->width_, src->height_)) {
    return GFX_E_CLIPPED;
  }
  const int32_t sw = int32_t(sw64), sh = int32_t(sh64);
  const uint16_t key = ColourTo565(src->colourKey_);
  // The key, colour and alpha cases are settled once, and the chosen modes are then handed to
  // either loop.
  WithSourceMode(flags & BLIT_COLOUR_KEY, flags & BLIT_SOLID_COLOUR, key, colour, [&](auto source) {
    WithWriteMode(alpha, [&](auto write) {
      if (transform) {
        RotateOp(*this, dr, src, sr, sw, sh, turn, mirrorX, mirrorY, source, write);
      } else {
        StretchOp(*this, dr, *src, sr, sx, sy, mirrorX, mirrorY, source, write);
      }
    });
  });
  return GFX_OK;
}

}  // namespace nivalo
