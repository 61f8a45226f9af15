// A picture of a listed size on a screen of another size: as large as its proportions allow,
// centred, black around it, and the screen's positions mapped back onto it.
#include "platform/picture_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/area_average.h"
#include "support/seed.h"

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

constexpr uint16_t Rgb(int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); }
// A grey of that level (0 to 31) in each channel.
constexpr uint16_t L(int v) { return Rgb(v, v, v); }

// The screen, row by row, of a picture presented on it.
std::vector<uint16_t> Presented(const std::vector<uint16_t>& picture, int32_t pw, int32_t ph,
                                int32_t sw, int32_t sh) {
  std::vector<uint16_t> screen(size_t(sw) * size_t(sh), 0xFFFF);
  PictureFit(sw, sh, pw, ph).Present(picture.data(), reinterpret_cast<uint8_t*>(screen.data()), 2,
                                     sw * 2);
  return screen;
}

// The same on a screen whose native pixels run down its columns (a turned frame buffer).
std::vector<uint16_t> PresentedDownColumns(const std::vector<uint16_t>& picture, int32_t pw,
                                           int32_t ph, int32_t sw, int32_t sh) {
  std::vector<uint16_t> native(size_t(sw) * size_t(sh), 0xFFFF), screen;
  PictureFit(sw, sh, pw, ph).Present(picture.data(), reinterpret_cast<uint8_t*>(native.data()),
                                     sh * 2, 2);
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x) screen.push_back(native[size_t(x) * size_t(sh) + size_t(y)]);
  return screen;
}

TEST(PictureFit, EachScreenPixelAveragesThePicturesAreaItCovers) {
  const struct {
    const char* name;
    int32_t pw, ph, sw, sh;
    std::vector<uint16_t> picture, screen;
  } cases[] = {
      // Four pixels each, halves rounded up, every channel on its own.
      {"2:1 shrink", 4, 2, 2, 1, {L(0), L(4), L(10), L(20), L(8), L(4), L(30), L(31)}, {L(4), L(23)}},
      {"2:1 shrink, channels apart", 2, 1, 1, 1, {Rgb(31, 0, 0), Rgb(0, 63, 1)}, {Rgb(16, 32, 1)}},
      // Weights 3 and 1, 2 and 2, 1 and 3 in each direction: columns 0, 8, 16, 24 give 2, 12,
      // 22; rows adding 0, 4, 0, 4 add 1, 2, 3.
      {"4:3 shrink",
       4, 4, 3, 3,
       {L(0), L(8), L(16), L(24), L(4), L(12), L(20), L(28),
        L(0), L(8), L(16), L(24), L(4), L(12), L(20), L(28)},
       {L(3), L(13), L(23), L(4), L(14), L(24), L(5), L(15), L(25)}},
      // The middle screen pixel covers half of either neighbour.
      {"1.5x enlargement",
       2, 2, 3, 3,
       {L(0), L(10), L(20), L(31)},
       {L(0), L(5), L(10), L(10), L(15), L(21), L(20), L(26), L(31)}},
      {"same size, black above and below",
       2, 2, 2, 4,
       {L(1), L(2), L(3), L(4)},
       {0, 0, L(1), L(2), L(3), L(4), 0, 0}},
      {"2x enlargement: repeats",
       2, 2, 4, 4,
       {L(1), L(2), L(3), L(4)},
       {L(1), L(1), L(2), L(2), L(1), L(1), L(2), L(2), L(3), L(3), L(4), L(4), L(3), L(3), L(4), L(4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Presented(c.picture, c.pw, c.ph, c.sw, c.sh), c.screen);
    EXPECT_EQ(PresentedDownColumns(c.picture, c.pw, c.ph, c.sw, c.sh), c.screen);
    EXPECT_EQ(nivalo::testing_support::AreaAverageFit(c.picture.data(), c.pw, c.ph, c.sw, c.sh), c.screen);
  }
}

// The fast scaling against the plain area average in floating point, on random pictures and
// sizes and on the sizes the program meets.
TEST(PictureFit, TheScalingMatchesThePlainAreaAverage) {
  const uint32_t seed = nivalo::testing_support::TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  struct Sizes {
    int32_t pw, ph, sw, sh;
  };
  std::vector<Sizes> sizes = {{240, 320, 320, 240}, {800, 480, 1280, 720}, {800, 480, 1024, 600},
                              {480, 640, 320, 200},
                              // weights too large for the quotient table
                              {199, 197, 223, 211}};
  while (sizes.size() < 300) {
    const Sizes s{int32_t(1 + rng() % 40), int32_t(1 + rng() % 40), int32_t(1 + rng() % 60),
                  int32_t(1 + rng() % 60)};
    if (s.pw != s.sw || s.ph != s.sh) sizes.push_back(s);  // the same size is not scaled
  }
  for (const Sizes& s : sizes) {
    SCOPED_TRACE(std::to_string(s.pw) + "x" + std::to_string(s.ph) + " on " + std::to_string(s.sw) +
                 "x" + std::to_string(s.sh));
    std::vector<uint16_t> picture(size_t(s.pw) * size_t(s.ph));
    for (uint16_t& p : picture) p = uint16_t(rng());
    const std::vector<uint16_t> fast = Presented(picture, s.pw, s.ph, s.sw, s.sh);
    const std::vector<uint16_t> plain = nivalo::testing_support::AreaAverageFit(picture.data(), s.pw, s.ph, s.sw, s.sh);
    ASSERT_EQ(nivalo::testing_support::LargestChannelDifference(fast, plain), 0);
  }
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
