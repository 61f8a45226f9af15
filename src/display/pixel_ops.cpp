/*
 * Row-by-row block copy whose separate source and destination steps can also rotate or mirror.
 */
#include "display/pixel_ops.h"

namespace nivalo {

void CopyPixels16(uint16_t* dst, int32_t dstX, int32_t dstY, const uint16_t* src, int32_t srcX,
                  int32_t srcY, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* d = dst + int64_t(y) * dstY;
    const uint16_t* s = src + int64_t(y) * srcY;
    // With both steps 1 a row is contiguous: 10 pixels become one 20-byte memcpy.
    if (dstX == 1 && srcX == 1) {
      std::memcpy(d, s, size_t(w) * 2);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, d += dstX, s += srcX) *d = *s;
  }
}

}  // namespace nivalo
