/*
 * Copies a rectangle of 565 pixels while recolouring it, mixing the result with the source pixel
 * by a strength and then writing it to the destination by an alpha mode. Each effect is a small
 * function object that maps one pixel to another. BlitEffect checks the parameters, then nested
 * helpers turn flags into types once, so that EffectLoop is instantiated for each combination and
 * tests only the colour key per pixel. ApplyEffect runs the same effects on a single pixel,
 * without strength or alpha.
 */
#include "display/blit_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/pixel_ops.h"
#include "display/surface.h"

namespace nivalo {

namespace {

struct EffectColour {
  int32_t r, g, b;
  explicit EffectColour(COLORREF c)
      : r(int32_t(c & 0xFF)), g(int32_t((c >> 8) & 0xFF)), b(int32_t((c >> 16) & 0xFF)) {}
};

// The shift divides by 256, not 255, so 255 times 255 gives 254.
struct Multiply {
  EffectColour c;
  uint16_t operator()(uint16_t p) const {
    int32_t r, g, b;
    Channels565(p, r, g, b);
    return Pack565((r * c.r) >> 8, (g * c.g) >> 8, (b * c.b) >> 8);
  }
};

// Multiplies the distances from 255, so a channel never ends darker than the pixel's or the
// colour's: 100 with 200 gives 255 - ((155 * 55) >> 8) = 222.
struct Screen {
  EffectColour c;
  static int32_t One(int32_t v, int32_t k) { return 255 - (((255 - v) * (255 - k)) >> 8); }
  uint16_t operator()(uint16_t p) const {
    int32_t r, g, b;
    Channels565(p, r, g, b);
    return Pack565(One(r, c.r), One(g, c.g), One(b, c.b));
  }
};

// The pixel's own channel picks the branch: dark values are multiplied, light ones screened, both
// at double scale so that the halves nearly meet. With a colour channel of 200, 127 gives 198 and
// 128 gives 201.
struct Overlay {
  EffectColour c;
  static int32_t One(int32_t v, int32_t k) {
    return v < 128 ? (k * v) >> 7 : 255 - (((255 - k) * (255 - v)) >> 7);
  }
  uint16_t operator()(uint16_t p) const {
    int32_t r, g, b;
    Channels565(p, r, g, b);
    return Pack565(One(r, c.r), One(g, c.g), One(b, c.b));
  }
};

// Maps the pixel's luminance onto a ramp from black through the colour to white, with the colour
// standing at its own luminance d. k1 and k2 are reciprocals of the two ramp lengths scaled by
// 65536, which spares a division per pixel. For the grey 128, d is 127 and k1 is 516, so luminance
// 64 gives (128 * 516 * 64) >> 16 = 64.
struct Tint {
  EffectColour c;
  int32_t d, k1, k2;
  explicit Tint(COLORREF colour) : c(colour) {
    const int32_t sum = c.r * 76 + c.g * 150 + c.b * 29;
    // A sum up to 255 would shift down to 0 and make the division for k1 fail, hence the 1.
    d = sum > 255 ? sum >> 8 : 1;  // at most 254, so 255 - d never reaches 0
    k1 = 65536 / d;
    k2 = 65536 / (255 - d);
  }
  int32_t One(int32_t y, int32_t k) const {
    return y < d ? (k * (k1 * y)) >> 16 : k + (((255 - k) * ((y - d) * k2)) >> 16);
  }
  uint16_t operator()(uint16_t p) const {
    int32_t r, g, b;
    Channels565(p, r, g, b);
    const int32_t y = (r * 76 + g * 150 + b * 29) >> 8;
    return Pack565(One(y, c.r), One(y, c.g), One(y, c.b));
  }
};

// Splits a pixel into luminance, red minus luminance and blue minus luminance, and rotates the two
// differences by the angle, with sine and cosine scaled by 256. The weights of each difference add
// up to 0, so a grey has no differences to rotate and stays grey.
struct HueRotate {
  int32_t sn = 0, cs = 0;
  explicit HueRotate(int32_t angle) {
    // Outside -180..180 both stay 0, which leaves only the luminance: a grey image.
    if (angle >= -180 && angle <= 180) {
      const double rad = angle * std::numbers::pi / 180.0;
      sn = static_cast<int32_t>(std::trunc(std::sin(rad) * 256));
      cs = static_cast<int32_t>(std::trunc(std::cos(rad) * 256));
    }
  }
  uint16_t operator()(uint16_t p) const {
    int32_t r, g, b;
    Channels565(p, r, g, b);
    const int32_t y = (r * 76 + g * 150 + b * 29) >> 8;
    const int32_t i = (r * 179 - b * 28 - g * 151) >> 8;
    const int32_t q = (b * 228 - r * 77 - g * 151) >> 8;
    const int32_t i2 = (cs * i + sn * q) >> 8;
    const int32_t q2 = (cs * q - sn * i) >> 8;
    auto clamp = [](int32_t v) { return std::clamp(v, 0, 255); };
    // Rotation can leave 0..255: pure red at 180 degrees has y = 75 and i2 = -178, so its red
    // becomes -103 and is clamped to 0.
    return Pack565(clamp(y + i2), clamp(y + ((-49 * q2 - 131 * i2) >> 8)), clamp(y + q2));
  }
};

// Strength: blends the effect result towards the source pixel.
struct StrengthFull {
  uint16_t operator()(uint16_t, uint16_t result) const { return result; }
};
struct StrengthHalf {
  uint16_t operator()(uint16_t s, uint16_t result) const { return Half565(s, result); }
};
struct StrengthBlend {
  int32_t w;
  uint16_t operator()(uint16_t s, uint16_t result) const { return Blend565(s, result, w); }
};

// Expects a given strength of at most 255, which BlitEffect checks. Other strengths than 128 and
// 255 shrink to a weight of 0 to 31, so 0 to 7 all become 0.
template <class F>
void WithStrength(bool given, uint32_t strength, F&& f) {
  if (!given || strength == 255) {
    f(StrengthFull{});
  } else if (strength == 128) {
    f(StrengthHalf{});
  } else {
    f(StrengthBlend{int32_t(strength >> 3)});
  }
}

// When several effect flags are set, the first in this order wins. With none set, f is not called.
template <class F>
bool WithEffect(uint32_t flags, const BlitParams& params, F&& f) {
  if (flags & BLIT_HUE_ROTATE) {
    f(HueRotate(static_cast<int32_t>(params.word[2])));
  } else if (flags & BLIT_TINT) {
    f(Tint(params.word[3]));
  } else if (flags & BLIT_MULTIPLY) {
    f(Multiply{EffectColour(params.word[3])});
  } else if (flags & BLIT_SCREEN) {
    f(Screen{EffectColour(params.word[3])});
  } else if (flags & BLIT_OVERLAY) {
    f(Overlay{EffectColour(params.word[3])});
  } else {
    return false;
  }
  return true;
}

// Does no clipping: the rectangle has to lie inside src and fit into dst at (x, y).
template <class Effect, class Strength, class Write>
void EffectLoop(Surface& dst, int32_t x, int32_t y, const Surface& src, const RECT& sr, bool keyed,
                uint16_t key, Effect effect, Strength strength, Write write) {
  const int32_t w = sr.right - sr.left, h = sr.bottom - sr.top;
  const int32_t dx = dst.layout().xStep, sx = src.layout().xStep;
  for (int32_t j = 0; j < h; ++j) {
    uint16_t* d = dst.PixelAddress(x, y + j);
    const uint16_t* s = src.PixelAddress(sr.left, sr.top + j);
    for (int32_t i = 0; i < w; ++i, d += dx, s += sx) {
      const uint16_t v = *s;
      // The key is compared with the raw source pixel, before the effect can change it.
      if (keyed && v == key) continue;
      *d = write(*d, strength(v, effect(v)));
    }
  }
}

}  // namespace

uint16_t ApplyEffect(uint32_t effect, uint16_t p, const BlitParams& params) {
  uint16_t out = p;
  WithEffect(effect, params, [&](auto e) { out = e(p); });
  return out;
}

HRESULT BlitEffect(Surface& dst, int32_t x, int32_t y, const Surface& src, const RECT& sr,
                   uint32_t flags, const BlitParams* params) {
  if (!params) return GFX_E_INVALIDARG;
  const uint32_t effects = BLIT_HUE_ROTATE | BLIT_TINT | BLIT_MULTIPLY | BLIT_SCREEN | BLIT_OVERLAY;
  if (!(flags & effects)) return GFX_E_INVALIDARG;
  const bool strengthGiven = flags & BLIT_EFFECT_STRENGTH;
  if (strengthGiven && params->word[4] > 255) return GFX_E_INVALIDARG;
  uint32_t alpha;
  bool draw;
  // GFX_OK with draw false ends the blit as a success, with nothing drawn.
  if (HRESULT hr = TakeAlpha(flags & BLIT_ALPHA, params, 1, alpha, draw); hr != GFX_OK || !draw) {
    return hr;
  }
  const bool keyed = flags & BLIT_COLOUR_KEY;
  const uint16_t key = ColourTo565(src.colourKey());
  WithEffect(flags, *params, [&](auto effect) {
    WithStrength(strengthGiven, params->word[4], [&](auto strength) {
      WithWriteMode(alpha, [&](auto write) {
        EffectLoop(dst, x, y, src, sr, keyed, key, effect, strength, write);
      });
    });
  });
  return GFX_OK;
}

}  // namespace nivalo
