// Filling, lines and blits of Surface: validation, clipping and layout; the pixel loops are in
// pixel_ops.h and blit_effects.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "display/blit_effects.h"
#include "display/graphics_device.h"
#include "display/pixel_ops.h"
#include "display/surface.h"

namespace nivalo {

namespace {

// A block of pixels walked along the contiguous memory axis: `lines` runs of `run` pixels.
struct Walk {
  // First pixel of the first run.
  uint16_t* p;
  // Steps in pixels, possibly negative: `inner` leads to the next pixel of a run, `outer` to the
  // next run.
  int32_t inner, outer, run, lines;
};

// Start of the block (x, y, w, h) of a surface, with the axes exchanged when x is not the
// contiguous axis of the destination layout `dst`.
Walk WalkOf(const Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, bool exchange) {
  Walk k{s.PixelAddress(x, y), s.layout().xStep, s.layout().yStep, w, h};
  // With steps {-4, 1} the y axis is contiguous, so a block of w x h becomes w runs of h pixels
  // with an inner step of 1.
  if (exchange) {
    std::swap(k.inner, k.outer);
    std::swap(k.run, k.lines);
  }
  return k;
}

// Starts at the other end of the run and turns the step round, which visits the same pixels: a run
// of 5 at offset 100 with step -1 becomes one at offset 96 with step 1. In a copy both sides must
// be turned together, or pixels would meet the wrong partners.
void ToLowestAddress(Walk& k) {
  k.p += int64_t(k.run - 1) * k.inner;
  k.inner = -k.inner;
}

// The axis with the smaller step is the contiguous one, so the axes are exchanged when that is y.
bool ExchangeAxes(const Surface& dst) {
  return std::abs(dst.layout().xStep) > std::abs(dst.layout().yStep);
}

}  // namespace

bool ClipLine(const RECT& clip, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
  // No clip to apply; DrawLine then relies on its own test of both ends.
  if (RectIsEmpty(clip)) return true;
  // One bit per edge the point lies beyond. Two zero codes mean the line is inside; a bit set in
  // both means it lies wholly beyond one edge.
  auto code = [&clip](int32_t x, int32_t y) {
    int c = 0;
    if (y > clip.bottom - 1) c |= 1;
    if (y < clip.top) c |= 2;
    if (x > clip.right - 1) c |= 4;
    if (x < clip.left) c |= 8;
    return c;
  };
  int c0 = code(x0, y0), c1 = code(x1, y1);
  for (;;) {
    if (!(c0 | c1)) return true;
    if (c0 & c1) return false;
    // One end is moved to one edge per round and its code taken again, since a point brought to
    // the top edge may still lie left or right of the clip.
    const bool first = c0 != 0;
    const int c = first ? c0 : c1;
    // Products in 64 bits: the intermediate values can exceed 32 bits on large coordinates.
    int64_t x = 0, y = 0;
    // For a clip of {0, 0, 10, 10} the line (2, -4) to (8, 8) starts above: yb = 0 and x = 2 + 6 *
    // 4 / 12 = 4, so it now starts at (4, 0). The divisor can't be zero, because the ends lie on
    // different sides of the edge once the codes share no bit.
    if (c & 3) {
      const int64_t yb = (c & 1) ? clip.bottom - 1 : clip.top;
      x = x0 + (int64_t(x1) - x0) * (yb - y0) / (int64_t(y1) - y0);
      y = yb;
    } else {
      const int64_t xb = (c & 4) ? clip.right - 1 : clip.left;
      y = y0 + (int64_t(y1) - y0) * (xb - x0) / (int64_t(x1) - x0);
      x = xb;
    }
    if (first) {
      x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
      c0 = code(x0, y0);
    } else {
      x1 = static_cast<int32_t>(x), y1 = static_cast<int32_t>(y);
      c1 = code(x1, y1);
    }
  }
}

// The clip that drawing applies: the surface's own, or, on a surface that skips the bounds
// check, at least the surface itself so nothing is written outside the buffer.
RECT SurfaceEffectiveClip(const Surface& s) {
  if (RectIsEmpty(s.clipRect()) && (s.flags() & SURFACE_NO_BOUNDS_CHECK)) {
    return {0, 0, s.GetWidth(), s.GetHeight()};
  }
  return s.clipRect();
}

HRESULT Surface::FillRect(const RECT* rect, COLORREF colour, uint32_t flags,
                          const BlitParams* args) {
  RECT r = rect ? *rect : RECT{0, 0, width_, height_};
  const RECT clip = SurfaceEffectiveClip(*this);
  // With a clip the rectangle is sorted and trimmed, and one wholly outside it succeeds without
  // drawing, even before the surface's state is checked; DrawLine and Blit keep the same order.
  // Without a clip nothing is trimmed, and a reversed or overhanging rectangle ends in
  // GFX_E_CLIPPED.
  if (!RectIsEmpty(clip)) {
    r = RectOverlap(NormalisedRect(r), clip);
    if (RectIsEmpty(r)) return GFX_OK;
  }
  if (HRESULT hr = CheckTarget(); hr != GFX_OK) return hr;
  // Sizes in 64 bits: a rectangle may span more than the 32-bit range before it is refused.
  if (int64_t(r.right) - r.left < 1 || int64_t(r.bottom) - r.top < 1) return GFX_E_CLIPPED;
  if (!RectInside(r, width_, height_)) return GFX_E_CLIPPED;
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (!state()->Is565()) return GFX_E_WRONG_MODE;
  const uint16_t c = ColourTo565(colour);
  uint32_t alpha;
  bool draw;
  // Fills and lines take alpha from word 0, blits from word 1 because their word 0 holds a colour.
  // When `draw` comes back false with GFX_OK, there is nothing to do and the call succeeds.
  if (HRESULT hr = TakeAlpha(flags & DRAW_ALPHA, args, 0, alpha, draw); hr != GFX_OK || !draw) {
    return hr;
  }
  const bool fastKind = (flags_ & SURFACE_SYSTEM_MEMORY) || kind_ == SURFACE_KIND_DISPLAY;
  // One colour everywhere makes the layout irrelevant, so the buffer is filled in one go,
  // including the rounding: a 5 x 3 surface writes 6 * 4 = 24 pixels. That holds only if no
  // foreign bytes lie between the rows.
  if (flags == 0 && fastKind && !FrameBufferHasPadding() && r == RECT{0, 0, width_, height_}) {
    FillPixels16(pixels_, bufferSize_ / 2, c);
    return GFX_OK;
  }
  Walk k = WalkOf(*this, r.left, r.top, w, h, ExchangeAxes(*this));
  // A run with step -1 becomes one with step 1 and can then use the block fill below.
  if (k.inner < 0) ToLowestAddress(k);
  if (flags == 0 || ClassifyAlpha(alpha) == AlphaCase::Opaque) {
    for (int32_t j = 0; j < k.lines; ++j, k.p += k.outer) {
      if (k.inner == 1) {
        FillPixels16(k.p, uint32_t(k.run), c);
      } else {
        RunOp(k.p, k.inner, k.run, c, WriteOpaque{});
      }
    }
    return GFX_OK;
  }
  WithWriteMode(alpha, [&](auto write) { FillRectOp(k.p, k.inner, k.outer, k.run, k.lines, c, write); });
  return GFX_OK;
}

HRESULT Surface::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF colour,
                          uint32_t flags, const BlitParams* args) {
  // Sorting by y leaves dy at zero or more, so only the x direction needs a sign, which xMove
  // carries.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  if (!ClipLine(SurfaceEffectiveClip(*this), x0, y0, x1, y1)) return GFX_OK;
  if (HRESULT hr = CheckTarget(); hr != GFX_OK) return hr;
  auto inside = [this](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  };
  // Without a clip ClipLine accepts every line, and the loops below check no bounds.
  if (!inside(x0, y0) || !inside(x1, y1)) return GFX_E_CLIPPED;
  if (!state()->Is565()) return GFX_E_WRONG_MODE;
  const uint16_t c = ColourTo565(colour);
  uint32_t alpha;
  bool draw;
  if (HRESULT hr = TakeAlpha(flags & DRAW_ALPHA, args, 0, alpha, draw); hr != GFX_OK || !draw) {
    return hr;
  }
  uint16_t* p = PixelAddress(x0, y0);
  const int32_t xMove = x1 < x0 ? -layout_.xStep : layout_.xStep;
  const int32_t dx = std::abs(x1 - x0), dy = y1 - y0;
  // A straight line is a single run that counts both ends: x from 3 to 7 is 5 pixels, and a single
  // point is a run of 1. DRAW_ANTIALIAS makes no difference here.
  if (x0 == x1 || y0 == y1) {
    const int32_t step = x0 == x1 ? layout_.yStep : xMove;
    const int32_t count = (x0 == x1 ? dy : dx) + 1;
    WithWriteMode(alpha, [&](auto write) { RunOp(p, step, count, c, write); });
  } else if (flags & DRAW_ANTIALIAS) {
    uint16_t* end = PixelAddress(x1, y1);
    switch (ClassifyAlpha(alpha)) {
      case AlphaCase::Half: AaLineOp(p, end, xMove, layout_.yStep, dx, dy, c, AaHalf{}); break;
      case AlphaCase::Blend:
        AaLineOp(p, end, xMove, layout_.yStep, dx, dy, c, AaBlend{int32_t(alpha)});
        break;
      default: AaLineOp(p, end, xMove, layout_.yStep, dx, dy, c, AaOpaque{}); break;
    }
  } else {
    WithWriteMode(alpha, [&](auto write) { LineOp(p, xMove, layout_.yStep, dx, dy, c, write); });
  }
  return GFX_OK;
}

