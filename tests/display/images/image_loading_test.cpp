// Image loading: PNG through libpng, BMP by our own decoder, JPEG and GIF through stb_image,
// from files and from bitmap resources; damaged images are refused cleanly.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "display/core/display_fixture.h"
#include "display/image_loader.h"
#include "display/resources.h"
#include "display/images/image_builders.h"
#include "support/allocation_probe.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace nivalo {

using display_test::PixelsMatch;
using display_test::Screen;
using image_test::Bmp;
using image_test::Bytes;
using image_test::EncodeRows;
using image_test::Png;

namespace {

uint16_t Rgb(uint32_t rgb) { return PackRgb565(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }
uint16_t Grey(uint32_t v) { return PackRgb565(v, v, v); }

class ImageLoadingTest : public ::testing::Test {
 protected:
  HRESULT Decode(const Bytes& bytes, uint32_t flags = SURFACE_SYSTEM_MEMORY) {
    return DecodeImage(screen.device.state(), flags, &image, bytes.data(), bytes.size());
  }
  bool Unlocked() const { return !(image.flags() & SURFACE_LOCKED); }

  Screen screen;
  Surface image{&screen.device};
};

// ---- PNG ------------------------------------------------------------------------------------

TEST_F(ImageLoadingTest, PngRgbAndRgbaStoreTruncated565) {
  const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x070307};
  Png rgb{3, 2, PNG_COLOR_TYPE_RGB, 8};
  Png rgba{3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  for (int y = 0; y < 2; ++y) {
    Bytes a, b;
    for (int x = 0; x < 3; ++x) {
      const uint32_t c = colours[y * 3 + x];
      for (uint8_t v : {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}) {
        a.push_back(v);
        b.push_back(v);
      }
      b.push_back(uint8_t(40 * (y * 3 + x)));
    }
    rgb.rows.push_back(a);
    rgba.rows.push_back(b);
  }
  auto expected = [&](int32_t x, int32_t y) { return Rgb(colours[y * 3 + x]); };
  ASSERT_EQ(Decode(rgb.Encode()), GFX_OK);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_TRUE(PixelsMatch(image, expected));
  EXPECT_TRUE(Unlocked());
  ASSERT_EQ(Decode(rgba.Encode()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, expected));
  // The alpha channel as a grey image.
  ASSERT_EQ(Decode(rgba.Encode(), SURFACE_SYSTEM_MEMORY | SURFACE_ALPHA_AS_GREY), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t y) { return Grey(40 * (y * 3 + x)); }));
  // An image without alpha has the opaque filler.
  ASSERT_EQ(Decode(rgb.Encode(), SURFACE_SYSTEM_MEMORY | SURFACE_ALPHA_AS_GREY), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t, int32_t) { return uint16_t(0xFFFF); }));
}

TEST_F(ImageLoadingTest, PngPaletteExpandsAndItsTransparencyBecomesAGreyMask) {
  Png pal{4, 1, PNG_COLOR_TYPE_PALETTE, 4};
  pal.palette = {0x000000, 0xFF00FF, 0x80C040, 0xFFFFFF};
  pal.rows = {{0x12, 0x30}};  // indexes 1, 2, 3, 0
  ASSERT_EQ(Decode(pal.Encode()), GFX_OK);
  const uint16_t want[4] = {Rgb(0xFF00FF), Rgb(0x80C040), Rgb(0xFFFFFF), Rgb(0x000000)};
  EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t) { return want[x]; }));

  pal.transparency = {0xFF, 0x00};  // index 1 transparent, the rest opaque
  ASSERT_EQ(Decode(pal.Encode()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t) { return want[x]; }));
  ASSERT_EQ(Decode(pal.Encode(), SURFACE_SYSTEM_MEMORY | SURFACE_ALPHA_AS_GREY), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t) { return x == 0 ? 0x0000 : 0xFFFF; }));

  Png pal8{2, 2, PNG_COLOR_TYPE_PALETTE, 8};
  pal8.palette = {0x102030, 0xA0B0C0, 0xFF8000};
  pal8.rows = {{2, 0}, {1, 2}};
  ASSERT_EQ(Decode(pal8.Encode()), GFX_OK);
  const uint32_t idx[2][2] = {{2, 0}, {1, 2}};
  EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) { return Rgb(pal8.palette[idx[y][x]]); }));
}

