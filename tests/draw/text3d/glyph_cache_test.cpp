#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw/canvas.h"
#include "draw/glyph_cache_font.h"
#include "text3d_fixture.h"

namespace nivalo {

namespace {
constexpr COLORREF kNavy = 0x800000;

// Exposes the glyph table, so measurement can be checked on cells of known widths.
struct TableFont : GlyphCacheFont {
  using GlyphCacheFont::glyphs_;
};

struct CacheFixture : ::testing::Test {
  void SetUp() override {
    font.SetTextColor(kNavy, 0);
    ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 16), 1);
    font.SetCacheEnabled(1);
    ASSERT_EQ(font.SetDefaultCharset(), 1);
  }
  GlyphCacheFont font;
};

TEST_F(CacheFixture, DefaultCharsetHoldsAsciiAndRussian) {
  EXPECT_EQ(font.Charset().size(), 95u + 66u);
  EXPECT_EQ(font.Glyphs().size(), 161u);
  ASSERT_NE(font.FindGlyph(u'A'), nullptr);
  EXPECT_EQ(font.FindGlyph(u'A')->character, u'A');
  ASSERT_NE(font.FindGlyph(u'ё'), nullptr);
  EXPECT_EQ(font.FindGlyph(u'ё')->character, u'ё');
  EXPECT_EQ(font.FindGlyph(u' ')->character, u' ');
  EXPECT_EQ(font.FindGlyph(u'€'), nullptr);
  EXPECT_EQ(font.FindGlyph(u'\x1F'), nullptr);
  // Cells lie side by side in the atlas, in character order.
  int32_t x = 0;
  for (const GlyphEntry& e : font.Glyphs()) {
    EXPECT_EQ(e.x, x);
    EXPECT_EQ(e.height, font.LineHeight());
    x += e.width;
  }
  EXPECT_EQ(font.Atlas().width, x);
}

TEST_F(CacheFixture, MissesDrawNothingUntilTheCharsetGrows) {
  const uint8_t* atlas = font.Atlas().bits;
  EXPECT_EQ(font.SetCharset(u"ABCабв", 1), 1);  // already contained: no rebuild
  EXPECT_EQ(font.Atlas().bits, atlas);
  PixelMemory a(60, 24, 0xFFFF), both(60, 24, 0xFFFF);
  font.DrawCachedText(a.view, 2, 2, u"A", 0);
  font.DrawCachedText(both.view, 2, 2, u"A€", 0);  // the miss takes no room and no pixels
  EXPECT_EQ(a.pixels, both.pixels);
  ASSERT_EQ(font.SetCharset(u"€", 1), 1);
  ASSERT_NE(font.FindGlyph(u'€'), nullptr);
  EXPECT_EQ(font.Glyphs().size(), 162u);
  PixelMemory euro(60, 24, 0xFFFF);
  EXPECT_EQ(font.DrawCachedText(euro.view, 2, 2, u"€", 0), 1);
  EXPECT_GT(60 * 24 - euro.Count(0xFFFF), 10);
}

// Every code unit finds the glyph of its own character or none, before and after the set grows
// by characters on both sides of the table of Latin to Cyrillic (U+04FF, U+0500).
TEST_F(CacheFixture, EveryCodeUnitFindsItsOwnGlyph) {
  auto check = [&] {
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      const GlyphEntry* e = font.FindGlyph(char16_t(c));
      const bool held = font.Charset().find(char16_t(c)) != std::u16string::npos;
      ASSERT_EQ(e != nullptr, held) << "U+" << std::hex << c;
      if (e) {
        ASSERT_EQ(e->character, char16_t(c)) << "U+" << std::hex << c;
      }
    }
  };
  check();
  ASSERT_EQ(font.SetCharset(u"\u04FF\u0500\u20AC\uFFFF\u00E9", 1), 1);
  EXPECT_EQ(font.Glyphs().size(), 166u);
  check();
}

TEST_F(CacheFixture, ColourChangeWithoutRebuildRecoloursCachedBitmaps) {
  const uint8_t* atlas = font.Atlas().bits;
  font.SetTextColor(0x0000FF, 1);
  EXPECT_EQ(font.Atlas().bits, atlas);
  PixelView bitmap;
  font.RenderCachedTextBitmap(&bitmap, u"Hi", 0);
  ASSERT_NE(bitmap.bits, nullptr);
  int text = 0;
  for (uint16_t p : ReadView(bitmap)) {
    if (p == uint16_t(font.NativeKey())) continue;
    EXPECT_EQ(p, ColorToRgb565(0x0000FF));
    ++text;
  }
  EXPECT_GT(text, 10);
  font.FreeBitmap(&bitmap);
  // With the rebuild the atlas itself takes the new colour.
  font.SetTextColor(0x00FF00, 0);
  EXPECT_EQ(font.NativeColor(), ColorToRgb565(0x00FF00));
}