HRESULT Surface::DrawRect(const RECT* rect, COLORREF colour, uint32_t flags,
                          const BlitParams* args) {
  const RECT r = NormalisedRect(rect ? *rect : RECT{0, 0, width_, height_});
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  if (w < 1 || h < 1) return GFX_E_CLIPPED;
  // The top and bottom edges take the corners and the sides run only between them, so no pixel is
  // blended twice. A 4 x 3 rectangle draws 4 + 4 + 1 + 1 = 10 pixels. A height of 1 needs just the
  // top edge, a height of 2 no sides, and a width of 1 a single side.
  HRESULT hr = DrawLine(r.left, r.top, r.right - 1, r.top, colour, flags, args);
  if (hr == GFX_OK && h > 1) {
    hr = DrawLine(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, colour, flags, args);
  }
  if (hr == GFX_OK && h >= 3) {
    hr = DrawLine(r.left, r.top + 1, r.left, r.bottom - 2, colour, flags, args);
    if (hr == GFX_OK && w >= 2) {
      hr = DrawLine(r.right - 1, r.top + 1, r.right - 1, r.bottom - 2, colour, flags, args);
    }
  }
  return hr;
}

HRESULT Surface::Blit(int32_t x, int32_t y, Surface* src, const RECT* srcRect, uint32_t flags,
                      const BlitParams* params) {
  if (!src) return GFX_E_INVALIDARG;
  RECT sr = srcRect ? *srcRect : RECT{0, 0, src->width_, src->height_};
  // ClipBlit: the destination rectangle against the clip; the source shrinks alike. In 64 bits,
  // as the drawing engine computes: a far position plus the source size may leave the 32-bit
  // range.
  const RECT clip = SurfaceEffectiveClip(*this);
  if (!RectIsEmpty(clip)) {
    const int64_t dr = int64_t(x) + (int64_t(sr.right) - sr.left);
    const int64_t db = int64_t(y) + (int64_t(sr.bottom) - sr.top);
    const int64_t cl = std::max<int64_t>(x, clip.left), ct = std::max<int64_t>(y, clip.top);
    const int64_t cr = std::min<int64_t>(dr, clip.right), cb = std::min<int64_t>(db, clip.bottom);
    // Past this test, what the clip cuts from the destination is cut from the same side of the
    // source. At x = -3 with a source of 0 to 10 and a clip starting at 0, three columns go: the
    // source becomes 3 to 10 and x becomes 0.
    if (cr <= cl || cb <= ct) return GFX_OK;
    sr.left = int32_t(sr.left + (cl - x));
    sr.top = int32_t(sr.top + (ct - y));
    sr.right = int32_t(sr.right - (dr - cr));
    sr.bottom = int32_t(sr.bottom - (db - cb));
    x = int32_t(cl);
    y = int32_t(ct);
  }
  if (!pixels_ || !src->pixels_) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (flags_ & SURFACE_NATIVE_ORIENTATION) return GFX_E_NATIVE_ORIENTATION;
  if (src->flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  const DeviceState* s = state();
  if (!s || !s->open || stamp_ != s->currentOrientation || src->stamp_ != s->currentOrientation) {
    return GFX_E_WRONG_MODE;
  }
  if (!s->Is565()) return GFX_E_WRONG_MODE;
  const int64_t w64 = int64_t(sr.right) - sr.left, h64 = int64_t(sr.bottom) - sr.top;
  const int64_t right = int64_t(x) + w64, bottom = int64_t(y) + h64;
  // A plain colour reads no source pixels, so only the size of the source rectangle counts and
  // FillRect does the work. Alpha moves from word 1, where blits keep it, to word 0, where
  // FillRect looks.
  if ((flags & BLIT_SOLID_COLOUR) && !(flags & ~uint32_t(BLIT_SOLID_COLOUR | BLIT_ALPHA))) {
    if (!params) return GFX_E_INVALIDARG;
    if (w64 <= 0 || h64 <= 0 || right > INT32_MAX || bottom > INT32_MAX) return GFX_E_CLIPPED;
    const RECT d{x, y, int32_t(right), int32_t(bottom)};
    BlitParams fill;
    fill.word[0] = params->word[1];
    return FillRect(&d, params->word[0], (flags & BLIT_ALPHA) ? DRAW_ALPHA : 0, &fill);
  }
  if (w64 <= 0 || h64 <= 0) return GFX_E_CLIPPED;
  // The clip may be empty, so both rectangles are tested here; the walks below check no bounds.
  if (x < 0 || y < 0 || right > width_ || bottom > height_ ||
      !RectInside(sr, src->width_, src->height_)) {
    return GFX_E_CLIPPED;
  }
  const int32_t w = int32_t(w64), h = int32_t(h64);
  // Flags above the lowest three go to BlitEffect, with the rectangles already clipped and tested.
  if (flags & ~0x7u) return BlitEffect(*this, x, y, *src, sr, flags, params);
  if ((flags & BLIT_SOLID_COLOUR) && !params) return GFX_E_INVALIDARG;
  uint32_t alpha;
  bool draw;
  if (HRESULT hr = TakeAlpha(flags & BLIT_ALPHA, params, 1, alpha, draw); hr != GFX_OK || !draw) {
    return hr;
  }
  const bool fastKind = (flags_ & SURFACE_SYSTEM_MEMORY) || kind_ == SURFACE_KIND_DISPLAY;
  // The buffers can be copied as one block only if both surfaces have the same size and steps and
  // are covered entirely; otherwise equal offsets would hold different pixels. The smaller buffer
  // size limits the copy.
  if (flags == 0 && fastKind && !FrameBufferHasPadding() && x == 0 && y == 0 && sr.left == 0 &&
      sr.top == 0 && width_ == w && height_ == h && src->width_ == w && src->height_ == h &&
      layout_.xStep == src->layout_.xStep && layout_.yStep == src->layout_.yStep) {
    std::memcpy(pixels_, src->pixels_, std::min(bufferSize_, src->bufferSize_));
    return GFX_OK;
  }
  // The destination alone decides the axes and the source follows, so that run and line counts
  // agree on both sides.
  const bool exchange = ExchangeAxes(*this);
  Walk d = WalkOf(*this, x, y, w, h, exchange);
  Walk k = WalkOf(*src, sr.left, sr.top, w, h, exchange);
  // Both runs walk forward from their lowest address when both go backwards; a source laid
  // out the other way keeps its signed step so pixels still meet their logical partners.
  if (d.inner < 0 && k.inner < 0) {
    ToLowestAddress(d);
    ToLowestAddress(k);
  }
  if (flags == 0) {
    CopyPixels16(d.p, d.inner, d.outer, k.p, k.inner, k.outer, d.run, d.lines);
    return GFX_OK;
  }
  // Keyed pixels are compared in the surface's own 565 form, so the source's key is converted
  // once.
  const uint16_t key = ColourTo565(src->colourKey_);
  const uint16_t solid = params ? ColourTo565(params->word[0]) : 0;
  // The source and write modes are picked once here, outside the pixel loop.
  WithSourceMode(flags & BLIT_COLOUR_KEY, flags & BLIT_SOLID_COLOUR, key, solid, [&](auto source) {
    WithWriteMode(alpha, [&](auto write) {
      CopyOp(d.p, d.inner, d.outer, k.p, k.inner, k.outer, d.run, d.lines, source, write);
    });
  });
  return GFX_OK;
}

}  // namespace nivalo
