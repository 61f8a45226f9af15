/*
 * Exercises Font from loading a file to measuring text and rendering glyphs, with real DejaVu
 * fonts, and checks FontBytesExtent on small font files built in memory. The font bytes live in
 * one buffer for the whole process: the first successful load fills it, and later fonts use it
 * whatever path they name. Tests that depend on which file is read therefore reset that buffer
 * before loading. Those that load a temporary copy reset it again at the end, so that later tests
 * do not inherit its bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Gives each test a fresh font at 16 pixels. The load only reads DejaVuSans if the shared buffer
// is empty, so earlier tests must leave that buffer either reset or holding this font. A failed
// assertion here keeps the test body from running.
struct FontFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(font.LoadFile(DejaVuSansPath().c_str(), 0, 16, 0), 1);
  }
  Font font;
};

TEST(FontFile, WholeFileIsReadAndSharedByLaterFonts) {
  ResetFontFileBufferForTests();
  {
    // A failed load must leave the shared buffer unfilled, or the load of the real font further
    // down would not read its file.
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
  // Equal widths for a Cyrillic letter show that the second font really has a working face,
  // although its path does not exist.
  int32_t w1 = 0, w2 = 0;
  first.MeasureText(u"Ж", 0, &w1, nullptr);
  second.MeasureText(u"Ж", 0, &w2, nullptr);
  EXPECT_EQ(w1, w2);
  // The font keeps the name it was given, even though its bytes came from another file.
  EXPECT_STREQ(second.FileName(), "/no/such/font.ttf");
}

// Only the font's own bytes are read: what lies after its tables costs nothing of its size.
TEST(FontFile, AFileWithMuchAppendedIsNotHeldInMemory) {
  testing_support::TempFolder dir;
  {
    std::ifstream in(DejaVuSansPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Adds 16 MiB of zeros. The string is gone when this block ends, before the probe starts, so
    // it does not count towards the peak.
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
    // The limit is 1 MiB while the file is over 16 MiB, so holding the whole file, even briefly,
    // fails here. Measuring a glyph first makes sure the part that was kept is usable.
    EXPECT_LT(probe.Peak(), size_t(1) << 20);
  }
  ResetFontFileBufferForTests();
}

// What the font makes of each character of `text`: glyph, measures and grey coverage.
std::string Rendering(Font& font, std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    GlyphImage glyph;
    if (font.RenderGlyph(c, &glyph, GLYPH_METRICS | GLYPH_GREY) != 1) {
      // A failure leaves a mark in the result, so it shows up in a comparison and can be searched
      // for.
      out += "failed;";
    } else {
      for (int32_t v : {int32_t(glyph.glyphIndex), glyph.left, glyph.right, glyph.top,
                        glyph.bottom, glyph.advance, glyph.grey.rows, glyph.grey.width,
                        glyph.grey.pitch})
        out += std::to_string(v) + ',';
      // Characters without ink, such as the spaces in the test texts, may have no bitmap; their
      // measures are still recorded above.
      if (glyph.grey.buffer != nullptr)
        out.append(reinterpret_cast<const char*>(glyph.grey.buffer),
                   size_t(glyph.grey.rows) * size_t(glyph.grey.pitch));
      out += ';';
    }
    Font::FreeGlyphImage(&glyph);
  }
  return out;
}

// The font file copied over in place while the program runs (as a card update or an unzip does),
// then cut: the font in use keeps the bytes it was loaded from, and glyphs it had not drawn yet
// still come from them.
TEST(FontFile, AFontRewrittenAndCutUnderTheRunningProgramKeepsItsOwnBytes) {
  const std::string other = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  ASSERT_TRUE(std::filesystem::exists(other));
  // No character of the second text occurs in the first, so all its glyphs are rendered for the
  // first time after the file has been overwritten.
  const std::u16string first = u"Navigate", later = u"Маршрут готов 1234", last = u"Жёлтый QWZ";
  std::string expectedLater, expectedLast;
  ResetFontFileBufferForTests();
  {
    // The expected renderings are taken from the untouched font before anything is changed.
    Font reference;
    ASSERT_EQ(reference.LoadFile(DejaVuSansPath().c_str(), 0, 24, 0), 1);
    expectedLater = Rendering(reference, later);
    expectedLast = Rendering(reference, last);
  }
  // Without this reset the font below would take the reference's bytes from the shared buffer and
  // never read the temporary copy, and the test would pass without proving anything.
  ResetFontFileBufferForTests();

  testing_support::TempFolder dir;
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  dir.WriteFile("DejaVuSans.ttf", bytesOf(DejaVuSansPath()));
  const std::string path = dir.Path("DejaVuSans.ttf");
  {
    Font font;
    ASSERT_EQ(font.LoadFile(path.c_str(), 0, 24, 0), 1);
    EXPECT_EQ(Rendering(font, first).find("failed"), std::string::npos);
    {
      // In place: the same file, emptied and written again.
      std::ofstream over(path, std::ios::binary | std::ios::trunc);
      // The bold font has other shapes and widths, so a font that went back to the file would
      // render the next text differently.
      const std::string bold = bytesOf(other);
      over.write(bold.data(), std::streamsize(bold.size()));
    }
    // Comparing inside EXPECT_TRUE keeps the binary strings out of the failure message.
    EXPECT_TRUE(Rendering(font, later) == expectedLater);
    // Cutting the file is harsher than rewriting it: reads past byte 1000 now find nothing, and a
    // memory mapping of the file would fault there.
    std::filesystem::resize_file(path, 1000);
    EXPECT_TRUE(Rendering(font, last) == expectedLast);
    int32_t width = 0;
    EXPECT_EQ(font.MeasureText(u"Готово", 0, &width, nullptr), 1);
    EXPECT_GT(width, 0);
  }
  ResetFontFileBufferForTests();
}

// Big-endian words, as font files hold them.
std::string Be(uint64_t value, int bytes) {
  std::string out;
  // The highest byte goes first, and the cast keeps the low eight bits of each shift: Be(300, 2)
  // gives the bytes 1 and 44.
  for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
  return out;
}
// A table directory of `tables` {offset, length} records, its count given apart so it can lie.
std::string Directory(uint32_t kind, const std::vector<std::pair<uint32_t, uint32_t>>& tables,
                      uint16_t count) {
  // The header takes 4 + 2 + 6 = 12 bytes and each record below 16, so a directory of two tables
  // is 44 bytes long.
  std::string out = Be(kind, 4) + Be(count, 2) + std::string(6, '\0');
  for (const auto& [offset, length] : tables) out += "tabl" + Be(0, 4) + Be(offset, 4) + Be(length, 4);
  return out;
}

TEST(FontFile, TheFontsOwnBytesReachAsFarAsItsTables) {
  // resize fills up with zero bytes; the comma then returns the resized copy.
  const auto padded = [](std::string bytes, size_t size) { return bytes.resize(size), bytes; };
  // The first record reaches furthest (200 + 100 = 300) and the second ends at 64, so taking the
  // last record's end would give the wrong extent.
  const std::string oneFont = Directory(0x00010000, {{200, 100}, {44, 20}}, 2);
  struct Case {
    const char* name;
    std::string file;
    // The expected extent: the furthest table end, cut at the file size, or 0 when a directory or
    // its records run past the file. For offset 0xFFFFFFF0 and length 0x20, a 32-bit sum would
    // wrap to 16, while the right end lies past the file and is cut to 64. In the first collection
    // the header and two offsets take 20 bytes, the first directory 28 and the filler 52, which
    // puts the second directory at 100; its table ends at 500 + 40 = 540.
    uint64_t extent;
  } cases[] = {
      {"the furthest table's end", padded(oneFont, 1000), 300},
      {"an OpenType font", padded(Directory(0x4F54544F, {{100, 60}}, 1), 400), 160},
      {"a table past the end: cut at the file's end", padded(oneFont, 250), 250},
      {"a table whose end lies past 32 bits", padded(Directory(0x00010000, {{0xFFFFFFF0u, 0x20}}, 1), 64), 64},
      {"more records than the file holds", padded(Directory(0x00010000, {{20, 4}}, 90), 200), 0},
      {"no tables: the directory itself", padded(Directory(0x00010000, {}, 0), 80), 12},
      {"shorter than a directory", "\x00\x01\x00", 0},
      {"no table directory: the whole file", padded("%!PS-AdobeFont-1.0", 500), 500},
      {"a collection: its furthest font's tables",
       padded("ttcf" + Be(0x00010000, 4) + Be(2, 4) + Be(20, 4) + Be(100, 4) +
                  Directory(0x00010000, {{300, 50}}, 1) + std::string(52, '\0') +
                  Directory(0x00010000, {{500, 40}}, 1),
              2000),
       540},
      {"a collection's signature past its fonts",
       padded("ttcf" + Be(0x00020000, 4) + Be(1, 4) + Be(28, 4) + "DSIG" + Be(100, 4) + Be(900, 4) +
                  Directory(0x00010000, {{64, 8}}, 1),
              2000),
       1000},
      {"a collection with more fonts than the file holds", padded("ttcf" + Be(0x00010000, 4) + Be(1u << 30, 4), 64), 0},
      {"a collection's font directory past the end",
       padded("ttcf" + Be(0x00010000, 4) + Be(1, 4) + Be(5000, 4), 64), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FontFileReader read = [&](uint64_t at, uint8_t* out, size_t n) {
      // The order matters: once at is known to lie within the file, the subtraction cannot wrap,
      // whereas at + n could.
      if (at > c.file.size() || n > c.file.size() - at) return false;
      std::memcpy(out, c.file.data() + at, n);
      return true;
    };
    EXPECT_EQ(FontBytesExtent(read, c.file.size()), c.extent);
  }
}

TEST(FontFile, SetPixelSizeNeedsALoadedFile) {
  Font font;
  EXPECT_EQ(font.SetPixelSize(12), 0);
  int32_t w = 0;
  EXPECT_EQ(font.MeasureText(u"abc", 0, &w, nullptr), 0);
}

TEST_F(FontFixture, MetricsFollowThePixelSize) {
  // The descent is zero or negative, so subtracting it adds the part below the baseline.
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
  // The second argument limits the number of characters; 0 means the whole string up to its
  // terminator.
  font.MeasureText(u"Navigate", 2, &two, nullptr);
  EXPECT_LT(two, whole);
}

TEST_F(FontFixture, KerningPairsMeasureNarrower) {
  ASSERT_TRUE(font.HasKerning());
  for (const char16_t* pair : {u"AV", u"To", u"LT"}) {
    // Each letter is copied into its own terminated string, so that it is measured without its
    // neighbour and without kerning.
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
  // Box and bitmap must widen by the same amount, or text spacing and ink would drift apart.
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
  // The extra width comes from the line height, not from the glyph's own height, and is rounded
  // up: a line height of 20 gives 4.14 and so 5 pixels.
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
        // The first inked column is kept, while the last moves on with every further inked pixel;
        // gaps between them go unnoticed.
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
  // With 20 rows the expected lean is already 0.207 · 19 = 3.9 pixels, well above the one-pixel
  // tolerance used below.
  ASSERT_GE(upright.size(), 20u);
  ASSERT_EQ(leaning.size(), upright.size());
  // This is the distance between the edge columns, one less than the number of inked columns; the
  // italic rows are measured the same way.
  const int thickness = upright[0].second - upright[0].first;
  for (const auto& row : upright) EXPECT_EQ(row, upright[0]);  // the upright bar does not lean
  for (size_t r = 1; r < leaning.size(); ++r) {
    EXPECT_LE(leaning[r].first, leaning[r - 1].first) << r;  // never leans back going down
    EXPECT_NEAR(leaning[r].second - leaning[r].first, thickness, 1) << r;
  }
  // Row 0 is the top of the glyph, so a lean to the right makes this difference positive.
  const double lean = leaning.front().first - leaning.back().first;
  EXPECT_NEAR(lean, 0.207 * double(leaning.size() - 1), 1.0);
  EXPECT_NEAR(leaning.front().second - leaning.back().second, lean, 1.0);  // the whole bar leans
  Font::FreeGlyphImage(&plain);
  Font::FreeGlyphImage(&italic);
}

TEST(FontStyle, ExtraWidthFollowsTheStyle) {
  // No file is loaded here: the extra width depends on the style alone.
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