TEST_F(ImageLoadingTest, PngGreyImagesOfEveryDepthBecomeGrey565) {
  Png grey8{3, 1, PNG_COLOR_TYPE_GRAY, 8};
  grey8.rows = {{0, 128, 255}};
  ASSERT_EQ(Decode(grey8.Encode()), GFX_OK);
  const uint8_t g8[3] = {0, 128, 255};
  EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t) { return Grey(g8[x]); }));

  Png grey2{4, 1, PNG_COLOR_TYPE_GRAY, 2};
  grey2.rows = {{0x1B}};  // levels 0, 1, 2, 3 -> 0, 85, 170, 255
  ASSERT_EQ(Decode(grey2.Encode()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t) { return Grey(85 * x); }));

  Png greyAlpha{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8};
  greyAlpha.rows = {{200, 10, 60, 250}};
  ASSERT_EQ(Decode(greyAlpha.Encode()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t) { return Grey(x ? 60 : 200); }));
  ASSERT_EQ(Decode(greyAlpha.Encode(), SURFACE_SYSTEM_MEMORY | SURFACE_ALPHA_AS_GREY), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t) { return Grey(x ? 250 : 10); }));

  Png grey16{2, 1, PNG_COLOR_TYPE_GRAY, 16};
  grey16.rows = {{0xAB, 0xFF, 0x12, 0x00}};
  ASSERT_EQ(Decode(grey16.Encode()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t) { return Grey(x ? 0x12 : 0xAB); }));
}

TEST_F(ImageLoadingTest, Png16BitKeepsTheHighByte) {
  Png rgb16{1, 2, PNG_COLOR_TYPE_RGB, 16};
  rgb16.rows = {{0xF0, 0x0F, 0x80, 0xFF, 0x08, 0x01}, {0x00, 0xFF, 0xFF, 0x00, 0x7F, 0xFF}};
  ASSERT_EQ(Decode(rgb16.Encode()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t, int32_t y) {
    return y == 0 ? PackRgb565(0xF0, 0x80, 0x08) : PackRgb565(0x00, 0xFF, 0x7F);
  }));
  Png rgba16{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16};
  rgba16.rows = {{0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0xFF}};
  ASSERT_EQ(Decode(rgba16.Encode(), SURFACE_SYSTEM_MEMORY | SURFACE_ALPHA_AS_GREY), GFX_OK);
  EXPECT_EQ(image.PixelAt(0, 0), Grey(0x44));
}

TEST_F(ImageLoadingTest, DamagedOrInterlacedPngIsRefused) {
  Png good{8, 8, PNG_COLOR_TYPE_RGB, 8};
  good.rows.assign(8, Bytes(24, 0x5A));
  const Bytes bytes = good.Encode();
  ASSERT_EQ(Decode(bytes), GFX_OK);

  Png interlaced = good;
  interlaced.interlaced = true;
  EXPECT_EQ(Decode(interlaced.Encode()), GFX_E_BAD_IMAGE);

  for (size_t cut : {size_t(8), size_t(20), size_t(33), bytes.size() - 20}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(Decode(Bytes(bytes.begin(), bytes.begin() + cut)), GFX_E_BAD_IMAGE);
    EXPECT_TRUE(Unlocked());
  }
  Bytes badCrc = bytes;
  badCrc[29] ^= 0x40;  // IHDR's CRC
  EXPECT_EQ(Decode(badCrc), GFX_E_BAD_IMAGE);

  Png tooWide{kMaxImageSide + 1, 1, PNG_COLOR_TYPE_GRAY, 8};
  tooWide.rows = {Bytes(kMaxImageSide + 1)};
  EXPECT_EQ(Decode(tooWide.Encode()), GFX_E_BAD_IMAGE);
}

// ---- BMP ------------------------------------------------------------------------------------

// A palette pattern used by the depth tests.
uint32_t Pattern(int32_t x, int32_t y, uint32_t colours) { return uint32_t(x * 7 + y * 3) % colours; }

