#include "display/pixel_ops.h"

namespace nivalo {

void FillPixels16(uint16_t* p, uint32_t count, uint16_t value) {
  if (count == 0) return;
  if (reinterpret_cast<uintptr_t>(p) & 2) {
    *p++ = value;
    --count;
  }
  const uint32_t pair = uint32_t(value) | (uint32_t(value) << 16);
  uint32_t words = count / 2;
  // Unrolled by the largest group that divides the word count; memcpy keeps the 32-bit
  // stores free of aliasing trouble.
  const uint32_t group = words % 16 == 0 ? 16 : words % 8 == 0 ? 8 : words % 4 == 0 ? 4 : 1;
  for (; words >= group; words -= group) {
    for (uint32_t k = 0; k < group; ++k) std::memcpy(p + 2 * k, &pair, 4);
    p += 2 * group;
  }
  if (count & 1) *p = value;
}

void CopyPixels16(uint16_t* dst, int32_t dstX, int32_t dstY, const uint16_t* src, int32_t srcX,
                  int32_t srcY, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* d = dst + int64_t(y) * dstY;
    const uint16_t* s = src + int64_t(y) * srcY;
    if (dstX == 1 && srcX == 1) {
      std::memcpy(d, s, size_t(w) * 2);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, d += dstX, s += srcX) *d = *s;
  }
}

}  // namespace nivalo
