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

// A highlighted text against the same text drawn plainly: the highlight's cell is the bounding
// box of the pixels holding the highlight background. Outside it the two renders must agree;
// inside it, every pixel where the plain render shows glyph ink (anything but `plainBack`) holds
// the glyph, not the background. (Faint coverage that vanishes on one background may show on the
// other, so the converse is not required.)
struct HighlightCell {
  int left = -1, top = -1, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
::testing::AssertionResult OnlyTheCellDiffers(const std::vector<uint16_t>& plain,
                                              const std::vector<uint16_t>& lit, int width,
                                              uint16_t plainBack, uint16_t highlightBack,
                                              HighlightCell* cell);

// The font file every text test uses.
std::string DejaVuSansPath();

}  // namespace nivalo
