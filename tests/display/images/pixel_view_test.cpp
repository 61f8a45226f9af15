// PixelView operations and the plain pixel buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/pixel_view.h"

namespace nivalo {

namespace {

// Owns one 16-bit test image: the constructor allocates it and the destructor frees it. Zeroing
// the visible pixels gives the tests a known start that does not depend on what Allocate leaves in
// memory.
struct View {
  View(int32_t w, int32_t h, int32_t format = PIXEL_FORMAT_565, COLORREF key = 0) {
    PixelView::Allocate(&v, w, h, 2, format, &key);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Set(x, y, 0);
  }
  ~View() { PixelView::Free(&v); }
  // Reads a pixel through the view's own steps, so row padding does not matter. Nothing checks the
  // coordinates: x and y must lie inside the view. The memcpy avoids reading a uint16_t through a
  // byte pointer.
  uint16_t At(int32_t x, int32_t y) const {
    uint16_t p;
    std::memcpy(&p, v.bits + y * v.yStep + x * v.xStep, 2);
    return p;
  }
  void Set(int32_t x, int32_t y, uint16_t p) { std::memcpy(v.bits + y * v.yStep + x * v.xStep, &p, 2); }
  PixelView v;
};

TEST(PixelViewTest, AllocatePadsRowsToFourPixelsAndFreeZeroesTheView) {
  PixelView v;
  const COLORREF key = 0xFF00FF;
  // Five pixels round up to eight, and 8 x 2 bytes gives the 16-byte row step expected below.
  PixelView::Allocate(&v, 5, 3, 2, PIXEL_FORMAT_565, &key);
  ASSERT_NE(v.bits, nullptr);
  EXPECT_EQ(v.xStep, 2);
  EXPECT_EQ(v.yStep, 16);
  EXPECT_EQ(v.colorKey, key);
  EXPECT_EQ(v.owner, nullptr);
  PixelView::Free(&v);
  EXPECT_EQ(v.bits, nullptr);
  EXPECT_EQ(v.width, 0);
  // The image would need 100000 x 100000 x 2 = 20,000,000,000 bytes, far more than 32 bits can
  // count. A wrapped product would give a small buffer under huge dimensions, so bits must stay
  // null.
  PixelView::Allocate(&v, 100000, 100000, 2, PIXEL_FORMAT_565, nullptr);
  EXPECT_EQ(v.bits, nullptr);  // refused, not wrapped around
}

TEST(PixelViewTest, FillRectClipsToTheViewAndConvertsByFormat) {
  View a(4, 3), b(4, 3, PIXEL_FORMAT_444);
  // Right and bottom edges are inclusive, so this asks for columns 2 to 9 and rows 1 to 9. Clipped
  // to the 4 x 3 view, that leaves columns 2 and 3 of rows 1 and 2.
  const RECT partly{2, 1, 9, 9};
  EXPECT_EQ(PixelView::FillRect(&a.v, &partly, 0x0000FF), 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(a.At(x, y), (x >= 2 && y >= 1) ? 0xF800 : 0) << x << "," << y;
  // Column 4 is the first one outside a view of width 4. A rectangle with nothing left to paint
  // returns 1, which callers can tell from the -1 of a view without pixels.
  const RECT outside{4, 0, 6, 2};
  EXPECT_EQ(PixelView::FillRect(&a.v, &outside, 0), 1);
  // With inclusive edges, all zeros means the single pixel (0, 0), not an empty rectangle.
  const RECT one{0, 0, 0, 0};
  EXPECT_EQ(PixelView::FillRect(&b.v, &one, 0x3080F0), 0);
  EXPECT_EQ(b.At(0, 0), 0x0F83);  // 444: red F, green 8, blue 3
  PixelView empty;
  EXPECT_EQ(PixelView::FillRect(&empty, &one, 0), -1);
}

TEST(PixelViewTest, ClipBlitRectsKeepsWhatLiesInBothViews) {
  View dst(10, 8), src(6, 5);
  struct Case {
    POINT at;
    RECT srcRect;
    bool drawn;
    RECT want;
  };
  // Cutting the source must move the target by the same amount. In the fourth case the source
  // starts at -2, so two columns and two rows are dropped and the output begins at 2, not 0. In
  // the second, the target spans -3 to 2 across and -1 to 3 down, leaving 0 to 2 and 0 to 3.
  const Case cases[] = {
      {{2, 3}, {0, 0, 5, 4}, true, {2, 3, 7, 7}},
      {{-3, -1}, {0, 0, 5, 4}, true, {0, 0, 2, 3}},
      {{8, 6}, {0, 0, 5, 4}, true, {8, 6, 9, 7}},
      {{0, 0}, {-2, -2, 1, 1}, true, {2, 2, 3, 3}},  // the part left of the source is dropped
      {{0, 0}, {4, 3, 9, 9}, true, {0, 0, 1, 1}},
      {{10, 0}, {0, 0, 5, 4}, false, {}},
      {{0, 0}, {6, 0, 8, 4}, false, {}},
      {{-6, 0}, {0, 0, 5, 4}, false, {}},
  };
  for (const Case& c : cases) {
    // Starts with non-zero values so that the cases that draw nothing also prove the output is
    // reset to zeros.
    RECT out{1, 1, 1, 1};
    EXPECT_EQ(ClipBlitRects(dst.v, c.at, src.v, c.srcRect, &out), c.drawn);
    EXPECT_EQ(out, c.want) << c.at.x << "," << c.at.y;
  }
}

TEST(PixelViewTest, BlitCopiesKeysBlendsAndPaintsSolid) {
  View dst(4, 2), src(3, 2, PIXEL_FORMAT_565, 0xFF00FF);
  // Pixel (1, 0) is 0xF81F, the 565 form of the view's key 0xFF00FF. The others differ from the
  // key and must be drawn.
  const uint16_t pixels[2][3] = {{0xFFFF, 0xF81F, 0x07E0}, {0x001F, 0x0000, 0xF800}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) src.Set(x, y, pixels[y][x]);
  const RECT whole{0, 0, 2, 1};
  const POINT at{1, 0};
  RECT out;
  // A background that occurs nowhere in the source shows which pixels the blit left alone.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) dst.Set(x, y, 0x1234);
  ASSERT_EQ(PixelView::Blit(&dst.v, &at, &src.v, &whole, BLIT_COLOUR_KEY, nullptr, &out), 0);
  EXPECT_EQ(out, (RECT{1, 0, 3, 1}));
  EXPECT_EQ(dst.At(0, 0), 0x1234);
  EXPECT_EQ(dst.At(1, 0), 0xFFFF);
  EXPECT_EQ(dst.At(2, 0), 0x1234);  // magenta key skipped
  EXPECT_EQ(dst.At(3, 1), 0xF800);

  // Alpha 254 blends with weight 254 >> 2 = 63 of 64.
  BlitParams params;
  params.word[1] = 254;
  dst.Set(1, 0, 0x0000);
  const RECT first{0, 0, 0, 0};
  ASSERT_EQ(PixelView::Blit(&dst.v, &at, &src.v, &first, BLIT_COLOUR_KEY | BLIT_ALPHA, &params, nullptr), 0);
  // Over black, the 5-bit lanes become 31 x 63 / 64 = 30 and the 6-bit lane 63 x 63 / 64 = 62,
  // which pack to 0xF7DE.
  EXPECT_EQ(dst.At(1, 0), 0xF7DE);
  // Solid colour with alpha: the source blended over the solid colour.
  params.word[0] = 0x000000;
  // Weight 128 >> 2 = 32 halves white over the black solid colour: lanes 15, 31 and 15 make
  // 0x7BEF. The pixel held 0xF7DE before, so mixing that in would give a brighter result.
  params.word[1] = 128;
  ASSERT_EQ(PixelView::Blit(&dst.v, &at, &src.v, &first, BLIT_SOLID_COLOUR | BLIT_ALPHA, &params, nullptr), 0);
  EXPECT_EQ(dst.At(1, 0), 0x7BEF);
  // Solid colour alone paints every unkeyed pixel.
  params.word[0] = 0x0000FF;
  // The key is tested on the source, not on the solid colour: (2, 0) keeps its background while
  // the blue source pixel at (1, 1) turns red.
  ASSERT_EQ(PixelView::Blit(&dst.v, &at, &src.v, &whole, BLIT_SOLID_COLOUR | BLIT_COLOUR_KEY, &params, nullptr), 0);
  EXPECT_EQ(dst.At(1, 1), 0xF800);
  EXPECT_EQ(dst.At(2, 0), 0x1234);

  // Alpha on a source of unknown format fails; nothing left after clipping gives 1.
  View odd(2, 2, 0);
  // The rectangle still holds the result of the first blit, so the next check proves that a
  // failing call clears it.
  EXPECT_EQ(PixelView::Blit(&dst.v, &at, &odd.v, &whole, BLIT_ALPHA, &params, &out), -1);
  EXPECT_EQ(out, RECT{});
  const POINT away{9, 9};
  EXPECT_EQ(PixelView::Blit(&dst.v, &away, &src.v, &whole, 0, nullptr, nullptr), 1);
  PixelView none;
  EXPECT_EQ(PixelView::Blit(&dst.v, &at, &none, &whole, 0, nullptr, nullptr), -1);
}

TEST(PixelViewTest, BlitFollowsNegativeStepsAnd444Blends) {
  // A bottom-up view over the same memory: row 0 is the last row in memory.
  View mem(2, 2, PIXEL_FORMAT_444);
  // The copy addresses the same pixels as mem. Moving bits to the last row and negating the row
  // step makes row 0 of flipped land in row 1 of mem, while row 0 of mem stays untouched for the
  // blend below.
  PixelView flipped = mem.v;
  flipped.bits = mem.v.bits + mem.v.yStep;
  flipped.yStep = -mem.v.yStep;
  View src(2, 1, PIXEL_FORMAT_444);
  src.Set(0, 0, 0x0FFF);
  src.Set(1, 0, 0x0F00);
  const RECT row{0, 0, 1, 0};
  const POINT at{0, 0};
  ASSERT_EQ(PixelView::Blit(&flipped, &at, &src.v, &row, 0, nullptr, nullptr), 0);
  EXPECT_EQ(mem.At(0, 1), 0x0FFF);
  EXPECT_EQ(mem.At(1, 1), 0x0F00);
  EXPECT_EQ(mem.At(0, 0), 0);
  BlitParams params;
  params.word[1] = 255;
  ASSERT_EQ(PixelView::Blit(&mem.v, &at, &src.v, &row, BLIT_ALPHA, &params, nullptr), 0);
  // Each white lane over black gives 15 x 15 / 16 = 14 after truncation, which is hex E.
  EXPECT_EQ(mem.At(0, 0), 0x0EEE);  // 15/16 of the way on each lane
}

TEST(PixelBufferTest, CreateWithDepthRoundsCellsDownToPowersOfTwo) {
  PixelBuffer buffer;
  EXPECT_FALSE(buffer.CreateWithDepth(10, 10, 0));
  EXPECT_EQ(buffer.bits, nullptr);
  // Three bytes per cell round down to two, so a row takes 10 x 2 = 20 bytes and the buffer 200.
  // The value mask covers exactly the bytes of one cell.
  ASSERT_TRUE(buffer.CreateWithDepth(10, 10, 3));
  EXPECT_EQ(buffer.bytesPerCell, 2);
  EXPECT_EQ(buffer.log2Bytes, 1);
  EXPECT_EQ(buffer.rowBytes, 20);
  EXPECT_EQ(buffer.size, 200u);
  EXPECT_EQ(buffer.valueMask, 0xFFFFu);
  // Marks the last of the 200 bytes, so a Clear that stopped short would be noticed.
  buffer.bits[199] = 7;
  buffer.Clear();
  EXPECT_EQ(buffer.bits[199], 0);
  ASSERT_TRUE(buffer.CreateWithDepth(3, 2, 4));
  EXPECT_EQ(buffer.valueMask, 0xFFFFFFFFu);
  EXPECT_EQ(buffer.size, 24u);
  // Without a depth the cells take four bytes: 5 x 1 x 4 = 20. The same object is created again
  // each time, so size and mask must follow the latest call.
  ASSERT_TRUE(buffer.Create(5, 1));
  EXPECT_EQ(buffer.size, 20u);
  ASSERT_TRUE(buffer.CreateWithDepth(4, 4, 1));
  EXPECT_EQ(buffer.valueMask, 0xFFu);
}

}  // namespace

}  // namespace nivalo
