// The per-pixel work behind the drawing calls: 565 blends, fills, runs, lines and copies.
// Every loop is a template over its write mode (and source mode), so no flag is tested per
// pixel. Addresses are 16-bit pixel pointers; steps are in pixels and may be negative.
#pragma once
#include <cstdint>
#include <cstring>

#include "display/graphics.h"

namespace nivalo {

// --- Blends of 565 values.

// General blend of s over d with weight w (0..31, alpha >> 3).
inline uint16_t Blend565(uint16_t d, uint16_t s, int32_t w) {
  const int32_t drb = d & 0xF81F, srb = s & 0xF81F;
  const int32_t dg = d & 0x07E0, sg = s & 0x07E0;
  const int32_t rb = drb + (((srb - drb) * w) >> 5);
  const int32_t g = dg + (((sg - dg) * w) >> 5);
  return static_cast<uint16_t>((rb & 0xF81F) | (g & 0x07E0));
}

// The 50 % blend.
inline uint16_t Half565(uint16_t d, uint16_t s) {
  return static_cast<uint16_t>(((d >> 1) & 0x7BEF) + ((s >> 1) & 0x7BEF));
}

// 8-bit channels of a 565 pixel and back.
inline void Channels565(uint16_t p, int32_t& r, int32_t& g, int32_t& b) {
  r = (p >> 8) & 0xF8;
  g = (p >> 3) & 0xFC;
  b = (p & 0x1F) * 8;
}
inline uint16_t Pack565(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

// --- Write modes.
struct WriteOpaque {
  uint16_t operator()(uint16_t, uint16_t s) const { return s; }
};
struct WriteHalf {
  uint16_t operator()(uint16_t d, uint16_t s) const { return Half565(d, s); }
};
struct WriteBlend {
  int32_t w;
  uint16_t operator()(uint16_t d, uint16_t s) const { return Blend565(d, s, w); }
};

// The alpha rule shared by every operation with an alpha.
enum class AlphaCase { Invalid, Nothing, Opaque, Half, Blend };
inline AlphaCase ClassifyAlpha(uint32_t alpha) {
  if (alpha > 255) return AlphaCase::Invalid;
  if (alpha == 0) return AlphaCase::Nothing;
  if (alpha == 255) return AlphaCase::Opaque;
  if (alpha == 128) return AlphaCase::Half;
  return AlphaCase::Blend;
}

// The alpha of word `word` of an argument block, when `requested`, under the alpha rule: a
// missing block or a value above 255 is GFX_E_INVALIDARG; `draw` is false for 0 (nothing is
// drawn and the call succeeds). Without a request the alpha is 255.
inline HRESULT TakeAlpha(bool requested, const BlitParams* args, int word, uint32_t& alpha,
                         bool& draw) {
  alpha = 255;
  draw = true;
  if (!requested) return GFX_OK;
  if (!args || args->word[word] > 255) return GFX_E_INVALIDARG;
  alpha = args->word[word];
  draw = alpha != 0;
  return GFX_OK;
}

// Calls f with the write mode of an alpha already checked to be 1..255.
template <class F>
void WithWriteMode(uint32_t alpha, F&& f) {
  switch (ClassifyAlpha(alpha)) {
    case AlphaCase::Half: f(WriteHalf{}); break;
    case AlphaCase::Blend: f(WriteBlend{static_cast<int32_t>(alpha >> 3)}); break;
    default: f(WriteOpaque{}); break;
  }
}

// --- Fills and copies.

// Fills `count` contiguous pixels, 16 bytes a store where it can (inline: polygon spans are
// short and many).
inline void FillPixels16(uint16_t* p, uint32_t count, uint16_t value) {
  // Unaligned 16-byte stores, then 8, 4 and 2 bytes: short runs (polygon spans) pay no
  // alignment loop. memcpy of a fixed size compiles to single stores without aliasing trouble.
  const uint64_t four = uint64_t(value) * 0x0001000100010001ull;
  const uint64_t eight[2] = {four, four};
  for (; count >= 32; count -= 32, p += 32) {
    std::memcpy(p, eight, 16);
    std::memcpy(p + 8, eight, 16);
    std::memcpy(p + 16, eight, 16);
    std::memcpy(p + 24, eight, 16);
  }
  if (count & 16) {
    std::memcpy(p, eight, 16);
    std::memcpy(p + 8, eight, 16);
    p += 16;
  }
  if (count & 8) {
    std::memcpy(p, eight, 16);
    p += 8;
  }
  if (count & 4) {
    std::memcpy(p, &four, 8);
    p += 4;
  }
  if (count & 2) {
    std::memcpy(p, &four, 4);
    p += 2;
  }
  if (count & 1) *p = value;
}


// Copies a w x h block between two layouts, in logical order.
void CopyPixels16(uint16_t* dst, int32_t dstX, int32_t dstY, const uint16_t* src, int32_t srcX,
                  int32_t srcY, int32_t w, int32_t h);

// Rectangle fill: `lines` runs of `run` pixels, inner step 1 after the layout exchange.
template <class Write>
void FillRectOp(uint16_t* p, int32_t inner, int32_t outer, int32_t run, int32_t lines,
                uint16_t colour, Write write) {
  for (int32_t j = 0; j < lines; ++j, p += outer) {
    uint16_t* q = p;
    for (int32_t i = 0; i < run; ++i, q += inner) *q = write(*q, colour);
  }
}

// Run of `count` pixels from p by `step`.
template <class Write>
void RunOp(uint16_t* p, int32_t step, int32_t count, uint16_t colour, Write write) {
  for (int32_t i = 0; i < count; ++i, p += step) *p = write(*p, colour);
}

// Bresenham line from p over dx, dy (absolute) with signed memory moves.
template <class Write>
void LineOp(uint16_t* p, int32_t xMove, int32_t yMove, int32_t dx, int32_t dy, uint16_t colour,
            Write write) {
  if (dx < dy) {
    int32_t err = 2 * dx - dy;
    for (int32_t i = 0;; ++i) {
      *p = write(*p, colour);
      if (i == dy) break;
      if (err >= 0) {
        p += xMove;
        err -= 2 * dy;
      }
      p += yMove;
      err += 2 * dx;
    }
  } else {
    int32_t err = 2 * dy - dx;
    for (int32_t i = 0;; ++i) {
      *p = write(*p, colour);
      if (i == dx) break;
      if (err >= 0) {
        p += yMove;
        err -= 2 * dx;
      }
      p += xMove;
      err += 2 * dy;
    }
  }
}

// Weights of the antialiased line by write mode.
struct AaOpaque {
  int32_t First() const { return 31; }
  int32_t Near(int32_t f) const { return (255 - f) >> 3; }
  int32_t Far(int32_t f) const { return (255 - (f ^ 254)) >> 3; }
};
struct AaHalf {
  int32_t First() const { return 16; }
  int32_t Near(int32_t f) const { return (255 - f) >> 4; }
  int32_t Far(int32_t f) const { return (255 - (f ^ 254)) >> 4; }
};
struct AaBlend {
  int32_t alpha;
  int32_t First() const { return alpha >> 3; }
  int32_t Near(int32_t f) const { return ((255 - f) * alpha) >> 11; }
  int32_t Far(int32_t f) const { return ((255 - (f ^ 254)) * alpha) >> 11; }
};

// Antialiased line: the minor-axis neighbour shares the coverage the accumulator leaves.
template <class Weights>
void AaLineOp(uint16_t* p, uint16_t* end, int32_t xMove, int32_t yMove, int32_t dx, int32_t dy,
              uint16_t colour, Weights weights) {
  const int32_t w0 = weights.First();
  *p = Blend565(*p, colour, w0);
  if (dx == 0 && dy == 0) return;
  if (dx == 0 || dy == 0 || dx == dy) {
    const int32_t move = (dx ? xMove : 0) + (dy ? yMove : 0);
    const int32_t n = dx > dy ? dx : dy;
    for (int32_t i = 0; i < n; ++i) {
      p += move;
      *p = Blend565(*p, colour, w0);
    }
    return;
  }
  const bool xMajor = dy <= dx;
  const int32_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int32_t majorMove = xMajor ? xMove : yMove, minorMove = xMajor ? yMove : xMove;
  const uint32_t slope = (uint32_t(minor) << 16) / uint32_t(major);
  uint32_t acc = 0;
  for (int32_t i = 0; i < major - 1; ++i) {
    acc += slope;
    if (acc >= 0x10000) {
      p += minorMove;
      acc &= 0xFFFF;
    }
    p += majorMove;
    const int32_t f = static_cast<int32_t>(acc >> 8);
    p[0] = Blend565(p[0], colour, weights.Near(f));
    p[minorMove] = Blend565(p[minorMove], colour, weights.Far(f));
  }
  *end = Blend565(*end, colour, w0);
}

// --- Key/solid/alpha copy. Source modes.
struct SourceCopy {
  bool Skip(uint16_t) const { return false; }
  uint16_t Value(uint16_t s) const { return s; }
};
struct SourceKey {
  uint16_t key;
  bool Skip(uint16_t s) const { return s == key; }
  uint16_t Value(uint16_t s) const { return s; }
};
struct SourceSolid {
  uint16_t colour;
  bool Skip(uint16_t) const { return false; }
  uint16_t Value(uint16_t) const { return colour; }
};
struct SourceKeySolid {
  uint16_t key, colour;
  bool Skip(uint16_t s) const { return s == key; }
  uint16_t Value(uint16_t) const { return colour; }
};

template <class Source, class Write>
void CopyOp(uint16_t* d, int32_t dIn, int32_t dOut, const uint16_t* s, int32_t sIn, int32_t sOut,
            int32_t run, int32_t lines, Source source, Write write) {
  for (int32_t j = 0; j < lines; ++j, d += dOut, s += sOut) {
    uint16_t* dq = d;
    const uint16_t* sq = s;
    for (int32_t i = 0; i < run; ++i, dq += dIn, sq += sIn) {
      const uint16_t v = *sq;
      if (source.Skip(v)) continue;
      *dq = write(*dq, source.Value(v));
    }
  }
}

// Calls f with the source mode of the copy flags (colour key, solid colour).
template <class F>
void WithSourceMode(bool keyed, bool solid, uint16_t key, uint16_t colour, F&& f) {
  if (keyed && solid) {
    f(SourceKeySolid{key, colour});
  } else if (keyed) {
    f(SourceKey{key});
  } else if (solid) {
    f(SourceSolid{colour});
  } else {
    f(SourceCopy{});
  }
}

}  // namespace nivalo
