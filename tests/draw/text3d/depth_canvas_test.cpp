#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/depth_canvas.h"
#include "text3d_fixture.h"

namespace nivalo {

namespace {
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;

struct DepthFixture : ::testing::Test {
  DepthFixture() : memory(40, 30) {
    EXPECT_TRUE(canvas.Attach(memory.view));
    canvas.GetDepthBuffer().Clear();
  }
  uint16_t Cell(int x, int y) {
    const PixelBuffer& b = canvas.GetDepthBuffer();
    uint16_t v;
    std::memcpy(&v, b.bits + y * b.rowBytes + x * 2, 2);
    return v;
  }
  void Plane(float a, float b, float c) {
    const float p[3] = {a, b, c};
    canvas.SetDepthPlane(p);
  }
  PixelMemory memory;
  DepthCanvas canvas;
};

TEST_F(DepthFixture, EqualDepthKeepsTheFirstLineAndANearerOneWins) {
  const POINT line[2] = {{2, 5}, {30, 9}};
  Plane(0, 0, 100);
  canvas.SetPenColor(0x0000FF);
  ASSERT_EQ(canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr), 1);
  const int painted = memory.Count(kRed);
  EXPECT_EQ(painted, 29);
  EXPECT_EQ(Cell(2, 5), 100);
  EXPECT_EQ(Cell(30, 9), 100);
  canvas.SetPenColor(0x00FF00);
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kGreen), 0);
  Plane(0, 0, 101);
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kGreen), painted);
  EXPECT_EQ(Cell(16, 7), 101);
}

TEST_F(DepthFixture, DepthsClampToTheCellRange) {
  const POINT line[2] = {{0, 1}, {10, 1}};
  canvas.SetPenColor(0x0000FF);
  Plane(0, 0, -5);
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kRed), 0);
  Plane(0, 0, 70000);
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kRed), 11);
  EXPECT_EQ(Cell(5, 1), 65535);
}

TEST_F(DepthFixture, DepthFollowsThePlaneAlongTheLine) {
  // depth = 2·x + 10: the walk steps F by A = 2048 per pixel to the right.
  Plane(2, 0, 10);
  canvas.SetPenColor(0x0000FF);
  const POINT line[2] = {{20, 3}, {4, 3}};
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  for (int x = 4; x <= 20; ++x) EXPECT_EQ(Cell(x, 3), 2 * x + 10) << x;
}

TEST_F(DepthFixture, DepthAlongASlopedLineStepsWithEveryMove) {
  // depth = 0.6·x − 1.7·y + 200, evaluated once at the first pixel (3, 2): 198.4, so I = 198 and
  // F = 409; then F moves by A = 614 per step right and B = −1740 per step down, and each pixel
  // takes I + (F >> 10), rounding toward minus infinity once F turns negative.
  Plane(0.6f, -1.7f, 200);
  canvas.SetPenColor(0x0000FF);
  const POINT line[2] = {{3, 2}, {15, 7}};
  ASSERT_EQ(canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr), 1);
  int painted = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      if (memory.At(x, y) != kRed) continue;
      ++painted;
      const int64_t f = 409 + int64_t(x - 3) * 614 + int64_t(y - 2) * -1740;
      EXPECT_EQ(Cell(x, y), 198 + (f >> 10)) << x << "," << y;
    }
  EXPECT_EQ(painted, 13);
  EXPECT_EQ(Cell(3, 2), 198);
  EXPECT_EQ(Cell(15, 7), 197);  // F = 409 + 12·614 − 5·1740 = −923: rounded down to −1
}

TEST_F(DepthFixture, StippledDepthLinesAreNotDepthTested) {
  Plane(0, 0, 1000);
  canvas.SetPenColor(0x0000FF);
  const POINT line[2] = {{0, 4}, {31, 4}};
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  Plane(0, 0, 1);
  canvas.SetPenColor(0x00FF00);
  canvas.SetLineStipple(0x00FF);
  canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kGreen), 16);
  EXPECT_EQ(Cell(0, 4), 1000);
}

