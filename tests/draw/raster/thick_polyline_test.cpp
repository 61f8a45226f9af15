#include <gtest/gtest.h>

#include "draw_fixture.h"

namespace nivalo {

namespace {
constexpr COLORREF kInnerRef = 0x00FFFF;  // yellow
constexpr COLORREF kOutlineRef = 0x0000FF;  // red
constexpr uint16_t kInner = 0xFFE0;
constexpr uint16_t kOutline = 0xF800;

std::vector<int> InkRows(const TestCanvas& t, int x) {
  std::vector<int> rows;
  for (int y = 0; y < t.height; ++y)
    if (t.At(x, y) != t.background) rows.push_back(y);
  return rows;
}

int Draw(TestCanvas& t, const std::vector<POINT>& pts, int inner, int outline, uint32_t flags,
         uint32_t innerStipple = 0xFFFF, uint32_t outlineStipple = 0xFFFF) {
  return t.canvas.DrawThickPolylineAA(pts.data(), int(pts.size()), inner, outline, innerStipple,
                                      outlineStipple, kInnerRef, kOutlineRef, flags, nullptr, nullptr);
}
}  // namespace

TEST(ThickPolylines, BandsAcrossAHorizontalSegment) {
  struct Case {
    int inner, outline;
    uint32_t flags;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {2, 1, 3, {9, 10, 11, 12}}, {2, 1, 1, {9, 12}}, {2, 1, 2, {10, 11}},
      {0, 2, 1, {11, 12}},        {0, 2, 3, {9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    TestCanvas t(30, 20);
    EXPECT_EQ(Draw(t, {{0, 10}, {20, 10}}, c.inner, c.outline, c.flags), 1);
    EXPECT_EQ(InkRows(t, 5), c.rows) << c.inner << "/" << c.outline << " flags " << c.flags;
  }
  TestCanvas t(30, 20);
  Draw(t, {{0, 10}, {20, 10}}, 2, 1, 3);
  EXPECT_EQ(t.At(5, 12), kOutline);
  EXPECT_EQ(t.At(5, 11), kInner);
  EXPECT_EQ(t.At(5, 10), kInner);
  EXPECT_EQ(t.At(5, 9), kOutline);
  EXPECT_EQ(t.canvas.GetPenColor(), kOutline);  // the pen is left at the outline colour
}

// On a 45-degree segment every main step of the walk is also a diagonal step. In a band wider
// than one pixel the diagonal step moves the walk sideways and adds a line; while the current
// band is one pixel wide the step is dropped, and the next band goes on from where the walk is.
// The stroke's lines are diagonals x − y = d, drawn from d = −3 (the first outline line) onward.
TEST(ThickPolylines, OnePixelBandsDropTheDiagonalStep) {
  struct Case {
    int inner, outline;
    std::vector<uint16_t> byDiagonal;  // colours of d = −4 … 4
  };
  constexpr uint16_t o = kOutline, i = kInner, _ = 0;
  const Case cases[] = {
      // outline 2 (no drop, 2 extra lines), inner 1 (its step dropped), outline 2
      {1, 2, {_, o, o, i, o, o, o, o, _}},
      // outline 1, inner 3 (2 extra lines), outline 1 (its step dropped: no line at d = 4)
      {3, 1, {_, o, i, i, i, i, i, o, _}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "inner " << c.inner << " outline " << c.outline);
    TestCanvas t(22, 22);
    ASSERT_EQ(Draw(t, {{3, 3}, {16, 16}}, c.inner, c.outline, 3), 1);
    for (int y = 6; y <= 12; ++y)
      for (int d = -4; d <= 4; ++d) EXPECT_EQ(t.At(y + d, y), c.byDiagonal[size_t(d + 4)]) << "d " << d << " row " << y;
  }
}

TEST(ThickPolylines, SixteenBitPointsDrawTheSame) {
  TestCanvas a(30, 20), b(30, 20);
  Draw(a, {{0, 10}, {20, 10}, {25, 3}}, 2, 1, 3);
  const CanvasPoint16 pts[3] = {{0, 10}, {20, 10}, {25, 3}};
  b.canvas.DrawThickPolylineAA16(pts, 3, 2, 1, 0xFFFF, 0xFFFF, kInnerRef, kOutlineRef, 3, nullptr, nullptr);
  EXPECT_EQ(a.pixels, b.pixels);
  const CanvasPoint16 neg[2] = {{-5, 300}, {10, 10}};
  POINT out[4];
  int n = 0;
  b.canvas.DrawThickPolylineAA16(neg, 2, 0, 1, 0xFFFF, 0xFFFF, 0, 0, 3, out, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[1], (POINT{10, 10}));
}

TEST(ThickPolylines, RepeatedPointsAndOutPoints) {
  TestCanvas t(40, 30);
  const POINT pts[4] = {{2, 5}, {20, 5}, {20, 5}, {20, 25}};
  POINT out[8];
  int n = -1;
  EXPECT_EQ(t.canvas.DrawThickPolylineAA(pts, 4, 2, 1, 0xFFFF, 0xFFFF, kInnerRef, kOutlineRef, 3, out, &n), 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[0], (POINT{2, 5}));
  EXPECT_EQ(out[1], (POINT{20, 5}));
  EXPECT_EQ(out[2], (POINT{20, 25 > 29 ? 29 : 25}));
  const POINT one[1] = {{3, 3}};
  EXPECT_EQ(t.canvas.DrawThickPolylineAA(one, 1, 2, 1, 0, 0, 0, 0, 3, out, &n), 1);
  EXPECT_EQ(n, 1);
  const POINT outside[1] = {{-3, 3}};
  EXPECT_EQ(t.canvas.DrawThickPolylineAA(outside, 1, 2, 1, 0, 0, 0, 0, 3, out, &n), 0);
  t.canvas.SuspendDrawing();
  EXPECT_EQ(t.canvas.DrawThickPolylineAA(pts, 4, 2, 1, 0, 0, 0, 0, 3, out, &n), 0);
}

TEST(ThickPolylines, OutlineDashesLineUpAcrossTheStroke) {
  TestCanvas t(40, 20);
  Draw(t, {{0, 10}, {31, 10}}, 2, 1, 3, 0xFFFF, 0x00FF);
  for (int x = 0; x < 32; ++x) {
    bool on = x < 8 || (x >= 16 && x < 24);
    EXPECT_EQ(t.At(x, 12) == kOutline, on) << x;
    EXPECT_EQ(t.At(x, 9) == kOutline, on) << x;
    EXPECT_EQ(t.At(x, 11), kInner) << x;
  }
}

TEST(ThickPolylines, FarOffGeometryIsClipped) {
  TestCanvas t(40, 30);
  const int32_t f = 1 << 30;
  const POINT pts[3] = {{-f, 15}, {f, 15}, {f, -f}};
  EXPECT_EQ(t.canvas.DrawThickPolylineAA(pts, 3, 2, 1, 0xFFFF, 0x0F0F, kInnerRef, kOutlineRef, 3,
                                          nullptr, nullptr), 1);
  EXPECT_EQ(InkRows(t, 0), (std::vector<int>{14, 15, 16, 17}));
  EXPECT_EQ(InkRows(t, 32), (std::vector<int>{14, 15, 16, 17}));  // the dashes restart here
  EXPECT_EQ(InkRows(t, 39), (std::vector<int>{15, 16}));  // an outline gap
}

TEST(ThickPolylines, GoldenRoadsWithJoins) {
  // Outlines first, inner bands afterwards, antialiased, on a zig-zag with sharp and shallow
  // joints, plus a translucent stroke through a coverage mask.
  TestCanvas t(64, 48, 0xEF5D);
  const POINT road[] = {{4, 40}, {20, 8}, {34, 30}, {60, 12}, {60, 44}, {40, 44}};
  t.canvas.SetAntialias(1);
  t.canvas.DrawThickPolylineAA(road, 6, 3, 2, 0xFFFF, 0xFFFF, 0x40D0FF, 0x204080, 1, nullptr, nullptr);
  t.canvas.DrawThickPolylineAA(road, 6, 3, 2, 0xFFFF, 0xFFFF, 0x40D0FF, 0x204080, 2, nullptr, nullptr);
  t.canvas.AllocCoverageMask();
  t.canvas.ClearCoverageMask();
  t.canvas.SetAntialias(0);
  t.canvas.SetAlpha(96);
  const POINT path[] = {{2, 2}, {62, 36}, {10, 46}};
  t.canvas.DrawThickPolylineAA(path, 3, 4, 1, 0xFFFF, 0x3333, 0xFF0000, 0x000000, 3, nullptr, nullptr);
  EXPECT_TRUE(MatchesGolden("draw_thick_roads", t));
}

TEST(WideLines, GoldenLineFamilies) {
  // Thin, antialiased, wide, stippled and translucent lines fanning out from one point.
  TestCanvas t(64, 64, 0xFFFF);
  Canvas& c = t.canvas;
  const POINT centre{32, 32};
  const POINT ends[] = {{63, 32}, {63, 50}, {58, 63}, {40, 63}, {20, 63}, {0, 60},
                        {0, 40}, {0, 20}, {5, 0},   {25, 0},  {45, 0},  {63, 10}};
  for (int i = 0; i < 12; ++i) {
    c.SetPenColor(0x0000FF * (i % 3 == 0) + 0x008000 * (i % 3 == 1) + 0x800000 * (i % 3 == 2));
    c.SetAntialias(i % 2);
    c.SetPenWidth(1 + (i / 2) % 4);
    c.SetLineStipple(i % 4 == 3 ? 0x3F3F : 0xFFFF);
    c.SetAlpha(i >= 8 ? 140 : 255);
    c.DrawSegment(centre, ends[i], nullptr, nullptr);
  }
  EXPECT_TRUE(MatchesGolden("draw_line_families", t));
}

TEST(ThickPolylines, AbsurdWidthsFromAStyleFileStayBounded) {
  // Widths come from style files; a damaged one must not make a segment walk 2^31 lines.
  TestCanvas t(30, 20);
  const POINT pts[2] = {{0, 10}, {20, 10}};
  EXPECT_EQ(t.canvas.DrawThickPolylineAA(pts, 2, INT32_MAX, INT32_MAX, 0xFFFF, 0xFFFF, kInnerRef,
                                          kOutlineRef, 3, nullptr, nullptr), 1);
  EXPECT_EQ(t.At(10, 0), kInner);  // 1024 outline lines below the view, then the inner band
  TestCanvas u(30, 20);
  u.canvas.SetPenColor(kOutlineRef);
  u.canvas.SetPenWidth(INT32_MAX);
  EXPECT_EQ(u.canvas.DrawSegment(POINT{0, 10}, POINT{20, 10}, nullptr, nullptr), 1);
  EXPECT_EQ(u.At(10, 0), kOutline);
  int32_t dx, dy;
  EXPECT_EQ(Canvas::PerpendicularOffset(POINT{0, 0}, POINT{10, 0}, INT32_MAX, &dx, &dy), 1);
  EXPECT_EQ(dy, -kMaxStrokeWidth);
}

}  // namespace nivalo
