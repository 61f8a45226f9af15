// A picture of a listed size on a screen of another size: as large as its proportions allow,
// centred, black around it, and the screen's positions mapped back onto it.
#include "platform/picture_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(PictureFit, ThePictureFillsTheScreenAsFarAsItsProportionsAllow) {
  const struct {
    int32_t sw, sh, pw, ph;
    int32_t left, top, width, height;
  } cases[] = {
      {1024, 600, 800, 480, 12, 0, 1000, 600},  // wider screen: bars left and right
      {800, 600, 800, 480, 0, 60, 800, 480},    // taller screen: bars above and below
      {480, 640, 240, 320, 0, 0, 480, 640},     // twice the size
      {600, 1024, 480, 800, 0, 12, 600, 1000},
      {320, 200, 480, 640, 85, 0, 150, 200},    // smaller: shrunk
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
    const PictureFit fit(c.sw, c.sh, c.pw, c.ph);
    EXPECT_TRUE(fit.Scaled());
    EXPECT_EQ(fit.left(), c.left);
    EXPECT_EQ(fit.top(), c.top);
    EXPECT_EQ(fit.width(), c.width);
    EXPECT_EQ(fit.height(), c.height);
  }
  EXPECT_FALSE(PictureFit(800, 480, 800, 480).Scaled());
  EXPECT_FALSE(PictureFit().Scaled());
}

TEST(PictureFit, TheScreenShowsThePictureScaledAndBlackAroundIt) {
  // A 2 x 2 picture on a 6 x 4 screen: each picture pixel becomes 2 x 2, a black column left
  // and right; the screen's rows run bottom to top, as a native layout may.
  const uint16_t picture[4] = {1, 2, 3, 4};
  const PictureFit fit(6, 4, 2, 2);
  std::vector<uint16_t> screen(24, 0xFFFF);
  uint8_t* origin = reinterpret_cast<uint8_t*>(screen.data() + 18);
  fit.Present(picture, origin, 2, -12);
  const uint16_t want[4][6] = {{0, 1, 1, 2, 2, 0}, {0, 1, 1, 2, 2, 0}, {0, 3, 3, 4, 4, 0},
                               {0, 3, 3, 4, 4, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(screen[size_t((3 - y) * 6 + x)], want[y][x]) << x << "," << y;
}

TEST(PictureFit, ScreenPositionsBecomePicturePositions) {
  const PictureFit fit(1024, 600, 800, 480);
  using K = InputEvent::Kind;
  std::vector<InputEvent> events = {
      {K::KeyDown, 'A', 500, 500},      // before `first`: left alone
      {K::StylusDown, 0, 12, 0},        // the picture's corner
      {K::StylusUp, 0, 1011, 599},      // the opposite corner
      {K::Wheel, 0, 512, 300, 120},     // the middle
      {K::StylusMove, 0, 5, 10},        // on the black border: outside the picture
      {K::KeyDown, 'B', 500, 500},      // a key has no position
  };
  fit.ToPicture(events, 1);
  const std::vector<InputEvent> want = {
      {K::KeyDown, 'A', 500, 500}, {K::StylusDown, 0, 0, 0},    {K::StylusUp, 0, 799, 479},
      {K::Wheel, 0, 400, 240, 120}, {K::StylusMove, 0, -6, 8}, {K::KeyDown, 'B', 500, 500}};
  EXPECT_EQ(events, want);
}

}  // namespace
}  // namespace platform
