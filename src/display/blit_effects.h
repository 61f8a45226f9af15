// Colour effects of Surface::Blit (multiply, screen, overlay, tint, hue rotation) and the
// shared geometry helpers of the stretch and rotate paths.
#pragma once
#include "display/graphics.h"

namespace nivalo {

class Surface;

// Effect blit of the checked and clipped block (x, y) <- srcRect of src.
HRESULT BlitEffect(Surface& dst, int32_t x, int32_t y, const Surface& src, const RECT& srcRect,
                   uint32_t flags, const BlitParams* params);

// One effect applied to a 565 pixel (exposed for tests of the formulas).
uint16_t ApplyEffect(uint32_t effect, uint16_t p, const BlitParams& params);

}  // namespace nivalo
