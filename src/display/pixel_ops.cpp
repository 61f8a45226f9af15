#include "display/pixel_ops.h"

namespace nivalo {

void FillPixels16(uint16_t* p, uint32_t count, uint16_t value) {
  // Unaligned 16-byte stores, then 8, 4 and 2 bytes: short runs (polygon spans) pay no
  // alignment loop. memcpy of a fixed size compiles to single stores without aliasing trouble.
  const uint64_t four = uint64_t(value) * 0x0001000100010001ull;
  const uint64_t eight[2] = {four, four};
  for (; count >= 16; count -= 16, p += 16) {
    std::memcpy(p, eight, 16);
    std::memcpy(p + 8, eight, 16);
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
