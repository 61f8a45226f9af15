/*
 * Checks two kinds of font down to single pixels and columns: a built-in five-row bitmap table
 * drawn straight into surface memory, and a strip font whose glyph positions are found by scanning
 * an image. A strip is created, painted with rectangles and lines, and then given to Build, after
 * which its metrics can be read. The last test joins the two, holding the system strips against
 * the built-in widths and golden images.
 */
#include <gtest/gtest.h>

#include "display/bitmap_font.h"
#include "display_fixture.h"

namespace nivalo {

using display_test::PixelsMatch;
using display_test::Screen;

TEST(BuiltinFontTest, TellingGlyphs) {
  BuiltinFont font;
  FillBuiltinFont(font);
  struct Case {
    char c;
    // Top row first, with the lowest bit as the rightmost ink column. The width counts one blank
    // column after the ink, so '1' with width 3 has two ink columns: 3 fills both, 1 just the
    // right one.
    uint8_t rows[5];
    uint8_t width;
  };
  // Lower case must give the capital's picture, and signs such as '$' and '%' share one: a
  // five-pixel bar on the bottom row.
  const Case cases[] = {
      {' ', {0, 0, 0, 0, 0}, 5},      {'!', {1, 1, 1, 0, 1}, 2},   {'#', {10, 31, 10, 31, 10}, 6},
      {'0', {6, 9, 9, 9, 6}, 5},      {'1', {1, 3, 1, 1, 1}, 3},   {'A', {6, 9, 15, 9, 9}, 5},
      {'I', {1, 1, 1, 1, 1}, 2},      {'M', {30, 21, 21, 17, 17}, 6}, {'\\', {16, 8, 4, 2, 1}, 6},
      {'$', {0, 0, 0, 0, 31}, 6},     {'%', {0, 0, 0, 0, 31}, 6},  {'&', {0, 0, 0, 0, 31}, 6},
      {'\'', {0, 0, 0, 0, 31}, 6},    {'^', {0, 0, 0, 0, 31}, 6},  {'_', {0, 0, 0, 0, 31}, 6},
      {'`', {0, 0, 0, 0, 31}, 6},     {'a', {6, 9, 15, 9, 9}, 5},  {'m', {30, 21, 21, 17, 17}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    const int g = c.c - 32;
    EXPECT_EQ(font.widths[g], c.width);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(font.rows[r][g], c.rows[r]) << "row " << r;
  }
  for (int g = 0; g < BuiltinFont::kGlyphs; ++g) {
    EXPECT_GE(font.widths[g], 2);
    EXPECT_LE(font.widths[g], 6);
    // No bit may reach the blank column: with width 5 the ink is bits 0 to 3, so a shift by 4 must
    // leave 0.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(font.rows[r][g] >> (font.widths[g] - 1), 0) << g;
  }
  for (char c = '0'; c <= '9'; ++c) {
    if (c != '1') {
      EXPECT_EQ(font.widths[c - 32], 5) << c;
    }
  }
  for (char c : {'W', 'X', 'Y'}) EXPECT_EQ(font.widths[c - 32], 6) << c;
}

TEST(BuiltinFontTest, DrawsFoldedGlyphsSideBySide) {
  Screen screen;
  auto s = screen.Make(12, 7);
  PixelView v;
  ASSERT_EQ(s->Lock(&v), GFX_OK);
  // The step is in 16-bit pixels while yStep counts bytes, hence the halving. The address is the
  // start of row 1 and the next argument the column: 'a' covers columns 1 to 4, and '!' starts at
  // 1 + 5 = 6.
  ASSERT_EQ(DrawBuiltinText(screen.state(), s->PixelAddress(0, 1), 1, v.yStep / 2, u"a!", nullptr,
                            0xFFFFFF, 0),
            GFX_OK);
  s->Unlock();
  const char* want[7] = {"............", "..##..#.....", ".#..#.#.....", ".####.#.....",
                         ".#..#.......", ".#..#.#.....", "............"};
  EXPECT_TRUE(PixelsMatch(*s, [&](int x, int y) { return want[y][x] == '#' ? 0xFFFF : 0; }));
}

TEST(BuiltinFontTest, OutlineAndMaximumWidth) {
  Screen screen;
  auto s = screen.Make(8, 7, 0x0000FF);
  PixelView v;
  ASSERT_EQ(s->Lock(&v), GFX_OK);
  const int32_t maxWidth = 3;
  // Starting at row 1 leaves room for the outline, which reaches one pixel above and below the
  // ink; the diagonal neighbours at its tips stay background.
  ASSERT_EQ(DrawBuiltinText(screen.state(), s->PixelAddress(1, 1), 1, v.yStep / 2, u"I1",
                            &maxWidth, 0xFFFFFF, TEXT_OUTLINE),
            GFX_OK);
  s->Unlock();
  // "I" at column 2 with its black outline; "1" starts at offset 4, past the maximum width.
  const char* want[7] = {"..o.....", ".o#o....", ".o#o....", ".o#o....",
                         ".o#o....", ".o#o....", "..o....."};
  EXPECT_TRUE(PixelsMatch(*s, [&](int x, int y) -> uint16_t {
    return want[y][x] == '#' ? 0xFFFF : want[y][x] == 'o' ? 0 : 0xF800;
  }));
}

TEST(BitmapFontTest, BuildStatusPaths) {
  Screen screen;
  BitmapFont font(&screen.device);
  const int32_t one = 1;
  // The font has no surface yet, but the missing spacing value is reported first: arguments are
  // checked before the surface's state.
  EXPECT_EQ(font.Build(nullptr, 0xFF00FF, BUILD_SPACING, nullptr), GFX_E_INVALIDARG);
  EXPECT_EQ(font.Build(nullptr, 0xFF00FF, 0, &one), GFX_E_NOT_INITIALISED);
  ASSERT_EQ(font.Create(0, 10, 6), GFX_OK);
  EXPECT_EQ(font.Build(u"", 0xFF00FF, 0, nullptr), GFX_E_INVALIDARG);
  PixelView v;
  ASSERT_EQ(font.Lock(&v), GFX_OK);
  EXPECT_EQ(font.Build(nullptr, 0xFF00FF, 0, nullptr), GFX_E_LOCKED);
  font.Unlock();
  ASSERT_EQ(screen.display.SetOrientation(ORIENT_180), GFX_OK);
  EXPECT_EQ(font.Build(nullptr, 0xFF00FF, 0, nullptr), GFX_E_WRONG_MODE);
}

TEST(BitmapFontTest, StripWithoutTabRow) {
  Screen screen;
  BitmapFont font(&screen.device);
  ASSERT_EQ(font.Create(0, 12, 3), GFX_OK);
  ASSERT_EQ(font.FillRect(nullptr, 0xFF00FF, 0, nullptr), GFX_OK);
  // Ink in columns 2 to 4 and 7 to 8. The second block fills one row of three, which is enough to
  // make its columns a glyph.
  const RECT a{2, 0, 5, 3}, b{7, 1, 9, 2};
  ASSERT_EQ(font.FillRect(&a, 0xFFFFFF, 0, nullptr), GFX_OK);
  ASSERT_EQ(font.FillRect(&b, 0x000000, 0, nullptr), GFX_OK);
  const int32_t two = 2;
  ASSERT_EQ(font.Build(u" AB", 0xFF00FF, BUILD_NO_TAB_ROW | BUILD_SPACING, &two), GFX_OK);
  EXPECT_FALSE(font.tabMode());
  EXPECT_EQ(font.glyphHeight(), 3);
  EXPECT_EQ(font.spacing(), 2);
  EXPECT_EQ(font.stripWidth(), 12);
  EXPECT_EQ(font.XStart(u' '), 0);
  EXPECT_EQ(font.Width(u' '), 2);
  EXPECT_EQ(font.XStart(u'A'), 2);
  EXPECT_EQ(font.Width(u'A'), 3);
  EXPECT_EQ(font.XStart(u'B'), 7);
  EXPECT_EQ(font.Width(u'B'), 2);
  COLORREF key = 0;
  font.GetColourKey(&key);
  EXPECT_EQ(key, 0xFF00FFu);
}

TEST(BitmapFontTest, TabRowCountsMustAgree) {
  Screen screen;
  BitmapFont font(&screen.device);
  ASSERT_EQ(font.Create(0, 10, 4), GFX_OK);
  ASSERT_EQ(font.FillRect(nullptr, 0xFF00FF, 0, nullptr), GFX_OK);
  const RECT glyph1{1, 1, 3, 4}, glyph2{5, 1, 7, 4};
  ASSERT_EQ(font.FillRect(&glyph1, 0, 0, nullptr), GFX_OK);
  ASSERT_EQ(font.FillRect(&glyph2, 0, 0, nullptr), GFX_OK);
  ASSERT_EQ(font.DrawLine(1, 0, 2, 0, 0xFFFFFF, 0, nullptr), GFX_OK);  // one tab only
  // Two ink runs against one tab: Build must fail and leave no tables behind.
  EXPECT_EQ(font.Build(u"AB", 0xFF00FF, 0, nullptr), GFX_E_BAD_IMAGE);
  EXPECT_FALSE(font.HasTables());
  // This tab spans columns 4 to 7, the ink 5 and 6. The glyph starts at the ink, so its left
  // bearing is 5 - 4 = 1, and it runs to the tab's end, 7 - 5 + 1 = 3 wide.
  ASSERT_EQ(font.DrawLine(4, 0, 7, 0, 0xFFFFFF, 0, nullptr), GFX_OK);
  ASSERT_EQ(font.Build(u"AB", 0xFF00FF, 0, nullptr), GFX_OK);
  EXPECT_TRUE(font.tabMode());
  EXPECT_EQ(font.glyphHeight(), 3);
  EXPECT_EQ(font.XStart(u'B'), 5);
  EXPECT_EQ(font.Width(u'B'), 3);  // the white-topped column after the ink belongs to it
  EXPECT_EQ(font.LeftBearing(u'B'), 1);
  EXPECT_EQ(font.RightBearing(u'B'), 0);
  EXPECT_EQ(font.LeftBearing(u'A'), 0);
  EXPECT_EQ(font.RightBearing(u'A'), 0);
}

TEST(SystemFontTest, BothStripsBuildWithEveryGlyph) {
  Screen screen;
  EXPECT_EQ(BuildSystemFonts(screen.state(), 0x00FFFF), GFX_OK);
  EXPECT_EQ(screen.state().systemFontColour, 0x00FFFFu);
  const BitmapFont& plain = *screen.state().plainFont;
  const BitmapFont& outlined = *screen.state().outlinedFont;
  EXPECT_EQ(plain.GetWidth(), 460);
  // Five glyph rows and the tab row make 6; the outline adds a row above and below for 8.
  EXPECT_EQ(plain.GetHeight(), 6);
  EXPECT_EQ(outlined.GetWidth(), 620);
  EXPECT_EQ(outlined.GetHeight(), 8);
  for (const BitmapFont* f : {&plain, &outlined}) {
    ASSERT_TRUE(f->HasTables());
    EXPECT_TRUE(f->tabMode());
    EXPECT_EQ(f->spacing(), 1);
    const BuiltinFont& b = screen.state().builtinFont;
    for (char16_t c = 33; c <= 122; ++c) {
      EXPECT_GT(f->XStart(c), f->XStart(char16_t(c - 1))) << char(c);
      // Plain glyphs cover their ink columns; outlined ones add the outline on both sides.
      const int32_t ink = b.widths[c - 32] - 1;
      EXPECT_EQ(f->Width(c), f == &plain ? ink : ink + 2) << char(c);
    }
  }
  EXPECT_TRUE(display_test::MatchesGolden(plain, "display_font_plain"));
  EXPECT_TRUE(display_test::MatchesGolden(outlined, "display_font_outlined"));
  GraphicsDevice closed;
  EXPECT_EQ(BuildSystemFonts(*closed.state(), 0), GFX_E_WRONG_MODE);
}

}  // namespace nivalo