TEST_F(CacheFixture, CachedTextHonoursTheFontClip) {
  // Drawn from its corner and centred on its point: the clip is the same either way.
  for (const uint32_t flags : {0u, DRAW_CENTRED}) {
    SCOPED_TRACE(flags);
    font.SetDrawFlags(flags);
    const int32_t x = flags ? 30 : 0, y = flags ? 12 : 5;
    PixelMemory whole(80, 30, 0xFFFF), clipped(80, 30, 0xFFFF);
    font.ClearClipRect();
    font.DrawCachedText(whole.view, x, y, u"WWWWW", 0);
    const RECT clip{10, 8, 30, 14};
    font.SetClipRect(clip);
    EXPECT_EQ(font.DrawCachedText(clipped.view, x, y, u"WWWWW", 0), 1);
    int inside = 0;
    for (int py = 0; py < 30; ++py)
      for (int px = 0; px < 80; ++px) {
        if (RectContains(clip, px, py)) {
          // A cell that starts on the clip's right column is not drawn.
          if (px == clip.right && clipped.At(px, py) == 0xFFFF) continue;
          EXPECT_EQ(clipped.At(px, py), whole.At(px, py)) << px << "," << py;
          inside += clipped.At(px, py) != 0xFFFF;
        } else {
          EXPECT_EQ(clipped.At(px, py), 0xFFFF) << px << "," << py;
        }
      }
    EXPECT_GT(inside, 0);
  }
  font.SetDrawFlags(0);
  PixelMemory clipped(80, 30, 0xFFFF);
  font.SetClipRect(RECT{0, 25, 79, 29});
  EXPECT_EQ(font.DrawCachedText(clipped.view, 0, -30, u"W", 0), 0);
}

TEST_F(CacheFixture, AlignmentCentresOnTheMeasuredWidth) {
  int32_t width = 0;
  font.MeasureText(u"Mid", 0, &width, nullptr);
  PixelMemory aligned(80, 24, 0xFFFF), plain(80, 24, 0xFFFF);
  font.DrawTextAligned(aligned.view, 40, 2, u"Mid", 4, 0);
  font.DrawText(plain.view, 40 - width / 2, 2, u"Mid", 0);
  EXPECT_EQ(aligned.pixels, plain.pixels);
  PixelMemory right(80, 24, 0xFFFF), plainRight(80, 24, 0xFFFF);
  font.DrawTextAligned(right.view, 70, 2, u"Mid", 2, 0);
  font.DrawText(plainRight.view, 70 - width, 2, u"Mid", 0);
  EXPECT_EQ(right.pixels, plainRight.pixels);
}

TEST(GlyphCache, MeasuredWidthDependsOnTheStyle) {
  TableFont font;  // no face: style changes cannot rebuild the table below
  font.glyphs_ = {GlyphEntry{7, 12, 0, u'a'}, GlyphEntry{8, 11, 7, u'b'}};
  int32_t w = 0, h = 0;
  ASSERT_EQ(font.MeasureCachedText(u"ab", &w, &h), 1);
  EXPECT_EQ(w, 15);
  EXPECT_EQ(h, 12);
  for (uint32_t style : {RENDER_SMOOTH, RENDER_OUTLINED}) {
    font.SetStyle(style);
    ASSERT_EQ(font.MeasureCachedText(u"axb", &w, nullptr), 1);
    EXPECT_EQ(w, 13);
  }
  EXPECT_EQ(font.MeasureCachedText(u"xyz", &w, &h), 0);
  EXPECT_EQ(font.MeasureCachedText(u"", &w, &h), 0);
  EXPECT_EQ(font.MeasureCachedText(u"ab", nullptr, nullptr), 0);
}

TEST(GlyphCache, MergeSortsAndRemovesDuplicates) {
  std::u16string set = u"ca";
  MergeCharset(set, u"bca");
  EXPECT_EQ(set, u"abc");
  MergeCharset(set, nullptr);
  EXPECT_EQ(set, u"abc");
}

