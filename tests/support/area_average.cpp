/*
 * Walks the fitted rectangle pixel by pixel, maps each one back to a rectangle of fractional
 * picture coordinates, and weighs every picture pixel by the area it shares with that rectangle.
 * The weighted channel sums divided by the summed area give the result. The comparison function
 * then measures how far two such screens differ, channel by channel.
 */
#include "support/area_average.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/picture_fit.h"

namespace nivalo {

namespace testing_support {

std::vector<uint16_t> AreaAverageFit(const uint16_t* picture, int32_t pictureWidth,
                                     int32_t pictureHeight, int32_t screenWidth,
                                     int32_t screenHeight) {
  const platform::PictureFit fit(screenWidth, screenHeight, pictureWidth, pictureHeight);
  std::vector<uint16_t> screen(size_t(screenWidth) * size_t(screenHeight), 0);
  const double sx = double(pictureWidth) / fit.width(), sy = double(pictureHeight) / fit.height();
  for (int32_t y = 0; y < fit.height(); ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int32_t x = 0; x < fit.width(); ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double sum[3] = {0, 0, 0}, area = 0;
      // Truncation starts at the first row touched; the pictureHeight test stops a y1 rounded past
      // the bottom edge from reading beyond the picture.
      for (int32_t py = int32_t(y0); py < pictureHeight && py < y1; ++py) {
        const double dy = std::min(y1, py + 1.0) - std::max(y0, double(py));
        for (int32_t px = int32_t(x0); px < pictureWidth && px < x1; ++px) {
          // With 3 columns shown on 2, sx is 1.5: screen column 0 takes column 0 at width 1 and
          // column 1 at 0.5.
          const double a = dy * (std::min(x1, px + 1.0) - std::max(x0, double(px)));
          const uint16_t p = picture[size_t(py) * size_t(pictureWidth) + size_t(px)];
          sum[0] += a * (p >> 11);
          sum[1] += a * ((p >> 5) & 63);
          sum[2] += a * (p & 31);
          area += a;
        }
      }
      int c[3];
      // Sums of thirds and the like come out a hair off; a hair below a half is the half.
      for (int i = 0; i < 3; ++i) c[i] = int(std::floor(sum[i] / area + 0.5 + 1e-9));
      screen[size_t(fit.top() + y) * size_t(screenWidth) + size_t(fit.left() + x)] =
          uint16_t(c[0] << 11 | c[1] << 5 | c[2]);
    }
  }
  return screen;
}

int LargestChannelDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  // 65 is above 63, the largest difference a channel can have.
  if (a.size() != b.size()) return 65;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {11, 5, 0}) {
      const int mask = shift == 5 ? 63 : 31;
      largest = std::max(largest, std::abs((a[i] >> shift & mask) - (b[i] >> shift & mask)));
    }
  return largest;
}

}  // namespace testing_support

}  // namespace nivalo
