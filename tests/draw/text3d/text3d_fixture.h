// Pixel memory for the depth canvas, the blits and the fonts, and golden PNG comparison.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/pixel_view.h"

namespace nivalo {

// A w × h RGB565 pixel buffer described as a view without a surface.
struct PixelMemory {
  PixelMemory(int32_t w, int32_t h, uint16_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {
    view.width = w;
    view.height = h;
    view.xStep = 2;
    view.yStep = 2 * w;
    view.bits = reinterpret_cast<uint8_t*>(pixels.data());
    view.format = PIXEL_FORMAT_565;
  }
  uint16_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  int Count(uint16_t value) const {
    int n = 0;
    for (uint16_t p : pixels) n += p == value;
    return n;
  }
  int32_t width, height;
  std::vector<uint16_t> pixels;
  PixelView view{};
};

// The pixels of a view (any steps) as RGB565 values, row by row.
std::vector<uint16_t> ReadView(const PixelView& view);

// The view's pixels against tests/golden/<name>.png (support/golden.h).
::testing::AssertionResult MatchesGolden(const std::string& name, const PixelView& view);

// The font file every text test uses.
std::string DejaVuSansPath();

}  // namespace nivalo