TEST(GlyphCache, OutlinedAtlasGlyphHasAHalo) {
  GlyphCacheFont font;
  font.SetTextColor(0x000000, 0);
  font.SetStyle(RENDER_OUTLINED);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 20), 1);
  // An empty set builds nothing and turns the cache off.
  font.SetCacheEnabled(1);
  EXPECT_EQ(font.RebuildGlyphCache(), 0);
  ASSERT_EQ(font.SetCharset(u"l", 1), 1);
  const GlyphEntry* e = font.FindGlyph(u'l');
  ASSERT_NE(e, nullptr);
  const PixelView& atlas = font.Atlas();
  const auto pixels = ReadView(atlas);
  auto at = [&](int x, int y) { return pixels[size_t(y) * atlas.width + x]; };
  const uint16_t key = uint16_t(font.NativeKey());
  const uint16_t outline = ColorToRgb565(font.GetOutlineColor());
  // The stroke of 'l': its top text pixel, and the leftmost text pixel of a middle row.
  int top = -1, column = -1;
  for (int y = 0; y < atlas.height && top < 0; ++y)
    for (int x = e->x; x < e->x + e->width; ++x)
      if (at(x, y) != key && at(x, y) != outline) {
        top = y;
        column = x;
        break;
      }
  ASSERT_GE(top, 3);
  EXPECT_EQ(at(column, top - 1), outline);
  EXPECT_EQ(at(column, top - 2), outline);  // the radius-1 disc is a bar of three pixels
  EXPECT_EQ(at(column, top - 3), key);
  const int row = top + 5;
  int left = -1;
  for (int x = e->x; x < e->x + e->width; ++x)
    if (at(x, row) != key && at(x, row) != outline) {
      left = x;
      break;
    }
  ASSERT_GT(left, e->x);
  EXPECT_EQ(at(left - 1, row), outline);
  if (left - 2 >= e->x) {
    EXPECT_EQ(at(left - 2, row), key);
  }
}

TEST(GlyphCache, DirectTextClipsOnAllFourEdges) {
  GlyphCacheFont font;
  font.SetStyle(RENDER_SMOOTH);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 24), 1);
  const RECT clip{10, 10, 40, 20};
  font.SetClipRect(clip);
  PixelMemory m(60, 40, 0xFFFF);
  EXPECT_EQ(font.DrawTextDirect(m.view, 3, 0, u"WWWW", 0), 1);
  bool right = false, bottom = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      if (m.At(x, y) == 0xFFFF) continue;
      EXPECT_TRUE(RectContains(clip, x, y)) << x << "," << y;
      right |= x == 40;
      bottom |= y == 20;
    }
  EXPECT_TRUE(right);
  EXPECT_TRUE(bottom);
  // Text starting far left of the view only paints inside it.
  font.ClearClipRect();
  PixelMemory edge(30, 30, 0xFFFF);
  EXPECT_EQ(font.DrawTextDirect(edge.view, -20, 2, u"WWWW", 0), 1);
  EXPECT_GT(30 * 30 - edge.Count(0xFFFF), 0);
}

TEST(GlyphCache, MonoBitmapClipsGlyphsOutsideTheView) {
  // A negative kerning or bearing after the first glyph must not write left of the bitmap.
  GlyphCacheFont font;
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 18), 1);
  PixelMemory small(6, 8, 0xFFFF);
  EXPECT_EQ(font.RenderMono(small.view, u"AVAVAV", 0), 1);
  EXPECT_EQ(font.RenderGrey(small.view, u"AVAVAV", 0, false), 1);
}

// Smoothed text from the atlas covers the same pixels whatever its colour: no coverage value is
// mistaken for the atlas key (with navy text the key's low byte was a coverage value, 239).
TEST(GlyphCache, CoverageAtlasHasNoHolesForAnyTextColour) {
  const std::u16string text = u"Navigate: AV 42 km Навигация, ёж 0123456789 WMQ@&%";
  std::vector<bool> reference;
  for (COLORREF color : {COLORREF(0x000000), kNavy, COLORREF(0x204080), COLORREF(0x3F1C07)}) {
    SCOPED_TRACE(color);
    GlyphCacheFont font;
    font.SetStyle(RENDER_SMOOTH);
    font.SetTextColor(color, 1);
    ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 15), 1);
    font.SetCacheEnabled(1);
    ASSERT_EQ(font.SetCharset(text.c_str(), 1), 1);
    const uint16_t background = 0xFFFF;
    PixelMemory m(420, 20, background);
    ASSERT_EQ(font.DrawCachedText(m.view, 2, 1, text.c_str(), 0), 1);
    std::vector<bool> touched;
    for (uint16_t p : m.pixels) touched.push_back(p != background);
    if (reference.empty()) {
      reference = touched;
      ASSERT_GT(std::count(touched.begin(), touched.end(), true), 500);
    } else {
      EXPECT_EQ(touched, reference);
    }
  }
}

