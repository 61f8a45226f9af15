// Small scenes compared with golden PNGs in tests/golden/ (NIVALO_UPDATE_GOLDEN=1 rewrites
// them after a deliberate change).
#include <gtest/gtest.h>

#include <cmath>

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
      const double d = std::hypot(x - 7.5, (y - 5.5) * 1.3);
      if (d > 4 && d < 7) *s->PixelAddress(x, y) = ColourTo565(0x0030F0);
      if (x == y + 2) *s->PixelAddress(x, y) = ColourTo565(0xF0C000);
    }
  }
  return s;
}

void Background(Surface& s) {
  for (int32_t y = 0; y < s.GetHeight(); ++y) {
    const RECT row{0, y, s.GetWidth(), y + 1};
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
  ASSERT_EQ(dst->Blit(38, 2, sprite.get(), nullptr, BLIT_ALPHA, &p), GFX_OK);
  const RECT wide{2, 18, 34, 30};
  ASSERT_EQ(dst->StretchBlit(&wide, sprite.get(), nullptr, BLIT_COLOUR_KEY | BLIT_MIRROR_Y, nullptr),
            GFX_OK);
  p = {};
  p.word[2] = 3000;  // 30 degrees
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

}  // namespace nivalo