// Dash spacing of a stippled line walked from (0, 0) by (dx, dy), dx >= dy >= 0: a pixel is
// painted where the stipple bit at its index is set; the index advances by one per pixel plus the
// per-step excess in hundredths, whose square-root argument each canvas computes in its own order.
std::vector<bool> DashPattern(int dx, int dy, uint32_t mask, bool depthOrder) {
  const float minor2 = float(dy) * float(dy), major2 = float(dx) * float(dx);
  float t;
  if (depthOrder) {
    t = (major2 + minor2) * 10000.0f;
    t = t / major2;
  } else {
    t = minor2 * 10000.0f;
    t = t / major2;
    t = t + 10000.0f;
  }
  int root = 0;
  while (uint64_t(root + 1) * uint64_t(root + 1) <= uint64_t(t)) ++root;
  const int excess = root - 100;
  std::vector<bool> painted;
  int index = 0, h = 0;
  for (int i = 0; i <= dx; ++i) {
    painted.push_back((mask >> index) & 1);
    ++index;
    h += excess;
    if (h >= 100) {
      ++index;
      h -= 100;
    }
    if (index >= 16) index -= 16;
  }
  return painted;
}

// The depth canvas spaces its dashes by its own formula: for (132, 99) it differs from the 2-D
// one (a step excess of 24 hundredths instead of 25).
TEST(DepthCanvas, DashesFollowTheDepthSpacing) {
  const int dx = 132, dy = 99;
  const std::vector<bool> depthDashes = DashPattern(dx, dy, 0x00FF, true);
  ASSERT_NE(depthDashes, DashPattern(dx, dy, 0x00FF, false));
  for (bool depth : {true, false}) {
    SCOPED_TRACE(depth);
    PixelMemory memory(dx + 1, dy + 1);
    DepthCanvas canvas;
    ASSERT_TRUE(canvas.Attach(memory.view));
    canvas.GetDepthBuffer().Clear();
    const float plane[3] = {0, 0, 10};
    canvas.SetDepthPlane(plane);
    canvas.SetPenColor(0x0000FF);
    canvas.SetLineStipple(0x00FF);
    const POINT line[2] = {{0, 0}, {dx, dy}};
    if (depth)
      canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr);
    else
      canvas.DrawThinPolyline(line, 2, nullptr, nullptr);
    const std::vector<bool> expected = DashPattern(dx, dy, 0x00FF, depth);
    // Walk the Bresenham pixels of the line column by column.
    int y = 0, eps = 0;
    for (int x = 0; x <= dx; ++x) {
      EXPECT_EQ(memory.At(x, y) == kRed, expected[size_t(x)]) << x;
      eps += dy;
      if (eps >= dx) {
        eps -= dx;
        ++y;
      }
    }
  }
}

TEST_F(DepthFixture, DepthLinesAreOpaqueAndNotAntialiased) {
  Plane(0, 0, 10);
  canvas.SetAlpha(64);
  canvas.SetAntialias(1);
  canvas.SetPenColor(0x0000FF);
  const POINT p1{1, 1}, p2{25, 9};
  canvas.DrawSegmentDepth(p1, p2, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kRed), 25);
  EXPECT_EQ(memory.Count(0), 40 * 30 - 25);
}

TEST_F(DepthFixture, RepeatedPointIsOnePixelAndKeptInTheOutPoints) {
  Plane(0, 0, 10);
  canvas.SetPenColor(0x0000FF);
  const POINT line[3] = {{10, 10}, {10, 10}, {20, 10}};
  POINT out[6];
  int n = 0;
  EXPECT_EQ(canvas.DrawThinPolylineDepth(line, 3, out, &n), 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[0], (POINT{10, 10}));
  EXPECT_EQ(out[1], (POINT{10, 10}));
  EXPECT_EQ(out[2], (POINT{20, 10}));
  EXPECT_EQ(memory.At(10, 10), kRed);
  EXPECT_EQ(memory.Count(kRed), 11);
}

TEST_F(DepthFixture, WidePenFillsWithoutDepth) {
  Plane(0, 0, 60000);
  canvas.SetPenColor(0x0000FF);
  canvas.SetPenWidth(3);
  canvas.DrawSegmentDepth(POINT{2, 15}, POINT{36, 15}, nullptr, nullptr);
  const int near = memory.Count(kRed);
  EXPECT_GE(near, 35 * 3);  // parallel lines across the pen, as in 2-D
  Plane(0, 0, 1);
  canvas.SetPenColor(0x00FF00);
  canvas.DrawSegmentDepth(POINT{2, 15}, POINT{36, 15}, nullptr, nullptr);
  EXPECT_EQ(memory.Count(kGreen), 0);
  canvas.SetPenWidth(10);
  canvas.DrawSegmentDepth(POINT{2, 15}, POINT{36, 15}, nullptr, nullptr);
  EXPECT_GE(memory.Count(kGreen), near);
  EXPECT_EQ(Cell(10, 15), 60000);
}