// An underline shows at every size: at least one row across the whole text, in the text colour
// (mono), or outlined and softened (outlined style).
TEST(GlyphCache, UnderlineIsAtLeastOneRow) {
  for (int32_t size : {9, 12, 15, 22, 23, 30}) {
    for (uint32_t style : {RENDER_MONO, RENDER_OUTLINED}) {
      SCOPED_TRACE(::testing::Message() << size << " px, style " << style);
      GlyphCacheFont font;
      font.SetStyle(style);
      font.SetTextColor(kNavy, 1);
      ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), size), 1);
      font.SetStyleFlags(FONT_UNDERLINE);
      PixelMemory m(200, 60, 0xFFFF);
      ASSERT_EQ(font.DrawText(m.view, 0, 0, u"    ", 0), 1);  // spaces: only the underline
      if (style == RENDER_OUTLINED) {
        EXPECT_GT(m.width * m.height - m.Count(0xFFFF), 0);
        continue;
      }
      int32_t width = 0, height = 0;
      ASSERT_EQ(font.MeasureTextExtent(u"    ", 0, &width, &height), 1);
      const uint16_t navy = ColorToRgb565(kNavy);
      int rows = 0;
      for (int y = 0; y < m.height; ++y) {
        int run = 0;
        while (run < m.width && m.At(run, y) == navy) ++run;
        if (run == 0) continue;
        EXPECT_GE(run, width) << y;
        ++rows;
      }
      EXPECT_GE(rows, 1);
      EXPECT_EQ(m.Count(navy) + m.Count(0xFFFF), m.width * m.height);
    }
  }
}

// ---- highlighted characters ----

constexpr COLORREF kHighlight = 0x00A000, kHighlightBack = 0x00FFFF;

// Glyph pixels of a highlighted smooth character: the highlight colour blended over `under`.
bool IsHighlightBlend(uint16_t p, uint16_t under) {
  for (uint32_t a = 1; a < 256; ++a)
    if (p == BlendRgb565(ColorToRgb565(kHighlight), under, a)) return true;
  return false;
}

// "A B C" as a text bitmap of one style, drawn plainly and with its 'B' highlighted.
struct TextBitmapPair {
  std::vector<uint16_t> plain, lit;
  int width = 0, height = 0;
  uint16_t key = 0;   // the bitmaps' colour key
  int advanceOfB = 0;
};

TextBitmapPair RenderWithAndWithoutHighlight(uint32_t style) {
  TextBitmapPair out;
  GlyphCacheFont font;
  font.SetStyle(style);
  font.SetTextColor(kNavy, 1);
  EXPECT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 20), 1);
  PixelView plain, lit;
  font.RenderTextBitmap(&plain, u"A B C", 0);
  font.SetHighlight(2, 1, kHighlight, kHighlightBack);
  font.RenderTextBitmap(&lit, u"A B C", 0);
  EXPECT_TRUE(plain.bits && lit.bits && plain.width == lit.width);
  out.plain = ReadView(plain);
  out.lit = ReadView(lit);
  out.width = lit.width;
  out.height = lit.height;
  out.key = ColorToRgb565(plain.colorKey);
  GlyphImage b;
  EXPECT_EQ(font.RenderGlyph(u'B', &b, GLYPH_METRICS), 1);
  out.advanceOfB = b.advance;
  Font::FreeGlyphImage(&b);
  font.FreeBitmap(&plain);
  font.FreeBitmap(&lit);
  return out;
}

