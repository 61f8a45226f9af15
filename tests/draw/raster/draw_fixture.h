// A canvas over a small pixel buffer, pixel pictures and golden PNG comparison for the
// rasteriser tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/canvas.h"

namespace nivalo {

struct TestCanvas {
  TestCanvas(int width, int height, uint16_t background = 0x0000);
  uint16_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  void Fill(uint16_t value) { pixels.assign(pixels.size(), value); }
  // One text row per pixel row: '.' for the background value, '#' for `ink`, '+' otherwise.
  std::vector<std::string> Picture(uint16_t ink) const;
  // Pixels that differ from the background.
  int CountChanged() const;

  int width, height;
  uint16_t background;
  std::vector<uint16_t> pixels;
  PixelView view{};
  Canvas canvas;
};

// The canvas pixels against tests/golden/<name>.png (support/golden.h).
::testing::AssertionResult MatchesGolden(const std::string& name, const TestCanvas& canvas);

// A picture as a C++ literal for failure messages.
std::string PointsLiteral(const std::vector<POINT>& points);

}  // namespace nivalo