TEST_F(DepthFixture, NearerAreaHidesFartherOneWhateverTheOrder) {
  const POINT square[4] = {{5, 5}, {25, 5}, {25, 20}, {5, 20}};
  const POINT triangle[3] = {{15, 2}, {35, 25}, {2, 25}};
  const float near[3] = {0, 0, 500}, far[3] = {0, 0, 200};
  canvas.SetBrushColor(0x0000FF);
  EXPECT_EQ(canvas.FillPolygonDepth(square, 4, near), 1);
  canvas.SetBrushColor(0xFF0000);
  EXPECT_EQ(canvas.FillPolygonDepth(triangle, 3, far), 1);
  EXPECT_EQ(memory.At(15, 10), kRed);   // inside both: the nearer square
  EXPECT_EQ(memory.At(30, 23), kBlue);  // the triangle alone
  EXPECT_EQ(Cell(15, 10), 500);
  EXPECT_EQ(Cell(30, 23), 200);
}

TEST_F(DepthFixture, SpanDepthsFollowTheFixedPointRule) {
  // depth = 3.5·x − 2.25·y + 400 over a rectangle; the span start D0 and the per-pixel steps in
  // 1/1024 units: F from the first row, +B per row; A = 3584, B = −2304.
  const float plane[3] = {3.5f, -2.25f, 400};
  const POINT rect[4] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
  canvas.SetBrushColor(0xFFFFFF);
  canvas.FillMonotonePolygonDepth(rect, 4, -1, -1, plane);
  const int64_t A = 3584, B = -2304;
  const int64_t I = int64_t(3 * -2.25f + 400), F0 = int64_t(((3 * -2.25f + 400) - float(I)) * 1024);
  for (int y = 4; y <= 9; ++y) {
    const int64_t F = F0 + (y - 3) * B;
    for (int x = 2; x <= 12; ++x) {
      const int64_t k = x - 2;
      const int64_t d0 = I + (F >> 10) + ((2 * A) >> 10) + (F < 0) + (A < 0);
      EXPECT_EQ(Cell(x, y), d0 + ((k * A) >> 10)) << x << "," << y;
    }
  }
  EXPECT_EQ(Cell(5, 3), 0);  // the top row of a monotone fill is not painted
}

TEST_F(DepthFixture, SpanDepthsOfANegativeSlopeRoundTowardZero) {
  // depth = −1.3·x − 0.75·y + 50: A = −1331 and B = −768. Each span adds 1 to its start when
  // F < 0 and when A < 0, and each pixel adds 1 where k·A < 0, so the negative parts truncate
  // toward zero instead of rounding down.
  const float plane[3] = {-1.3f, -0.75f, 50};
  const POINT rect[4] = {{2, 3}, {8, 3}, {8, 6}, {2, 6}};
  canvas.SetBrushColor(0xFFFFFF);
  ASSERT_EQ(canvas.FillMonotonePolygonDepth(rect, 4, -1, -1, plane), 1);
  const std::vector<std::vector<uint16_t>> expected = {
      {45, 44, 43, 42, 40, 39, 38},  // row 4: F = 0
      {45, 44, 43, 42, 40, 39, 38},  // row 5: F = −768
      {44, 43, 42, 41, 39, 38, 37},  // row 6: F = −1536
  };
  for (int y = 4; y <= 6; ++y) {
    std::vector<uint16_t> row;
    for (int x = 2; x <= 8; ++x) row.push_back(Cell(x, y));
    EXPECT_EQ(row, expected[size_t(y - 4)]) << "row " << y;
  }
  EXPECT_EQ(Cell(4, 3), 0);  // the top row of a monotone fill is not painted
}