TEST_F(ImageLoadingTest, BmpOfEachSupportedDepthMatchesPixelForPixel) {
  const std::vector<uint32_t> palette16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                           0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  std::vector<uint32_t> palette256;
  for (uint32_t i = 0; i < 256; ++i) palette256.push_back(i * 0x010305 & 0xFFFFFF);
  struct Case {
    int bpp;
    std::vector<uint32_t> palette;
  };
  const Case cases[] = {{1, {0x000000, 0xFFFFFF}}, {4, palette16}, {8, palette256}, {24, {}}};
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.bpp << " bits, top-down " << topDown);
      const int32_t w = 13, h = 5;  // odd width: rows are padded
      auto value = [&](int32_t x, int32_t y) {
        return c.bpp == 24 ? uint32_t(x * 0x130000 + y * 0x002900 + (x ^ y) * 0x11) & 0xFFFFFF
                           : Pattern(x, y, uint32_t(c.palette.size()));
      };
      Bmp bmp{w, topDown ? -h : h, uint16_t(c.bpp)};
      bmp.palette = c.palette;
      bmp.pixels = EncodeRows(w, h, c.bpp, topDown, value);
      ASSERT_EQ(Decode(bmp.File()), GFX_OK);
      EXPECT_EQ(image.GetWidth(), w);
      EXPECT_EQ(image.GetHeight(), h);
      EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) {
        return Rgb(c.bpp == 24 ? value(x, y) : c.palette[value(x, y)]);
      }));
      EXPECT_TRUE(Unlocked());
    }
  }
}

TEST_F(ImageLoadingTest, DecodedPixelsFollowTheLayoutOfEveryOrientation) {
  Bmp bmp{5, 3, 24};
  auto colour = [](int32_t x, int32_t y) { return uint32_t(x * 0x300000 + y * 0x004400 + 0x11); };
  bmp.pixels = EncodeRows(5, 3, 24, false, colour);
  for (uint32_t o : {ORIENT_90, ORIENT_180, ORIENT_270, ORIENT_0}) {
    SCOPED_TRACE(o);
    ASSERT_EQ(screen.display.SetOrientation(o), GFX_OK);
    ASSERT_EQ(Decode(bmp.File()), GFX_OK);
    EXPECT_EQ(image.stamp(), o);
    EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) { return Rgb(colour(x, y)); }));
  }
}

TEST_F(ImageLoadingTest, BmpWithV4AndV5HeadersReadsThePaletteBehindTheWholeHeader) {
  for (uint32_t header : {40u, 108u, 124u}) {
    SCOPED_TRACE(header);
    Bmp bmp{3, 2, 8, 0, header, {0x102030, 0x405060, 0x708090}};
    bmp.pixels = EncodeRows(3, 2, 8, false, [](int32_t x, int32_t y) { return uint32_t(x + y) % 3; });
    ASSERT_EQ(Decode(bmp.File()), GFX_OK);
    EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) { return Rgb(bmp.palette[(x + y) % 3]); }));
    // The resource form keeps the pixels right behind the table.
    ASSERT_EQ(DecodeBmp(SURFACE_SYSTEM_MEMORY, &image, bmp.Resource().data(), bmp.Resource().size(),
                        BmpForm::Resource),
              GFX_OK);
    EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) { return Rgb(bmp.palette[(x + y) % 3]); }));
  }
}

TEST_F(ImageLoadingTest, Rle8RunsEscapesAndPadding) {
  Bmp bmp{6, 3, 8, 1};
  bmp.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // Bottom row: 3 x red, absolute run 2 3 4 (odd: one pad byte), end of line.
  // Middle row: delta (+2, +0) then 2 x white; end of line.
  // Top row: 8 x green (the last two fall off the right edge), end of bitmap.
  bmp.pixels = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 0, 2, 4, 0, 0, 8, 2, 0, 1};
  ASSERT_EQ(Decode(bmp.File()), GFX_OK);
  const char* rows[3] = {"GGGGGG", "..WW..", "RRRGBW"};
  EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) {
    switch (rows[y][x]) {
      case 'R': return Rgb(0xFF0000);
      case 'G': return Rgb(0x00FF00);
      case 'B': return Rgb(0x0000FF);
      case 'W': return Rgb(0xFFFFFF);
      default: return uint16_t(0);
    }
  }));
}

