/*
 * Puts a canvas over a vector of 16-bit pixels and turns what was drawn into text rows, a count or
 * a golden comparison.
 */
#include <gtest/gtest.h>

#include "draw_fixture.h"

#include "support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace nivalo {

TestCanvas::TestCanvas(int w, int h, uint16_t bg)
    : width(w), height(h), background(bg), pixels(size_t(w) * h, bg) {
  view.width = w;
  view.height = h;
  // Steps are in bytes: with w = 16 the next pixel is 2 bytes on and the next row 32.
  view.xStep = 2;
  view.yStep = 2 * w;
  // The view borrows the vector's storage, so a reallocation of pixels would leave it dangling;
  // Fill keeps the size.
  view.bits = reinterpret_cast<uint8_t*>(pixels.data());
  view.format = PIXEL_FORMAT_565;
  canvas.Attach(view);
}

std::vector<std::string> TestCanvas::Picture(uint16_t ink) const {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      uint16_t p = At(x, y);
      row += p == background ? '.' : p == ink ? '#' : '+';
    }
    rows.push_back(row);
  }
  return rows;
}

int TestCanvas::CountChanged() const {
  int n = 0;
  for (uint16_t p : pixels) n += p != background;
  return n;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const TestCanvas& c) {
  return testing_support::MatchesGolden(name, c.width, c.height, c.pixels);
}

std::string PointsLiteral(const std::vector<POINT>& points) {
  std::ostringstream s;
  s << "{";
  for (size_t i = 0; i < points.size(); ++i) s << (i ? ", " : "") << "{" << points[i].x << ", " << points[i].y << "}";
  s << "}";
  return s.str();
}

}  // namespace nivalo