TEST_F(DepthFixture, PolygonsAcrossTheClipTopPaintTheClipTopRow) {
  const RECT clip{0, 10, 39, 29};
  canvas.SetClipRect(&clip);
  const float plane[3] = {0, 0, 50};
  canvas.SetBrushColor(0x0000FF);
  const POINT quad[4] = {{5, 0}, {20, 2}, {25, 20}, {3, 15}};
  canvas.FillPolygonDepth(quad, 4, plane);
  bool top = false;
  for (int x = 0; x < 40; ++x) top |= memory.At(x, 10) == kRed;
  EXPECT_TRUE(top);
  for (int x = 0; x < 40; ++x) EXPECT_NE(memory.At(x, 9), kRed);
  // A general (non-monotone) polygon of more than 32 vertices: a comb.
  memory.pixels.assign(memory.pixels.size(), 0);
  canvas.GetDepthBuffer().Clear();
  std::vector<POINT> comb;
  for (int i = 0; i < 18; ++i) {
    comb.push_back(POINT{2 + 2 * i, 5});
    comb.push_back(POINT{3 + 2 * i, 25});
  }
  comb.push_back(POINT{38, 28});
  comb.push_back(POINT{1, 28});
  ASSERT_GT(comb.size(), 32u);
  EXPECT_EQ(canvas.FillPolygonDepth(comb.data(), int(comb.size()), plane), 1);
  EXPECT_GT(memory.Count(kRed), 0);
  for (int x = 0; x < 40; ++x) EXPECT_NE(memory.At(x, 9), kRed);
}

TEST(DepthCanvas, BufferFollowsTheAttachedViewSize) {
  PixelMemory a(24, 32), b(32, 24);
  DepthCanvas canvas;
  ASSERT_TRUE(canvas.Attach(a.view));
  PixelBuffer& buffer = canvas.GetDepthBuffer();
  EXPECT_EQ(buffer.width, 24);
  EXPECT_EQ(buffer.height, 32);
  buffer.Clear();
  buffer.bits[0] = 7;
  // Attaching while attached fails and must not resize the buffer under the view in use.
  EXPECT_FALSE(canvas.Attach(b.view));
  EXPECT_EQ(buffer.width, 24);
  EXPECT_TRUE(canvas.DepthReady());
  canvas.Detach();
  ASSERT_TRUE(canvas.Attach(b.view));
  EXPECT_EQ(buffer.width, 32);
  EXPECT_EQ(buffer.height, 24);
  canvas.Detach();
  ASSERT_TRUE(canvas.Attach(b.view));
  EXPECT_EQ(buffer.width, 32);
  buffer.bits[0] = 9;
  canvas.Detach();
  ASSERT_TRUE(canvas.Attach(b.view));
  EXPECT_EQ(buffer.bits[0], 9);  // same size: cells kept
}

TEST(DepthCanvas, DetachedCanvasDrawsNothing) {
  DepthCanvas canvas;
  const POINT line[2] = {{0, 0}, {5, 5}};
  const float plane[3] = {0, 0, 1};
  EXPECT_EQ(canvas.DrawThinPolylineDepth(line, 2, nullptr, nullptr), 0);
  EXPECT_EQ(canvas.DrawPolylineDepth(line, 2), 0);
  EXPECT_EQ(canvas.FillPolygonDepth(line, 2, plane), 0);
}

TEST(DepthCanvas, DeletingThroughCanvasPointerFreesTheBuffer) {
  PixelMemory m(16, 16);
  Canvas* canvas = new DepthCanvas;
  ASSERT_TRUE(canvas->Attach(m.view));
  delete canvas;  // the leak checker of the sanitizer build sees a lost depth buffer
}

TEST_F(DepthFixture, ThickDepthPolylineDrawsBandsWithDepth) {
  Plane(0, 0, 300);
  const POINT road[3] = {{4, 4}, {30, 4}, {30, 25}};
  POINT out[8];
  int n = 0;
  EXPECT_EQ(canvas.DrawThickPolylineDepth(road, 3, 3, 1, 0xFFFF, 0xFFFF, 0x0000FF, 0xFF0000, out,
                                          &n),
            1);
  EXPECT_EQ(n, 3);
  EXPECT_GT(memory.Count(kRed), 0);
  EXPECT_GT(memory.Count(kBlue), 0);
  EXPECT_EQ(Cell(15, 4), 300);
  // A farther road underneath changes nothing where the first one lies.
  const auto before = memory.pixels;
  Plane(0, 0, 100);
  canvas.DrawThickPolylineDepth(road, 3, 3, 1, 0xFFFF, 0xFFFF, 0x00FF00, 0x00FF00, nullptr,
                                nullptr);
  EXPECT_EQ(memory.pixels, before);
}
}  // namespace

}  // namespace nivalo