TEST_F(ImageLoadingTest, Rle4AbsoluteRunsPadToWholeWords) {
  Bmp bmp{8, 2, 4, 2};
  bmp.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Row 0: absolute 3 pixels (two bytes, no pad) 1 2 3, then absolute 5 pixels (three bytes and
  // a pad) 3 2 1 2 3. Row 1: encoded run of 5 alternating 1/2, end of bitmap.
  bmp.pixels = {0, 3, 0x12, 0x30, 0, 5, 0x32, 0x12, 0x30, 0xEE, 0, 0, 5, 0x12, 0, 1};
  ASSERT_EQ(Decode(bmp.File()), GFX_OK);
  const int bottom[8] = {1, 2, 3, 3, 2, 1, 2, 3}, top[8] = {1, 2, 1, 2, 1, 0, 0, 0};
  EXPECT_TRUE(PixelsMatch(image, [&](int32_t x, int32_t y) {
    return Rgb(bmp.palette[y == 1 ? bottom[x] : top[x]]);
  }));
}

TEST_F(ImageLoadingTest, DamagedOrUnsupportedBmpIsRefusedAndLeavesTheSurfaceUnlocked) {
  Bmp good{4, 2, 8, 0, 40, {0x000000, 0xFFFFFF}};
  good.pixels = EncodeRows(4, 2, 8, false, [](int32_t x, int32_t) { return uint32_t(x & 1); });
  ASSERT_EQ(Decode(good.File()), GFX_OK);

  struct Case {
    const char* what;
    std::function<void(Bmp&)> change;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"16 bits", [](Bmp& b) { b.bitsPerPixel = 16; b.pixels.assign(16, 0); }, nullptr},
      {"32 bits", [](Bmp& b) { b.bitsPerPixel = 32; b.pixels.assign(32, 0); }, nullptr},
      {"2 bits", [](Bmp& b) { b.bitsPerPixel = 2; }, nullptr},
      {"0 bits", [](Bmp& b) { b.bitsPerPixel = 0; }, nullptr},
      {"bit fields", [](Bmp& b) { b.compression = 3; }, nullptr},
      {"RLE8 on 4 bits", [](Bmp& b) { b.compression = 1; b.bitsPerPixel = 4; }, nullptr},
      {"zero width", [](Bmp& b) { b.width = 0; }, nullptr},
      {"negative width", [](Bmp& b) { b.width = -4; }, nullptr},
      {"zero height", [](Bmp& b) { b.height = 0; }, nullptr},
      {"huge width", [](Bmp& b) { b.width = 1 << 30; }, nullptr},
      {"core header", [](Bmp& b) { b.headerSize = 12; }, nullptr},
      {"index past the palette", [](Bmp& b) { b.pixels[5] = 2; }, nullptr},
      {"palette past the data", [](Bmp& b) { b.coloursUsed = 1000; }, nullptr},
      {"palette count overflow", [](Bmp& b) { b.coloursUsed = 0xFFFFFFFF; }, nullptr},
      {"rows cut short", nullptr, [](Bytes& f) { f.resize(f.size() - 3); }},
      {"zero pixel offset", nullptr, [](Bytes& f) { image_test::Poke32(f, 10, 0); }},
      {"pixel offset past the end", nullptr, [](Bytes& f) { image_test::Poke32(f, 10, 5000); }},
      {"header size past the end", nullptr, [](Bytes& f) { image_test::Poke32(f, 14, 0x7FFFFFFF); }},
      {"only the file header", nullptr, [](Bytes& f) { f.resize(20); }},
      {"RLE without end of bitmap", [](Bmp& b) { b.compression = 1; b.pixels = {2, 1, 0, 0}; }, nullptr},
      {"RLE absolute run past the data", [](Bmp& b) { b.compression = 1; b.pixels = {0, 9, 1}; }, nullptr},
      {"RLE delta past the data", [](Bmp& b) { b.compression = 1; b.pixels = {0, 2, 1}; }, nullptr},
      {"RLE index past the palette", [](Bmp& b) { b.compression = 1; b.pixels = {2, 7, 0, 1}; }, nullptr},
      {"RLE top-down", [](Bmp& b) { b.compression = 1; b.height = -2; b.pixels = {0, 1}; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bmp bmp = good;
    if (c.change) c.change(bmp);
    Bytes file = bmp.File();
    if (c.damage) c.damage(file);
    EXPECT_EQ(Decode(file), GFX_E_BAD_IMAGE);
    EXPECT_TRUE(Unlocked());
  }
}

TEST_F(ImageLoadingTest, RleRunsAndDeltasOutsideTheImageAreDropped) {
  Bmp bmp{2, 2, 8, 1, 40, {0x000000, 0xFF0000}};
  // A run far past the right edge, a delta far past the top, more pixels there, end.
  bmp.pixels = {255, 1, 0, 2, 200, 200, 255, 1, 0, 0, 0, 0, 0, 0, 9, 1, 0, 1};
  ASSERT_EQ(Decode(bmp.File()), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t, int32_t y) { return y == 1 ? Rgb(0xFF0000) : 0; }));
}