// The text bitmaps: the highlighted 'B' takes the highlight colour on the highlight background,
// which fills its advance and one column more, top to bottom; the rest stays as drawn without a
// highlight.
TEST(Highlight, TextBitmapsOfTheMonoAndSmoothRenderers) {
  for (uint32_t style : {RENDER_MONO, RENDER_SMOOTH}) {
    SCOPED_TRACE(style);
    const TextBitmapPair r = RenderWithAndWithoutHighlight(style);
    HighlightCell cell;
    ASSERT_TRUE(OnlyTheCellDiffers(r.plain, r.lit, r.width, r.key, ColorToRgb565(kHighlightBack), &cell));
    EXPECT_EQ(cell.width(), r.advanceOfB + 1);
    EXPECT_EQ(cell.top, 0);
    EXPECT_EQ(cell.bottom, r.height - 1);
    int ink = 0;
    for (int y = cell.top; y <= cell.bottom; ++y)
      for (int x = cell.left; x <= cell.right; ++x) {
        const uint16_t p = r.lit[size_t(y) * r.width + x];
        if (p == ColorToRgb565(kHighlightBack)) continue;
        ++ink;
        if (style == RENDER_MONO)
          EXPECT_EQ(p, ColorToRgb565(kHighlight)) << x << "," << y;
        else
          EXPECT_TRUE(IsHighlightBlend(p, r.key)) << x << "," << y;  // blended over the key
      }
    EXPECT_GT(ink, 20);
  }
}

// Outlined text: the highlighted glyph is drawn in the highlight colour on its background and
// gets no outline of its own; its neighbours keep theirs.
TEST(Highlight, TextBitmapOfTheOutlinedRenderer) {
  const TextBitmapPair r = RenderWithAndWithoutHighlight(RENDER_OUTLINED);
  const uint16_t back = ColorToRgb565(kHighlightBack), colour = ColorToRgb565(kHighlight);
  int left = -1, right = -1, ink = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint16_t p = r.lit[size_t(y) * r.width + x];
      if (p != back && p != colour) continue;
      if (left < 0 || x < left) left = x;
      right = std::max(right, x);
      ink += p == colour;
    }
  EXPECT_EQ(right - left, r.advanceOfB);
  EXPECT_GT(ink, 20);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint16_t p = r.lit[size_t(y) * r.width + x];
      if (x >= left && x <= right) {
        EXPECT_TRUE(p == back || p == colour) << x << "," << y;
      } else if (x < left - 1 || x > right + 1) {
        EXPECT_EQ(p, r.plain[size_t(y) * r.width + x]) << x << "," << y;
      }
    }
}

// Text blended straight onto the target, and text from the atlas: the cell is filled on the
// target from the line's top row down to one row below the line (its bottom edge is inclusive),
// the glyph is blended over that background in the highlight colour.
TEST(Highlight, DirectAndCachedText) {
  GlyphCacheFont font;
  font.SetStyle(RENDER_SMOOTH);
  font.SetTextColor(kNavy, 1);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 20), 1);
  font.SetCacheEnabled(1);
  ASSERT_EQ(font.SetCharset(u"A B C", 1), 1);
  const uint16_t white = 0xFFFF, back = ColorToRgb565(kHighlightBack);
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "atlas" : "direct");
    PixelMemory plain(90, 40, white), lit(90, 40, white);
    font.ClearHighlight();
    if (cached)
      ASSERT_EQ(font.DrawCachedText(plain.view, 4, 6, u"A B C", 0), 1);
    else
      ASSERT_EQ(font.DrawTextDirect(plain.view, 4, 6, u"A B C", 0), 1);
    font.SetHighlight(2, 1, kHighlight, kHighlightBack);
    if (cached)
      ASSERT_EQ(font.DrawCachedText(lit.view, 4, 6, u"A B C", 0), 1);
    else
      ASSERT_EQ(font.DrawTextDirect(lit.view, 4, 6, u"A B C", 0), 1);
    HighlightCell cell;
    ASSERT_TRUE(OnlyTheCellDiffers(plain.pixels, lit.pixels, 90, white, back, &cell));
    EXPECT_EQ(cell.top, 6);
    EXPECT_EQ(cell.bottom, 6 + font.LineHeight());
    if (cached) {
      EXPECT_EQ(cell.width(), font.FindGlyph(u'B')->width);
    } else {
      GlyphImage b;
      ASSERT_EQ(font.RenderGlyph(u'B', &b, GLYPH_METRICS), 1);
      EXPECT_EQ(cell.width(), b.advance + 1);
      Font::FreeGlyphImage(&b);
    }
    int ink = 0;
    for (int y = cell.top; y <= cell.bottom; ++y)
      for (int x = cell.left; x <= cell.right; ++x)
        if (lit.At(x, y) != back) {
          ++ink;
          EXPECT_TRUE(lit.At(x, y) == ColorToRgb565(kHighlight) || IsHighlightBlend(lit.At(x, y), back))
              << x << "," << y;
        }
    EXPECT_GT(ink, 20);
  }
}

