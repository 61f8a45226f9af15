/*
 * Checks canvas drawing against exact pixel values, from colour conversion and blending to
 * gradients, masks and bitmap blits. The drawing tests build a TestCanvas, call its canvas and
 * read the result through At, CountChanged or the pixels vector. Brush, pen, alpha, clip and
 * suspend state carry over between calls on one canvas, so the order inside a test matters. Return
 * values are checked too: rectangle fills and bitmap draws give 0 when drawn, 1 when nothing lies
 * in the view and -1 when suspended, while segments and polygons give 1 on success.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "draw_fixture.h"

namespace nivalo {

// COLORREF keeps red in the low byte, whereas 565 keeps it in the top bits, so each conversion
// also swaps the order of the channels.
TEST(CanvasColours, ConversionsBothWays) {
  EXPECT_EQ(ColorToRgb565(0xFFFFFF), 0xFFFF);
  EXPECT_EQ(ColorToRgb565(0xFF), 0xF800);
  EXPECT_EQ(ColorToRgb565(0xFF00), 0x07E0);
  EXPECT_EQ(ColorToRgb565(0xFF0000), 0x001F);
  // Lanes are cut, not rounded: 0x80 >> 3 = 16 for red and blue and 0x80 >> 2 = 32 for green,
  // packed as 0x8410.
  EXPECT_EQ(ColorToRgb565(0x808080), 0x8410);
  Canvas c;
  // The second argument selects the format. Value 4 unpacks as 565 and leaves the lost low bits
  // zero, so white comes back as 0xF8FCF8. Values 7 and 9 pass the number through unchanged.
  EXPECT_EQ(c.NativeToColor(0xFFFF, 4), 0xF8FCF8u);
  EXPECT_EQ(c.NativeToColor(0x1234, 7), 0x1234u);
  // Packs as 444 with red D, green E and blue F. The round trip is exact only because the low half
  // of each byte is zero.
  EXPECT_EQ(c.ColorToNative(0x00F0E0D0, 1), 0x0DEFu);
  EXPECT_EQ(c.NativeToColor(0x0DEF, 1), 0x00F0E0D0u);
  EXPECT_EQ(c.ColorToNative(0x123456, 9), 0x123456u);
  EXPECT_EQ(c.ColorToNative(0xFF, 0), 0xF800u);
}

TEST(CanvasColours, BlendFollowsTheLaneFormula) {
  // The formula holds: 255 weighs 63/64, so opaque drawing writes the source directly.
  EXPECT_EQ(BlendRgb565(0xFFFF, 0x0000, 255), 0xF7DE);
  // The destination keeps 1/64 of its weight, but 31/64 and 63/64 both truncate to zero, so black
  // still comes out exact.
  EXPECT_EQ(BlendRgb565(0x0000, 0xFFFF, 255), 0x0000);
  EXPECT_EQ(BlendRgb565(0xFFFF, 0x0000, 128), 0x7BEF);
  // Weight 64 >> 2 = 16 of 64: red is 31 x 16 / 64 = 7 and blue 31 x 48 / 64 = 23, giving 0x3817.
  EXPECT_EQ(BlendRgb565(0xF800, 0x001F, 64), 0x3817);
  EXPECT_EQ(BlendRgb565(0x1234, 0xABCD, 0), 0xABCD);
  // Alpha loses its two low bits, so 1 to 3 weigh nothing, just like 0, and the destination stays
  // as it is.
  EXPECT_EQ(BlendRgb565(0x1234, 0xABCD, 3), 0xABCD);
}

TEST(CanvasState, NewCanvasDrawsNothing) {
  Canvas c;
  POINT pts[2] = {{0, 0}, {5, 5}};
  EXPECT_EQ(c.DrawPolyline(pts, 2), 0);
  EXPECT_EQ(c.DrawThinPolyline(pts, 2, nullptr, nullptr), 0);
  EXPECT_EQ(c.DrawSegment(pts[0], pts[1], nullptr, nullptr), 0);
  EXPECT_EQ(c.FillCircle(pts[0], 3), 0);
  // Without a view the brush colour is refused and keeps its default, but the pen colour is
  // accepted and reads back as a 565 value.
  EXPECT_FALSE(c.SetBrushColor(0x0000FF));
  EXPECT_EQ(c.GetBrushColor(), 0xFFFFFFu);
  EXPECT_EQ(c.SetPenColor(0x0000FF), 1);
  EXPECT_EQ(c.GetPenColor(), 0xF800u);
  EXPECT_FALSE(c.IsAttached());
}

TEST(CanvasState, AttachSuspendResume) {
  TestCanvas t(8, 8);
  Canvas& c = t.canvas;
  EXPECT_TRUE(c.IsAttached());
  EXPECT_FALSE(c.Attach(t.view));  // already attached
  // Suspending is counted. Only the call that stops drawing returns true, and only the resume that
  // matches it does; the pair in between returns false. Brush changes and strokes are refused
  // until the count is back at zero.
  EXPECT_TRUE(c.SuspendDrawing());
  EXPECT_FALSE(c.SuspendDrawing());
  EXPECT_FALSE(c.SetBrushColor(0xFF));
  POINT a{0, 0}, b{7, 0};
  EXPECT_EQ(c.DrawSegment(a, b, nullptr, nullptr), 0);
  EXPECT_FALSE(c.ResumeDrawing());  // still suspended once
  EXPECT_TRUE(c.ResumeDrawing());
  EXPECT_EQ(c.DrawSegment(a, b, nullptr, nullptr), 1);
  c.Detach();
  EXPECT_FALSE(c.IsAttached());
  // The canvas is detached by now, so this refusal comes from the empty view and not from an
  // earlier attachment.
  PixelView none{};
  EXPECT_FALSE(c.Attach(none));
}

TEST(CanvasState, ClipRectangle) {
  TestCanvas t(100, 100);
  Canvas& c = t.canvas;
  RECT inner{10, 10, 20, 20};
  EXPECT_TRUE(c.SetClipRect(&inner));
  EXPECT_EQ(c.GetClipRect(), inner);
  EXPECT_EQ(c.GetClipSpans().left, 10);
  EXPECT_TRUE(c.SetClipRect(nullptr));
  EXPECT_EQ(c.GetClipRect(), (RECT{0, 0, 99, 99}));
  // The clip is cut to the view, so it never reaches outside the pixels: -50 becomes 0.
  RECT partly{-50, -50, 5, 5};
  EXPECT_TRUE(c.SetClipRect(&partly));
  EXPECT_EQ(c.GetClipRect(), (RECT{0, 0, 5, 5}));
  RECT outside{200, 200, 300, 300};
  // A clip with no pixel in the view is refused and the previous one stays in force. Callers must
  // check the result, or they go on drawing in the old clip.
  EXPECT_FALSE(c.SetClipRect(&outside));
  EXPECT_EQ(c.GetClipRect(), (RECT{0, 0, 5, 5}));
  // The span form of the clip must stay in step with the rectangle, after a refused change as
  // well.
  const ClipSpans& s = c.GetClipSpans();
  EXPECT_EQ((RECT{s.left, s.top, s.right, s.bottom}), c.GetClipRect());
}

TEST(CanvasFills, GradientRowsTakeTheirAlpha) {
  TestCanvas t(10, 256, 0x0000);
  // With 256 rows and alpha running from 0 to 255, the alpha of row y is simply y. The shift by 11
  // below isolates the five red bits.
  t.canvas.FillGradientRect(RECT{0, 0, 9, 255}, 0xFFFFFF, 0, 255);
  for (int y : {0, 1, 100, 200, 255}) {
    uint32_t v = (255 * uint32_t(y)) >> 8;  // red channel of white over black
    EXPECT_EQ(t.At(3, y) >> 11, v >> 3) << y;
  }
  // Rows above the view are skipped but counted: row 0 gets alpha 100.
  TestCanvas u(10, 100, 0x0000);
  u.canvas.FillGradientRect(RECT{0, -100, 9, 155}, 0xFFFFFF, 0, 255);
  EXPECT_EQ(u.At(0, 0) >> 11, ((0xF8u * 100) >> 8) >> 3);
  EXPECT_EQ(u.At(0, 99) >> 11, ((0xF8u * 199) >> 8) >> 3);
  // Reverse direction and an empty height.
  TestCanvas w(2, 3, 0x0000);
  // The three rows take alpha 255, 128 and 0, so the last one leaves the black background alone.
  w.canvas.FillGradientRect(RECT{0, 0, 1, 2}, 0xFFFFFF, 255, 0);
  EXPECT_EQ(w.At(0, 2), 0x0000);
  EXPECT_NE(w.At(0, 0), 0x0000);
  TestCanvas z(2, 2, 0x0000);
  // Top equals bottom, so the divisor bottom - top of the alpha step is zero. The gradient draws
  // nothing here, although a plain fill of the same inclusive rectangle would cover one row.
  z.canvas.FillGradientRect(RECT{0, 1, 1, 1}, 0xFFFFFF, 0, 255);
  EXPECT_EQ(z.CountChanged(), 0);
}

// Under a band of runs and single pixels of several colours each pixel is mixed from its own
// colour, as a band over that colour alone gives it.
TEST(CanvasFills, GradientMixesEveryPixelWithItsOwnColour) {
  const uint16_t row[] = {0x0000, 0x0000, 0xF800, 0xF800, 0xF800, 0x07E0, 0x0000,
                          0x001F, 0x001F, 0xFFFF, 0x8410, 0x0000};
  const int w = int(std::size(row));
  TestCanvas t(w, 6);
  // Each row is shifted by one pixel, so runs start and end at different columns. A result wrongly
  // carried over from a neighbouring colour would show.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < w; ++x) t.pixels[size_t(y * w + x)] = row[(x + y) % w];
  t.canvas.FillGradientRect(RECT{0, 0, w - 1, 5}, 0x3060C0, 40, 220);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < w; ++x) {
      // The reference has a single background colour but the same rectangle and alphas, so row y
      // gets the same alpha in both canvases.
      TestCanvas alone(w, 6, row[(x + y) % w]);
      alone.canvas.FillGradientRect(RECT{0, 0, w - 1, 5}, 0x3060C0, 40, 220);
      EXPECT_EQ(t.At(x, y), alone.At(x, y)) << x << "," << y;
    }
}

TEST(CanvasFills, GradientFadingDownwardTruncatesTowardZero) {
  // a(y) = 200 + (y - top) x (3 - 200) / 7, each quotient truncated toward zero.
  const int alphas[] = {200, 172, 144, 116, 88, 60, 32, 3};
  auto whiteOverBlack = [](int a) {
    const uint32_t v = (255u * uint32_t(a)) >> 8;
    return ColorToRgb565(v | v << 8 | v << 16);
  };
  TestCanvas t(3, 8, 0x0000);
  t.canvas.FillGradientRect(RECT{0, 0, 2, 7}, 0xFFFFFF, 200, 3);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(t.At(0, y), whiteOverBlack(alphas[y])) << y;
    EXPECT_EQ(t.At(2, y), whiteOverBlack(alphas[y])) << y;
  }
  // Two rows above the view are counted, with the negative remainder carried into the rest.
  TestCanvas u(3, 6, 0x0000);
  // The range is still seven steps, from -2 to 5, so row 0 of the view is the third of the
  // gradient and takes alpha 144.
  u.canvas.FillGradientRect(RECT{0, -2, 2, 5}, 0xFFFFFF, 200, 3);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(u.At(1, y), whiteOverBlack(alphas[y + 2])) << y;
}

TEST(CanvasFills, RectanglesAreLimitedByTheViewOnly) {
  TestCanvas t(6, 4, 0x0000);
  RECT clip{0, 0, 1, 1};
  t.canvas.SetClipRect(&clip);
  // The clip covers only (0, 0) to (1, 1), yet the fill still reaches columns 4 and 5 of rows 2
  // and 3: four pixels, limited by the view alone.
  EXPECT_EQ(t.canvas.FillRect(RECT{4, 2, 9, 9}, 0x0000FF), 0);
  EXPECT_EQ(t.CountChanged(), 4);
  EXPECT_EQ(t.At(5, 3), 0xF800);
  EXPECT_EQ(t.canvas.FillRect(RECT{7, 7, 9, 9}, 0x0000FF), 1);
  t.canvas.SetBrushColor(0x00FF00);
  EXPECT_EQ(t.canvas.FillBrushRect(RECT{0, 0, 0, 0}), 0);
  EXPECT_EQ(t.At(0, 0), 0x07E0);
  t.canvas.SuspendDrawing();
  EXPECT_EQ(t.canvas.FillRect(RECT{0, 0, 1, 1}, 0), -1);
}

TEST(CanvasFills, GreyCopyKeepsKeyPixels) {
  TestCanvas t(4, 4);
  uint16_t src[4] = {0xF800, 0xF81F, 0xFFFF, 0x0000};
  PixelView s{};
  s.width = 4;
  s.height = 1;
  s.xStep = 2;
  s.yStep = 8;
  // The view borrows the local array, so only the grey copy is handed to FreeBitmap.
  s.bits = reinterpret_cast<uint8_t*>(src);
  s.format = PIXEL_FORMAT_565;
  s.colorKey = 0xFF00FF;  // magenta
  PixelView grey;
  t.canvas.CreateGreyCopy(&grey, s);
  ASSERT_NE(grey.bits, nullptr);
  uint16_t out[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&out[i], grey.bits + 2 * i, 2);
  EXPECT_EQ(out[0], 0x4A49);  // g = (248 × 306) >> 10 = 74
  // The key pixel is copied unconverted and the key colour is kept. Turned grey, it would no
  // longer match the key and would be drawn.
  EXPECT_EQ(out[1], 0xF81F);
  EXPECT_EQ(out[3], 0x0000);
  EXPECT_EQ(grey.colorKey, 0xFF00FFu);
  EXPECT_EQ(t.canvas.FreeBitmap(&grey), 1);
  EXPECT_EQ(grey.bits, nullptr);
  PixelView empty{}, out2;
  t.canvas.CreateGreyCopy(&out2, empty);
  EXPECT_EQ(out2.bits, nullptr);
}

TEST(CanvasFills, PatternsAndMask) {
  TestCanvas t(16, 16, 0x0000);
  Canvas& c = t.canvas;
  c.SetBrushColor(0xFFFFFF);
  POINT square[4] = {{0, 0}, {15, 0}, {15, 15}, {0, 15}};
  c.SetFillPattern(1);
  // A fill that paints nothing under this pattern still reports success, so the return value does
  // not tell whether pixels changed.
  EXPECT_EQ(c.FillPolygon(square, 4), 1);
  EXPECT_EQ(t.CountChanged(), 0);
  c.SetFillPattern(0);
  EXPECT_EQ(c.FillPolygon(square, 4), 1);
  // 240 of the 256 pixels: the polygon fill does not include all of its far edges, unlike the
  // rectangle fills.
  EXPECT_EQ(t.CountChanged(), 16 * 15);
  EXPECT_EQ(c.GetFillPattern().maskWidth, 8);
  // The shift is the base-2 logarithm of the mask width, 1 << 3 = 8, and must change along with
  // it.
  EXPECT_EQ(c.GetFillPattern().widthShift, 3);
  // Dots pattern: four per row on rows 3 and 4 of each cell, anchored at the origin.
  for (int n = 0; n < FILL_PATTERN_COUNT; ++n) ASSERT_NE(FILL_PATTERNS[n], nullptr);
  // Masks are stored row by row, so 3 * 8 + 2 is row 3, column 2.
  EXPECT_EQ(FILL_PATTERNS[11][3 * 8 + 2], 1);
  EXPECT_EQ(FILL_PATTERNS[8][4 * 8 + 6], 1);
  EXPECT_EQ(FILL_PATTERNS[8][4 * 8 + 7], 0);
}

TEST(CanvasFills, CoverageMaskBlendsEachPixelOnce) {
  TestCanvas t(40, 20, 0x0000);
  Canvas& c = t.canvas;
  // The mask holds one cell per view pixel. It must be allocated and cleared before the stroke,
  // and it is not cleared between the two strokes, so pixels covered by the first are left out of
  // the second.
  ASSERT_NE(c.AllocCoverageMask(), nullptr);
  EXPECT_EQ(c.GetCoverageMask().size, 40 * 20);
  c.ClearCoverageMask();
  c.SetPenColor(0xFFFFFF);
  c.SetAlpha(64);
  c.SetPenWidth(3);
  POINT a{5, 10}, b{35, 12};
  c.DrawSegment(a, b, nullptr, nullptr);
  std::vector<uint16_t> once = t.pixels;
  c.DrawSegment(a, b, nullptr, nullptr);
  EXPECT_EQ(t.pixels, once);
  EXPECT_EQ(t.At(20, 11), BlendRgb565(0xFFFF, 0, 64));
  // Without the mask the second stroke blends again.
  TestCanvas u(40, 20, 0x0000);
  u.canvas.SetPenColor(0xFFFFFF);
  u.canvas.SetAlpha(64);
  u.canvas.SetPenWidth(3);
  u.canvas.DrawSegment(a, b, nullptr, nullptr);
  u.canvas.DrawSegment(a, b, nullptr, nullptr);
  // The same two strokes without a mask must differ from the snapshot, which shows that the mask
  // made the second one harmless above.
  EXPECT_NE(u.pixels, once);
}

TEST(CanvasBitmaps, KeyedOpaqueBlitsAndCopies) {
  TestCanvas t(8, 6, 0x0000);
  Canvas& c = t.canvas;
  const COLORREF magenta = 0xFF00FF;
  PixelView bmp;
  c.CreateBitmap(&bmp, 3, 2, 2, &magenta);
  ASSERT_NE(bmp.bits, nullptr);
  EXPECT_EQ(bmp.format, PIXEL_FORMAT_565);
  EXPECT_TRUE(c.ClearBitmap(bmp, 0x0000FF));
  uint16_t key = 0xF81F;
  std::memcpy(bmp.bits + 2, &key, 2);  // pixel (1, 0) is the key colour
  EXPECT_EQ(c.DrawBitmapKeyed(1, 1, bmp, nullptr), 0);
  EXPECT_EQ(t.At(1, 1), 0xF800);
  EXPECT_EQ(t.At(2, 1), 0x0000);  // keyed out
  // The opaque draw ignores the key, so the magenta pixel lands at (5 + 1, 3).
  EXPECT_EQ(c.DrawBitmapOpaque(5, 3, bmp, nullptr), 0);
  EXPECT_EQ(t.At(6, 3), 0xF81F);
  // Flags other than the colour key have no argument block and no effect.
  EXPECT_EQ(c.DrawBitmapFlags(0, 4, bmp, BLIT_COLOUR_KEY | BLIT_ALPHA, nullptr), 0);
  EXPECT_EQ(t.At(0, 4), 0xF800);
  EXPECT_EQ(c.DrawBitmapKeyed(20, 20, bmp, nullptr), 1);
  PixelView copy;
  c.CreateBitmap(&copy, 8, 6, 2, nullptr);
  RECT written;
  EXPECT_TRUE(c.CopyTo(copy, POINT{0, 0}, RECT{0, 0, 7, 5}, &written));
  EXPECT_EQ(written, (RECT{0, 0, 7, 5}));
  uint16_t px;
  // Row 1, column 1 of the copy, where the keyed draw left its red pixel.
  std::memcpy(&px, copy.bits + copy.yStep * 1 + 2, 2);
  EXPECT_EQ(px, 0xF800);
  c.FreeBitmap(&copy);
  c.FreeBitmap(&bmp);
  c.SuspendDrawing();
  EXPECT_EQ(c.DrawBitmapKeyed(1, 1, bmp, nullptr), -1);
}

}  // namespace nivalo