// ---- Other formats --------------------------------------------------------------------------

// 2 x 1 GIF, red and blue, written by hand; `transparentBlue` adds a graphic control extension.
Bytes Gif(bool transparentBlue) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF};
  if (transparentBlue) b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, 1, 0});
  // Image descriptor; LZW minimum code size 2: clear (4), 0, 1, end (5) in 3-bit codes.
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B});
  return b;
}

// A mid-grey JPEG of w x h written by stb_image_write.
Bytes GreyJpeg(int w, int h) {
  Bytes jpeg;
  const std::vector<uint8_t> grey(size_t(w) * h * 3, 0x80);
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int n) {
        auto* out = static_cast<Bytes*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
      },
      &jpeg, w, h, 3, grey.data(), 95);
  return jpeg;
}

TEST_F(ImageLoadingTest, GifAndJpegDecodeThroughTheOtherFormatsPath) {
  ASSERT_EQ(Decode(Gif(false)), GFX_OK);
  EXPECT_EQ(image.PixelAt(0, 0), 0xF800);
  EXPECT_EQ(image.PixelAt(1, 0), 0x001F);
  // Transparent pixels take the surface's colour key.
  image.SetColourKey(0x00FF00FF);
  ASSERT_EQ(Decode(Gif(true)), GFX_OK);
  EXPECT_EQ(image.PixelAt(0, 0), 0xF800);
  EXPECT_EQ(image.PixelAt(1, 0), 0xF81F);

  const Bytes jpeg = GreyJpeg(16, 8);
  ASSERT_EQ(Decode(jpeg), GFX_OK);
  EXPECT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(image.GetHeight(), 8);
  const uint16_t p = image.PixelAt(5, 5);
  EXPECT_NEAR((p >> 5) & 0x3F, 0x80 >> 2, 1);  // lossy: green within one step

  Bytes cut = Gif(false);
  cut.resize(16);
  EXPECT_EQ(Decode(cut), GFX_E_BAD_IMAGE);
  EXPECT_EQ(Decode(Bytes(jpeg.begin(), jpeg.begin() + 40)), GFX_E_BAD_IMAGE);
  EXPECT_EQ(Decode(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}), GFX_E_BAD_IMAGE);
  EXPECT_TRUE(Unlocked());
}

// A 112-byte GIF that declares 7938 x 7967 pixels is refused from its header, before the decoder
// allocates a canvas of that size; so is a JPEG frame of 4096 x 4096.
TEST_F(ImageLoadingTest, DeclaredSizeIsBoundedBeforeDecoding) {
  std::ifstream in(std::string(NIVALO_SOURCE_DIR) + "/tests/display/images/data/gif-253MB-allocation.gif",
                   std::ios::binary);
  const Bytes gif{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(gif.size(), 112u);
  EXPECT_EQ(Decode(gif), GFX_E_BAD_IMAGE);
  EXPECT_EQ(image.GetWidth(), 0);

  // A baseline JPEG start of frame declaring 4096 x 4096 (16.7 million pixels).
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x10, 0x00, 0x10, 0x00,
                      0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  EXPECT_EQ(Decode(jpeg), GFX_E_BAD_IMAGE);
  EXPECT_TRUE(Unlocked());
}

// The header of a PNG made to claim w x h, its CRC made to match.
Bytes ClaimSize(Bytes png, uint32_t w, uint32_t h) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(w >> (24 - 8 * i));
    png[20 + i] = uint8_t(h >> (24 - 8 * i));
  }
  const uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));  // chunk type and IHDR data
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

// The same for the start of frame of a JPEG.
Bytes ClaimJpegSize(Bytes jpeg, uint16_t w, uint16_t h) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
    jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
    jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
    break;
  }
  return jpeg;
}

// All-zero grey rows: deflate packs them nearly as tight as it can pack anything.
Bytes BlankPng(uint32_t w, uint32_t h) {
  Png png{w, h, PNG_COLOR_TYPE_GRAY, 8};
  png.rows.assign(h, Bytes(w, 0));
  return png.Encode();
}

