// Small scenes compared with golden PNGs in tests/golden/ (NIVALO_UPDATE_GOLDEN=1 rewrites
// them after a deliberate change).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "display_fixture.h"

namespace nivalo {

using display_test::MatchesGolden;
using display_test::Screen;

namespace {

// A 16 x 12 sprite: a ring on the magenta key with a diagonal stripe.
std::unique_ptr<Surface> Sprite(Screen& screen) {
  auto s = screen.Make(16, 12, 0xFF00FF);
  s->SetColourKey(0xFF00FF);
  for (int32_t y = 0; y < 12; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      // The factor 1.3 flattens the ring to fit 12 rows: at y = 0 the distance is at least 5.5 *
      // 1.3 = 7.15, outside the band. Unscaled, 5.5 would fall inside it and the ring would be cut
      // off at the edge.
      const double d = std::hypot(x - 7.5, (y - 5.5) * 1.3);
      if (d > 4 && d < 7) *s->PixelAddress(x, y) = ColourTo565(0x0030F0);
      // Written after the ring, so the stripe wins where they cross. It changes under a flip in
      // one axis, but it runs through the centre, so a half turn would leave the picture the same.
      if (x == y + 2) *s->PixelAddress(x, y) = ColourTo565(0xF0C000);
    }
  }
  return s;
}

void Background(Surface& s) {
  for (int32_t y = 0; y < s.GetHeight(); ++y) {
    const RECT row{0, y, s.GetWidth(), y + 1};
    // Green climbs by 3 a row and reaches 181 at row 47; it stays within a byte up to a height of
    // 72.
    s.FillRect(&row, RGB(20, 40 + y * 3, 90), 0, nullptr);
  }
}

}  // namespace

TEST(GoldenTest, BlitScene) {
  Screen screen;
  auto dst = screen.Make(64, 48);
  Background(*dst);
  auto sprite = Sprite(screen);
  BlitParams p;
  ASSERT_EQ(dst->Blit(2, 2, sprite.get(), nullptr, BLIT_COLOUR_KEY, nullptr), GFX_OK);
  p.word[1] = 128;
  ASSERT_EQ(dst->Blit(20, 2, sprite.get(), nullptr, BLIT_COLOUR_KEY | BLIT_ALPHA, &p), GFX_OK);
  p.word[1] = 80;
  // The key flag is left out here although the sprite has a key set, so the scene covers alpha
  // without keying too.
  ASSERT_EQ(dst->Blit(38, 2, sprite.get(), nullptr, BLIT_ALPHA, &p), GFX_OK);
  const RECT wide{2, 18, 34, 30};
  ASSERT_EQ(dst->StretchBlit(&wide, sprite.get(), nullptr, BLIT_COLOUR_KEY | BLIT_MIRROR_Y, nullptr),
            GFX_OK);
  // The parameter words are shared between effects: word[2] is an angle here and the hue turn
  // further down. Clearing them keeps the earlier alpha out of this draw.
  p = {};
  p.word[2] = 3000;  // 30 degrees
  // 12 and 10 are half of the 24 x 20 target rectangle below.
  p.word[4] = 12;
  p.word[5] = 10;
  const RECT turned{38, 18, 62, 38};
  ASSERT_EQ(dst->SetClipRect(nullptr), GFX_OK);
  ASSERT_EQ(dst->StretchBlit(&turned, sprite.get(), nullptr, BLIT_COLOUR_KEY | BLIT_ROTATE | BLIT_CENTRE, &p),
            GFX_OK);
  p = {};
  p.word[3] = RGB(255, 160, 40);
  ASSERT_EQ(dst->Blit(2, 33, sprite.get(), nullptr, BLIT_COLOUR_KEY | BLIT_TINT, &p), GFX_OK);
  p.word[2] = 120;
  ASSERT_EQ(dst->Blit(20, 33, sprite.get(), nullptr, BLIT_COLOUR_KEY | BLIT_HUE_ROTATE, &p), GFX_OK);
  ASSERT_EQ(dst->DrawLine(0, 47, 63, 31, 0xFFFFFF, DRAW_ANTIALIAS, nullptr), GFX_OK);
  EXPECT_TRUE(MatchesGolden(*dst, "display_blit_scene"));
}

