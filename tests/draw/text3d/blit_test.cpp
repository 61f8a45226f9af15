#include <gtest/gtest.h>

#include <cstring>

#include "draw/bitmap_blit.h"
#include "draw/depth_canvas.h"
#include "text3d_fixture.h"

namespace nivalo {

namespace {
constexpr uint16_t kKey = 0xF81F;  // magenta

// A 9 × 9 bitmap whose pixel (u, v) is 1 + u + 16·v, with the key at (4, 0) and (0, 8).
struct Bitmap9 {
  Bitmap9() : memory(9, 9) {
    for (int v = 0; v < 9; ++v)
      for (int u = 0; u < 9; ++u) memory.pixels[size_t(v) * 9 + u] = uint16_t(1 + u + 16 * v);
    memory.pixels[4] = kKey;
    memory.pixels[8 * 9] = kKey;
    memory.view.colorKey = 0xFF00FF;
  }
  PixelMemory memory;
};

struct BlitFixture : ::testing::Test {
  BlitFixture() : target(100, 100, 0x1234) { EXPECT_TRUE(canvas.Attach(target.view)); }
  PixelMemory target;
  DepthCanvas canvas;
  Bitmap9 bitmap;
};

TEST_F(BlitFixture, ZeroDegreesReproducesTheBitmapButItsTopRow) {
  EXPECT_EQ(canvas.DrawBitmapRotated(POINT{50, 50}, bitmap.memory.view, POINT{4, 4}, 1.0f, 0.0f,
                                     0xFF00FF),
            1);
  for (int y = 45; y <= 55; ++y)
    for (int x = 45; x <= 55; ++x) {
      const int u = x - 46, v = y - 46;
      uint16_t expected = 0x1234;
      if (u >= 0 && u < 9 && v >= 1 && v < 9) {
        expected = bitmap.memory.pixels[size_t(v) * 9 + u];
        if (expected == kKey) expected = 0x1234;  // key pixels leave the target unchanged
      }
      EXPECT_EQ(target.At(x, y), expected) << x << "," << y;
    }
}

TEST_F(BlitFixture, NinetyDegreesTurnsRowsIntoColumnsReadUpward) {
  EXPECT_EQ(canvas.DrawBitmapRotated(POINT{50, 50}, bitmap.memory.view, POINT{4, 4}, 0.0f, 1.0f,
                                     0xFF00FF),
            1);
  // Destination (x, y) takes bitmap (px − (y − Y), py + (x − X)): column u lies on row
  // Y − (u − px).
  for (int u = 0; u < 9; ++u)
    for (int v = 0; v < 9; ++v) {
      const int x = 50 + (v - 4), y = 50 - (u - 4);
      const uint16_t source = bitmap.memory.pixels[size_t(v) * 9 + u];
      if (y == 46 || source == kKey) continue;  // the first scanned row is not painted
      EXPECT_EQ(target.At(x, y), source) << u << "," << v;
    }
}

TEST_F(BlitFixture, TurnedRectangleOutsideTheClipDrawsNothing) {
  EXPECT_EQ(canvas.DrawBitmapRotated(POINT{-50, 50}, bitmap.memory.view, POINT{4, 4}, 0.7f, 0.7f,
                                     0xFF00FF),
            0);
  EXPECT_EQ(target.Count(0x1234), 100 * 100);
  canvas.Detach();
  EXPECT_EQ(canvas.DrawBitmapRotated(POINT{50, 50}, bitmap.memory.view, POINT{4, 4}, 1, 0, 0), 0);
  EXPECT_EQ(canvas.Clear(0), 0);
}

TEST_F(BlitFixture, RotatedKeyedTurnsAboutTheCentre) {
  // 30 degrees keyed about (4, 4): every painted pixel comes from the bitmap, and the
  // bitmap's centre pixel lands on the destination point.
  canvas.DrawBitmapRotatedKeyed(POINT{50, 50}, bitmap.memory.view, 30.0f);
  EXPECT_EQ(target.At(50, 50), bitmap.memory.pixels[4 * 9 + 4]);
  int painted = 0;
  for (uint16_t p : target.pixels) {
    if (p == 0x1234) continue;
    ++painted;
    EXPECT_NE(p, kKey);
    EXPECT_TRUE((p & 15) >= 1 && (p & 15) <= 9 && (p >> 4) < 9) << p;
  }
  EXPECT_GT(painted, 60);
  EXPECT_LT(painted, 81);
}

TEST_F(BlitFixture, FastCopyTestsAndWritesTheDepthBuffer) {
  PixelBuffer& depth = canvas.GetDepthBuffer();
  std::memset(depth.bits, 0xFF, depth.size);  // everything nearer than depth 1
  EXPECT_EQ(DrawBitmapRotatedFast(canvas, POINT{50, 50}, &bitmap.memory.view, POINT{4, 4}, 0, 1,
                                  0xFF00FF),
            1);
  EXPECT_EQ(target.Count(0x1234), 100 * 100);
  depth.Clear();
  DrawBitmapRotatedFast(canvas, POINT{50, 50}, &bitmap.memory.view, POINT{4, 4}, 0, 1, 0xFF00FF);
  int written = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      uint16_t cell;
      std::memcpy(&cell, depth.bits + y * depth.rowBytes + x * 2, 2);
      const bool painted = target.At(x, y) != 0x1234;
      EXPECT_EQ(cell, painted ? 1 : 0) << x << "," << y;
      written += painted;
    }
  EXPECT_EQ(written, 9 * 8 - 1);  // the top row is not scanned, one key pixel below it
  EXPECT_EQ(DrawBitmapRotatedFast(canvas, POINT{50, 50}, nullptr, POINT{4, 4}, 0, 1, 0), 0);
}

TEST(BlinkColor, SwingsBetweenTheColoursAndRestsAfterThePeriod) {
  BlinkColor blink;
  blink.Init();
  blink.SetColors(0x000000, 0xFFFFFF);
  blink.SetTiming(6000, 1000);
  blink.start = 1000;
  blink.active = 1;
  EXPECT_EQ(blink.Current(1000), 0x000000u);
  EXPECT_EQ(blink.Current(1500), 0x7F7F7Fu);  // half way to B
  EXPECT_EQ(blink.Current(2500), 0x7F7F7Fu);  // half way back to A
  EXPECT_EQ(blink.Current(2000), 0xFFFFFFu);
  EXPECT_EQ(blink.IsActive(), 1);
  EXPECT_EQ(blink.Current(7001), 0x000000u);
  EXPECT_EQ(blink.IsActive(), 0);
  // Channels keep their places.
  blink.SetColors(0x0000FF, 0xFF0000);
  EXPECT_EQ(blink.Current(1500), 0x7F007Fu);
}

TEST(CanvasClear, FillsTheWholeView) {
  PixelMemory m(7, 5, 0);
  Canvas canvas;
  EXPECT_EQ(canvas.Clear(0xFFFFFF), 0);
  ASSERT_TRUE(canvas.Attach(m.view));
  EXPECT_EQ(canvas.Clear(0x0000FF), 1);
  EXPECT_EQ(m.Count(0xF800), 35);
}
}  // namespace

}  // namespace nivalo
