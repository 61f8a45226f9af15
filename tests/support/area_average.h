// The plain way to show a picture on a screen of another size: the geometry of
// platform::PictureFit, and each screen pixel the average of the picture's area it covers,
// worked out in floating point per RGB565 channel and rounded to nearest, halves up. What the
// fast scaling is checked against, in the tests and in the benchmark.
#pragma once
#include <cstdint>
#include <vector>

namespace nivalo {

namespace testing_support {

// The screen's pixels, row by row, black beside the picture.
std::vector<uint16_t> AreaAverageFit(const uint16_t* picture, int32_t pictureWidth,
                                     int32_t pictureHeight, int32_t screenWidth,
                                     int32_t screenHeight);

// The largest difference of any channel between two pictures of the same size (65 when the
// sizes differ).
int LargestChannelDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b);

}  // namespace testing_support

}  // namespace nivalo
