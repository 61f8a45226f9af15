#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "draw/font.h"
#include "support/allocation_probe.h"
#include "support/temp_folder.h"
#include "text3d_fixture.h"

namespace nivalo {

namespace {

struct FontFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(font.LoadFile(DejaVuSansPath().c_str(), 0, 16, 0), 1);
  }
  Font font;
};

TEST(FontFile, WholeFileIsReadAndSharedByLaterFonts) {
  ResetFontFileBufferForTests();
  {
    Font missing;
    EXPECT_EQ(missing.LoadFile("/no/such/font.ttf", 0, 16, 0), 0);
    EXPECT_FALSE(missing.HasFace());
  }
  Font first, second;
  ASSERT_EQ(first.LoadFile(DejaVuSansPath().c_str(), 0, 16, 0), 1);
  // DejaVuSans.ttf is larger than the device's fixed buffer; the face sees the whole file.
  EXPECT_EQ(FontFileBufferOfProcess().size, std::filesystem::file_size(DejaVuSansPath()));
  EXPECT_GT(FontFileBufferOfProcess().size, 520000u);
  // Once loaded, every later font uses the same bytes whatever file it names.
  EXPECT_EQ(second.LoadFile("/no/such/font.ttf", 0, 16, 0), 1);
  int32_t w1 = 0, w2 = 0;
  first.MeasureText(u"Ж", 0, &w1, nullptr);
  second.MeasureText(u"Ж", 0, &w2, nullptr);
  EXPECT_EQ(w1, w2);
  EXPECT_STREQ(second.FileName(), "/no/such/font.ttf");
}