// A cached text bitmap: the highlighted cell, its atlas width without the extra column, holds
// the glyph recoloured solid in the highlight colour on the highlight background.
TEST(Highlight, CachedTextBitmap) {
  GlyphCacheFont font;
  font.SetTextColor(kNavy, 1);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 20), 1);
  font.SetCacheEnabled(1);
  ASSERT_EQ(font.SetCharset(u"A B C", 1), 1);
  PixelView plain, lit;
  font.RenderCachedTextBitmap(&plain, u"A B C", 0);
  font.SetHighlight(2, 1, kHighlight, kHighlightBack);
  font.RenderCachedTextBitmap(&lit, u"A B C", 0);
  ASSERT_NE(lit.bits, nullptr);
  const std::vector<uint16_t> before = ReadView(plain), after = ReadView(lit);
  HighlightCell cell;
  ASSERT_TRUE(OnlyTheCellDiffers(before, after, plain.width, uint16_t(font.NativeKey()),
                                 ColorToRgb565(kHighlightBack), &cell));
  EXPECT_EQ(cell.width(), font.FindGlyph(u'B')->width - font.ExtraWidth());
  EXPECT_EQ(cell.top, 0);
  EXPECT_EQ(cell.bottom, lit.height - 1);
  int ink = 0;
  for (int y = cell.top; y <= cell.bottom; ++y)
    for (int x = cell.left; x <= cell.right; ++x) {
      const uint16_t p = after[size_t(y) * lit.width + x];
      if (p == ColorToRgb565(kHighlightBack)) continue;
      ++ink;
      EXPECT_EQ(p, ColorToRgb565(kHighlight)) << x << "," << y;
    }
  EXPECT_GT(ink, 20);
  font.FreeBitmap(&plain);
  font.FreeBitmap(&lit);
}

// Golden images of Latin and Cyrillic text in the three styles. The size is one at which the
// face's underline is at least a pixel thick, so the underlined line shows it.
class TextGolden : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TextGolden, LatinAndCyrillic) {
  const uint32_t style = GetParam();
  GlyphCacheFont font;
  font.SetStyle(style);
  font.SetTextColor(kNavy, 1);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 24), 1);
  const uint16_t background = ColorToRgb565(0xC0E0F0);
  PixelMemory m(260, 64, background);
  ASSERT_EQ(font.DrawText(m.view, 3, 2, u"Navigate: AV 42 km", 0), 1);
  font.SetStyleFlags(FONT_UNDERLINE);
  ASSERT_EQ(font.DrawText(m.view, 3, 32, u"Навигация, ёж", 0), 1);
  static const char* const names[] = {"draw_text_mono", "draw_text_smooth", "draw_text_outlined"};
  EXPECT_TRUE(MatchesGolden(names[style], m.view));
  // The mono and outlined renderers draw the underline: a row under the second line that is
  // covered across the text, which no row of glyphs is.
  int32_t width = 0;
  font.MeasureText(u"Навигация, ёж", 0, &width, nullptr);
  int widest = 0;
  for (int y = 32; y < 64; ++y) {
    int covered = 0;
    for (int x = 3; x < 3 + width; ++x) covered += m.At(x, y) != background;
    widest = std::max(widest, covered);
  }
  if (style == RENDER_SMOOTH)
    EXPECT_LT(widest, width * 9 / 10);
  else
    EXPECT_GE(widest, width * 9 / 10);
  // The same texts from the atlas.
  if (style == RENDER_SMOOTH) {
    font.SetStyleFlags(0);
    font.SetCacheEnabled(1);
    ASSERT_EQ(font.SetCharset(u"Navigate: AV 42 kmНавигация, ёж", 1), 1);
    PixelMemory cached(260, 64, background);
    font.DrawCachedText(cached.view, 3, 2, u"Navigate: AV 42 km", 0);
    font.DrawCachedText(cached.view, 3, 32, u"Навигация, ёж", 0);
    EXPECT_TRUE(MatchesGolden("draw_text_cached", cached.view));
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, TextGolden,
                         ::testing::Values(RENDER_MONO, RENDER_SMOOTH, RENDER_OUTLINED));
}  // namespace

}  // namespace nivalo