// The comparer itself: it must not pass by accident.
TEST(GoldenComparer, AMissingGoldenFailsAndIsNotWritten) {
  // When goldens are being rewritten, a missing one would be created, so the failure expected here
  // could not occur.
  if (std::getenv("NIVALO_UPDATE_GOLDEN")) GTEST_SKIP() << "the comparer writes goldens in this run";
  platform::RgbImage image;
  image.width = image.height = 1;
  image.rgb = {1, 2, 3};
  const ::testing::AssertionResult result = testing_support::MatchesGolden("no_such_golden", image);
  EXPECT_FALSE(result);
  EXPECT_THAT(result.message(), ::testing::HasSubstr("missing"));
  // A comparer that wrote the missing file would fail once and then pass on the next run.
  EXPECT_FALSE(std::filesystem::exists(testing_support::GoldenPath("no_such_golden")));
}

TEST(GoldenComparer, AMismatchNamesTheFirstPixelAndWritesThreeImages) {
  if (std::getenv("NIVALO_UPDATE_GOLDEN")) GTEST_SKIP() << "the comparer writes goldens in this run";
  platform::RgbImage image;
  // A golden of its own, so a real failure's images are never touched here.
  ASSERT_TRUE(platform::ReadPngRgb(testing_support::GoldenPath("support_comparer"), image));
  // Copied before the edits below, which go through a reference into image.
  const platform::RgbImage golden = image;
  auto channel = [&](int x, int y, int c) -> uint8_t& { return image.rgb[(size_t(y) * image.width + x) * 3 + c]; };
  // XOR is certain to change the byte, whatever the golden holds. (4, 1) counts as first because
  // the scan goes row by row; going by columns would find (2, 3) first.
  channel(4, 1, 1) ^= 0x40;
  channel(2, 3, 0) ^= 0x80;
  const ::testing::AssertionResult result = testing_support::MatchesGolden("support_comparer", image);
  EXPECT_FALSE(result);
  EXPECT_THAT(result.message(), ::testing::HasSubstr("2 pixels differ"));
  EXPECT_THAT(result.message(), ::testing::HasSubstr("first at (4, 1)"));
  const std::string base = testing_support::GoldenFailureFolder() + "support_comparer";
  platform::RgbImage actual, expected, diff;
  ASSERT_TRUE(platform::ReadPngRgb(base + ".actual.png", actual));
  ASSERT_TRUE(platform::ReadPngRgb(base + ".expected.png", expected));
  ASSERT_TRUE(platform::ReadPngRgb(base + ".diff.png", diff));
  EXPECT_EQ(actual.rgb, image.rgb);
  EXPECT_EQ(expected.rgb, golden.rgb);
  // Byte offset of the altered pixel (2, 3), which the diff must paint pure red; the untouched
  // pixel at offset 0 must not be.
  const size_t marked = (size_t(3) * diff.width + 2) * 3;
  EXPECT_EQ(std::vector<uint8_t>(diff.rgb.begin() + marked, diff.rgb.begin() + marked + 3),
            (std::vector<uint8_t>{255, 0, 0}));
  const size_t plain = 0;
  EXPECT_NE(std::vector<uint8_t>(diff.rgb.begin() + plain, diff.rgb.begin() + plain + 3),
            (std::vector<uint8_t>{255, 0, 0}));
  for (const char* kind : {".actual.png", ".expected.png", ".diff.png"}) std::filesystem::remove(base + kind);
  // The golden itself is untouched.
  platform::RgbImage again;
  ASSERT_TRUE(platform::ReadPngRgb(testing_support::GoldenPath("support_comparer"), again));
  EXPECT_EQ(again.rgb, golden.rgb);
}

}  // namespace nivalo