// A header may claim more pixels than the data behind it can hold (deflate gives at most 1032
// bytes a byte, a JPEG codes each 8x8 block in a bit at least), or more than any screen of the
// program can use (kMaxImagePixels). Either is refused before the surface for it is made: a
// 74-byte PNG that claims 8192 x 8192 must not cost 128 MB.
TEST_F(ImageLoadingTest, ForgedSizesAreRefusedBeforeTheSurfaceIsMade) {
  Png small{8, 8, PNG_COLOR_TYPE_GRAY, 8};
  small.rows.assign(8, Bytes(8, 0x5A));
  Bmp rle{4096, 4096, 8, 1, 40, {0x000000}};
  rle.pixels = {0, 1};  // end of bitmap
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"PNG of 8 x 8 claiming 8192 x 8192", ClaimSize(small.Encode(), 8192, 8192)},
      {"PNG of 8 x 8 claiming 2048 x 2048", ClaimSize(small.Encode(), 2048, 2048)},
      {"blank PNG of 4096 x 1100", BlankPng(4096, 1100)},
      {"empty RLE bitmap of 4096 x 4096", rle.File()},
      {"JPEG of 16 x 8 claiming 2000 x 2000", ClaimJpegSize(GreyJpeg(16, 8), 2000, 2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::AllocationProbe probe;
    EXPECT_EQ(Decode(c.file), GFX_E_BAD_IMAGE);
    EXPECT_LT(probe.Largest(), size_t(1) << 20);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_TRUE(Unlocked());
  }
  // What the bounds let through: the largest image, with data as tight as deflate makes it.
  ASSERT_EQ(Decode(BlankPng(2048, 2048)), GFX_OK);
  EXPECT_EQ(image.GetWidth(), 2048);
  ASSERT_EQ(Decode(BlankPng(8192, 16)), GFX_OK);
  EXPECT_EQ(image.GetWidth(), 8192);
}

// stb_image 2.27 overruns its tables on these; they must be refused before it sees them.
TEST_F(ImageLoadingTest, JpegWithOverfullHuffmanTableIsRefused) {
  Bytes dht = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 255, 2};
  dht.resize(dht.size() + 14, 0);
  EXPECT_EQ(Decode(dht), GFX_E_BAD_IMAGE);
  dht.insert(dht.begin(), {0xFF, 0xFF, 0xFF});  // fill bytes before the start marker
  EXPECT_EQ(Decode(dht), GFX_E_BAD_IMAGE);
  // The tables of one segment follow each other: the second one is the overfull one.
  Bytes two = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x00, 0x00, 1};
  two.resize(two.size() + 15, 0);
  two.push_back(0x07);
  two.insert(two.end(), {0x01, 200, 100});
  two.resize(two.size() + 14, 0);
  EXPECT_EQ(Decode(two), GFX_E_BAD_IMAGE);
}

// Bytes that are no image of this path are refused from their first bytes, before any work in
// proportion to their size; a JPEG's table check needs two bytes per input byte at most.
TEST_F(ImageLoadingTest, WhatIsNoImageIsRefusedBeforeAnyLargeAllocation) {
  Bytes junk(1 << 20);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 2654435761u >> 13);
  junk[0] = 'x';
  struct Case {
    const char* name;
    Bytes head;
    size_t largest;
  };
  const Case cases[] = {
      {"junk", {}, 4096},
      {"fill bytes but no start marker", {0xFF, 0xFF, 0xFF, 0x00}, 4096},
      {"GIF8 of no known version", {'G', 'I', 'F', '8', '8', 'a'}, 4096},
      {"JPEG start marker, junk behind", {0xFF, 0xD8}, 2 * junk.size() + 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = junk;
    std::copy(c.head.begin(), c.head.end(), bytes.begin());
    testing_support::AllocationProbe probe;
    EXPECT_EQ(Decode(bytes), GFX_E_BAD_IMAGE);
    EXPECT_LE(probe.Largest(), c.largest);
  }
  EXPECT_TRUE(Unlocked());
}

// ---- Files and resources --------------------------------------------------------------------

TEST(ModulePathTest, RelativeNamesHangOffTheProgramFolder) {
  std::u16string out;
  ASSERT_EQ(MakeModulePath(&out, u"pics\\a.png", 260), GFX_OK);
  EXPECT_EQ(out, platform::ModuleFolder() + u"pics\\a.png");
  for (const char16_t* unchanged : {u"\\Storage Card\\a.png", u"C:\\a.png", u"/tmp/a.png"}) {
    ASSERT_EQ(MakeModulePath(&out, unchanged, 260), GFX_OK);
    EXPECT_EQ(out, unchanged);
  }
  EXPECT_EQ(MakeModulePath(&out, std::u16string(300, u'a').c_str(), 260), GFX_E_FILE_NOT_FOUND);
}