// The font file is mapped, not read: what lies after its tables costs nothing of its size.
TEST(FontFile, AFileWithMuchAppendedIsNotHeldInMemory) {
  testing_support::TempFolder dir;
  {
    std::ifstream in(DejaVuSansPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.append(size_t(16) << 20, '\0');
    dir.WriteFile("padded.ttf", bytes);
  }
  ResetFontFileBufferForTests();
  {
    Font font;
    testing_support::AllocationProbe probe;
    ASSERT_EQ(font.LoadFile(dir.Path("padded.ttf").c_str(), 0, 16, 0), 1);
    int32_t width = 0;
    font.MeasureText(u"Ж", 0, &width, nullptr);
    EXPECT_GT(width, 0);
    EXPECT_LT(probe.Peak(), size_t(1) << 20);
  }
  ResetFontFileBufferForTests();
}

TEST(FontFile, SetPixelSizeNeedsALoadedFile) {
  Font font;
  EXPECT_EQ(font.SetPixelSize(12), 0);
  int32_t w = 0;
  EXPECT_EQ(font.MeasureText(u"abc", 0, &w, nullptr), 0);
}

TEST_F(FontFixture, MetricsFollowThePixelSize) {
  EXPECT_EQ(font.LineHeight(), font.Ascent() - font.Descent() + 1);
  EXPECT_GT(font.Ascent(), 10);
  EXPECT_LE(font.Descent(), 0);
  EXPECT_EQ(font.BoldExtra(), 1);
  const int32_t small = font.LineHeight();
  ASSERT_EQ(font.SetPixelSize(32), 1);
  EXPECT_GT(font.LineHeight(), small + 10);
  EXPECT_EQ(font.BoldExtra(), 3);
}

TEST_F(FontFixture, LatinAndCyrillicTextsMeasure) {
  struct Case {
    const char16_t* text;
    int32_t minWidth, maxWidth;
  } cases[] = {{u"Navigate", 50, 80}, {u"Навигация", 60, 95}, {u"ёЁ", 10, 25}, {u"", 0, 0}};
  for (const Case& c : cases) {
    int32_t w = -1, h = -1;
    ASSERT_EQ(font.MeasureText(c.text, 0, &w, &h), 1);
    EXPECT_GE(w, c.minWidth);
    EXPECT_LE(w, c.maxWidth);
    EXPECT_EQ(h, font.LineHeight());  // the line height, not the ink height
  }
  EXPECT_EQ(font.MeasureText(nullptr, 0, nullptr, nullptr), 0);
  int32_t whole = 0, two = 0;
  font.MeasureText(u"Navigate", 0, &whole, nullptr);
  font.MeasureText(u"Navigate", 2, &two, nullptr);
  EXPECT_LT(two, whole);
}

TEST_F(FontFixture, KerningPairsMeasureNarrower) {
  ASSERT_TRUE(font.HasKerning());
  for (const char16_t* pair : {u"AV", u"To", u"LT"}) {
    const char16_t a[2] = {pair[0], 0}, b[2] = {pair[1], 0};
    int32_t wa = 0, wb = 0, wab = 0;
    font.MeasureText(a, 0, &wa, nullptr);
    font.MeasureText(b, 0, &wb, nullptr);
    font.MeasureText(pair, 0, &wab, nullptr);
    EXPECT_LT(wab, wa + wb) << char(pair[0]) << char(pair[1]);
  }
}

TEST_F(FontFixture, BoldGlyphsGrowByTheBoldExtraAndSaturate) {
  ASSERT_EQ(font.SetPixelSize(30), 1);
  GlyphImage plain, bold;
  ASSERT_EQ(font.RenderGlyph(u'l', &plain, GLYPH_METRICS | GLYPH_GREY), 1);
  font.SetStyleFlags(FONT_BOLD);
  ASSERT_EQ(font.RenderGlyph(u'l', &bold, GLYPH_METRICS | GLYPH_GREY), 1);
  EXPECT_EQ(bold.right - bold.left, plain.right - plain.left + font.BoldExtra());
  EXPECT_EQ(bold.grey.width, plain.grey.width + font.BoldExtra());
  int full = 0;
  for (int32_t i = 0; i < bold.grey.rows * bold.grey.pitch; ++i) full += bold.grey.buffer[i] == 255;
  EXPECT_GT(full, 0);
  Font::FreeGlyphImage(&plain);
  Font::FreeGlyphImage(&bold);
  // Mono bitmaps hold 0 or 1 per pixel, one byte each.
  font.SetStyleFlags(0);
  GlyphImage mono;
  ASSERT_EQ(font.RenderGlyph(u'Ж', &mono, GLYPH_METRICS | GLYPH_MONO), 1);
  EXPECT_EQ(mono.ready & (GLYPH_MONO | GLYPH_METRICS), GLYPH_MONO | GLYPH_METRICS);
  EXPECT_EQ(mono.mono.pitch % 8, 0);
  for (int32_t i = 0; i < mono.mono.rows * mono.mono.pitch; ++i) EXPECT_LE(mono.mono.buffer[i], 1);
  Font::FreeGlyphImage(&mono);
  EXPECT_EQ(mono.mono.buffer, nullptr);
}

TEST_F(FontFixture, ItalicAddsTheSlantToTheBox) {
  GlyphImage plain, italic;
  font.RenderGlyph(u'I', &plain, GLYPH_METRICS);
  font.SetStyleFlags(FONT_ITALIC);
  font.RenderGlyph(u'I', &italic, GLYPH_METRICS | GLYPH_MONO);
  const int32_t slant = int32_t(std::ceil(float(font.LineHeight()) * 0.207f));
  EXPECT_EQ(italic.right - italic.left, plain.right - plain.left + slant);
  Font::FreeGlyphImage(&plain);
  Font::FreeGlyphImage(&italic);
}

// Ink columns of each row of a mono bitmap: first and last, or (−1, −1) for an empty row.
std::vector<std::pair<int, int>> RowEdges(const GlyphBitmap& b) {
  std::vector<std::pair<int, int>> rows;
  for (int32_t r = 0; r < b.rows; ++r) {
    int first = -1, last = -1;
    for (int32_t c = 0; c < b.width; ++c)
      if (b.buffer[r * b.pitch + c]) {
        if (first < 0) first = c;
        last = c;
      }
    rows.push_back({first, last});
  }
  return rows;
}

// The italic shear moves every outline point right by about 0.207 of its height above the
// baseline: the upright bar of 'I' leans right, by 0.207 x its height from its foot to its top,
// and keeps its thickness.
TEST_F(FontFixture, ItalicLeansTheGlyphToTheRight) {
  ASSERT_EQ(font.SetPixelSize(40), 1);
  GlyphImage plain, italic;
  ASSERT_EQ(font.RenderGlyph(u'I', &plain, GLYPH_METRICS | GLYPH_MONO), 1);
  font.SetStyleFlags(FONT_ITALIC);
  ASSERT_EQ(font.RenderGlyph(u'I', &italic, GLYPH_METRICS | GLYPH_MONO), 1);
  const auto upright = RowEdges(plain.mono), leaning = RowEdges(italic.mono);
  ASSERT_GE(upright.size(), 20u);
  ASSERT_EQ(leaning.size(), upright.size());
  const int thickness = upright[0].second - upright[0].first;
  for (const auto& row : upright) EXPECT_EQ(row, upright[0]);  // the upright bar does not lean
  for (size_t r = 1; r < leaning.size(); ++r) {
    EXPECT_LE(leaning[r].first, leaning[r - 1].first) << r;  // never leans back going down
    EXPECT_NEAR(leaning[r].second - leaning[r].first, thickness, 1) << r;
  }
  const double lean = leaning.front().first - leaning.back().first;
  EXPECT_NEAR(lean, 0.207 * double(leaning.size() - 1), 1.0);
  EXPECT_NEAR(leaning.front().second - leaning.back().second, lean, 1.0);  // the whole bar leans
  Font::FreeGlyphImage(&plain);
  Font::FreeGlyphImage(&italic);
}

TEST(FontStyle, ExtraWidthFollowsTheStyle) {
  Font font;
  font.SetStyle(RENDER_SMOOTH);
  EXPECT_EQ(font.ExtraWidth(), 0);
  font.SetStyle(RENDER_MONO);
  EXPECT_EQ(font.ExtraWidth(), 1);
  font.SetStyle(RENDER_OUTLINED);
  EXPECT_EQ(font.ExtraWidth(), 1);
}
}  // namespace

}  // namespace nivalo
