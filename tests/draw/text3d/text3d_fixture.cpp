/*
 * Copies pixel views into plain RGB565 vectors and checks them against a golden image or against a
 * second render of the same text. The cell check works on two such row-by-row vectors in two
 * passes: the first finds the highlight's box, the second tests each pixel against the finished
 * box.
 */
#include "text3d_fixture.h"

#include <cstring>
#include <filesystem>

#include "support/golden.h"

namespace nivalo {

std::vector<uint16_t> ReadView(const PixelView& v) {
  std::vector<uint16_t> out;
  out.reserve(size_t(v.width) * v.height);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      uint16_t p;
      // Offsets come from both steps in 64 bits, so rows may be padded or run backwards; memcpy
      // needs no aligned address.
      std::memcpy(&p, v.bits + int64_t(y) * v.yStep + int64_t(x) * v.xStep, 2);
      out.push_back(p);
    }
  return out;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const PixelView& view) {
  return testing_support::MatchesGolden(name, view.width, view.height, ReadView(view));
}

::testing::AssertionResult OnlyTheCellDiffers(const std::vector<uint16_t>& plain,
                                              const std::vector<uint16_t>& lit, int width,
                                              uint16_t plainBack, uint16_t highlightBack,
                                              HighlightCell* cell) {
  // A zero width has to be refused before the division below.
  if (plain.size() != lit.size() || width <= 0) return ::testing::AssertionFailure() << "sizes differ";
  HighlightCell c;
  const int height = int(lit.size()) / width;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (lit[size_t(y) * width + x] != highlightBack) continue;
      // Rows rise, so the first match fixes the top and the latest the bottom; left and right need
      // comparing. Matches at (5, 2) and (3, 4) give left 3, top 2, right 5, bottom 4.
      if (c.left < 0 || x < c.left) c.left = x;
      if (x > c.right) c.right = x;
      if (c.top < 0) c.top = y;
      c.bottom = y;
    }
  if (c.left < 0) return ::testing::AssertionFailure() << "no pixel holds the highlight background";
  *cell = c;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t p = plain[size_t(y) * width + x], l = lit[size_t(y) * width + x];
      const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
      if (!inside && p != l)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") outside the cell changed";
      if (inside && p != plainBack && l == highlightBack)
        return ::testing::AssertionFailure() << "(" << x << ", " << y
                                             << ") inside the cell: the glyph's ink is missing";
    }
  return ::testing::AssertionSuccess();
}

std::string DejaVuSansPath() {
  const std::string inProgram = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
  if (std::filesystem::exists(inProgram)) return inProgram;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace nivalo