// A skin image copied over the running program is cut to nothing first. Cut just after it is
// opened, it loads or is refused as damaged; cut once it is closed, it decodes whole from the
// bytes read. It used to be decoded from a mapping of the file, whose pages past the new end
// ended the program with a bus error.
TEST_F(ImageLoadingTest, AnImageCutWhileItIsLoadedEndsNothing) {
  testing_support::TempFolder folder;
  // Noise, which deflate cannot shrink: the decoder's walk through the file is a long one.
  constexpr int32_t kWidth = 2048, kHeight = 1536;
  auto colour = [](int32_t x, int32_t y) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    return (h * 0xC2B2AE3Du >> 8) & 0xFFFFFF;
  };
  Png png{kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8};
  for (int32_t y = 0; y < kHeight; ++y) {
    Bytes row;
    for (int32_t x = 0; x < kWidth; ++x)
      for (int shift : {16, 8, 0}) row.push_back(uint8_t(colour(x, y) >> shift));
    png.rows.push_back(std::move(row));
  }
  const Bytes file = png.Encode();
  const std::string path = folder.Path("ground.png");

  for (const uint32_t when : {uint32_t(IN_OPEN), uint32_t(IN_CLOSE_NOWRITE)}) {
    SCOPED_TRACE(when == IN_OPEN ? "cut when opened" : "cut when closed");
    folder.WriteFile("ground.png", std::string(file.begin(), file.end()));
    // The watcher spins rather than sleep, so the cut follows the event within microseconds.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.native().c_str(), when), 0);
    std::atomic<bool> cut{false};
    std::thread cutter([&] {
      alignas(inotify_event) char events[4096];
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < giveUp) {
        const ssize_t n = ::read(watch, events, sizeof events);
        for (char* at = events; n > 0 && at < events + n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          at += sizeof(inotify_event) + event->len;
          if (event->len == 0 || std::strcmp(event->name, "ground.png") != 0) continue;
          std::filesystem::resize_file(path, 0);
          cut.store(true);
          return;
        }
      }
    });
    const HRESULT loaded =
        image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"ground.png").c_str());
    cutter.join();
    ::close(watch);
    ASSERT_TRUE(cut.load());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    if (when == IN_OPEN) {
      EXPECT_TRUE(loaded == GFX_OK || loaded == GFX_E_BAD_IMAGE) << std::hex << loaded;
      continue;
    }
    ASSERT_EQ(loaded, GFX_OK);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{1000, 700},
                               std::pair{kWidth - 1, kHeight - 1}}) {
      const uint32_t c = colour(x, y);
      EXPECT_EQ(image.PixelAt(x, y), Rgb(c)) << x << "," << y;
    }
  }
}

// A PNG file is decoded as it is read: loading the largest image holds its surface, not its
// bytes beside it (they were read whole first, 12 MB here on top of the surface's 8 MB). A file
// larger than any image (sparse, 64 GB) is refused before anything is read.
TEST_F(ImageLoadingTest, AnImageFileCostsItsSurfaceAndOneOverTheBoundIsRefused) {
  testing_support::TempFolder folder;
  constexpr int32_t kSide = 2048;
  Png png{kSide, kSide, PNG_COLOR_TYPE_RGB, 8};
  uint32_t noise = 1;
  for (int32_t y = 0; y < kSide; ++y) {
    Bytes row(size_t(kSide) * 3);
    for (uint8_t& b : row) b = uint8_t((noise = noise * 1103515245u + 12345u) >> 23);
    png.rows.push_back(std::move(row));
  }
  const Bytes file = png.Encode();
  ASSERT_GT(file.size(), size_t(12) << 20);
  folder.WriteFile("ground.png", std::string(file.begin(), file.end()));
  {
    testing_support::AllocationProbe probe;
    ASSERT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"ground.png").c_str()),
              GFX_OK);
    const size_t surface = size_t(kSide) * kSide * 2;
    EXPECT_LT(probe.Peak(), surface + (size_t(1) << 20));
  }
  EXPECT_EQ(image.GetWidth(), kSide);
  EXPECT_EQ(image.PixelAt(kSide - 1, kSide - 1),
            Rgb(uint32_t(png.rows.back()[3 * kSide - 3]) << 16 |
                uint32_t(png.rows.back()[3 * kSide - 2]) << 8 | png.rows.back()[3 * kSide - 1]));

  folder.WriteFile("huge.png", std::string(file.begin(), file.begin() + 4096));
  std::filesystem::resize_file(folder.Path("huge.png"), uintmax_t(64) << 30);
  testing_support::AllocationProbe probe;
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"huge.png").c_str()),
            GFX_E_FILE_NOT_FOUND);
  EXPECT_LT(probe.Largest(), size_t(1) << 20);
}

TEST_F(ImageLoadingTest, LoadFileFindsNamesIgnoringCaseAndReportsMissingAndBadFiles) {
  testing_support::TempFolder folder;
  Bmp bmp{2, 1, 24};
  bmp.pixels = EncodeRows(2, 1, 24, false, [](int32_t x, int32_t) { return x ? 0x0000FFu : 0xFF0000u; });
  const Bytes file = bmp.File();
  folder.MakeDir("Pics");
  folder.WriteFile("Pics/Arrow.BMP", std::string(file.begin(), file.end()));
  folder.WriteFile("junk.png", "not an image at all");
  folder.WriteFile("empty.png", "");

  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"pics\\arrow.bmp").c_str()), GFX_OK);
  EXPECT_EQ(image.PixelAt(0, 0), 0xF800);
  EXPECT_EQ(image.PixelAt(1, 0), 0x001F);
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"missing.png").c_str()),
            GFX_E_FILE_NOT_FOUND);
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"junk.png").c_str()), GFX_E_BAD_IMAGE);
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, (folder.device() + u"empty.png").c_str()), GFX_E_BAD_IMAGE);
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, nullptr), GFX_E_INVALIDARG);

  const std::u16string path = folder.device() + u"Pics\\Arrow.BMP";
  PixelView view;
  ASSERT_EQ(image.Lock(&view), GFX_OK);
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, path.c_str()), GFX_E_LOCKED);
  ASSERT_EQ(image.Unlock(), GFX_OK);
  EXPECT_EQ(screen.display.LoadFile(SURFACE_SYSTEM_MEMORY, path.c_str()), GFX_E_DISPLAY_SURFACE);
  ASSERT_EQ(screen.display.Close(), GFX_OK);
  EXPECT_EQ(image.LoadFile(SURFACE_SYSTEM_MEMORY, path.c_str()), GFX_E_WRONG_MODE);
}

TEST_F(ImageLoadingTest, LoadResourceFindsBitmapsAndOtherTypesInTheModule) {
  Bmp bmp{2, 2, 4, 0, 40, {0x000000, 0x00FF00}};
  bmp.pixels = EncodeRows(2, 2, 4, false, [](int32_t x, int32_t y) { return uint32_t(x == y); });
  Png png{1, 1, PNG_COLOR_TYPE_RGB, 8};
  png.rows = {{0, 0, 0xFF}};
  ResourceModule module{{{7, RT_BITMAP, bmp.Resource()}, {8, RT_RCDATA, png.Encode()}, {9, RT_BITMAP, {}}}};

  ASSERT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, &module, 7, 0), GFX_OK);
  EXPECT_TRUE(PixelsMatch(image, [](int32_t x, int32_t y) { return x == y ? Rgb(0x00FF00) : 0; }));
  ASSERT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, &module, 8, RT_RCDATA), GFX_OK);
  EXPECT_EQ(image.PixelAt(0, 0), 0x001F);
  // A type that is missing falls back to the bitmap of that id.
  ASSERT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, &module, 7, RT_RCDATA), GFX_OK);
  EXPECT_EQ(image.GetWidth(), 2);

  EXPECT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, &module, 8, 0), GFX_E_FILE_NOT_FOUND);
  EXPECT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, &module, 9, 0), GFX_E_BAD_IMAGE);
  EXPECT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, &module, 0, 0), GFX_E_INVALIDARG);
  EXPECT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, nullptr, 7, 0), GFX_E_INVALIDARG);

  // The program's own bitmap.
  ASSERT_EQ(image.LoadResource(SURFACE_SYSTEM_MEMORY, const_cast<ResourceModule*>(ProgramModule()),
                               IDB_PROGRAM_ICON, 0),
            GFX_OK);
  EXPECT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(image.GetHeight(), 16);
  EXPECT_EQ(image.PixelAt(0, 0), 0xF81F);  // magenta background for the colour key
}

}  // namespace

}  // namespace nivalo
