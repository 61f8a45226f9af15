/*
 * Checks polygon fills, canvas clears, discs, rings and two point and integer helpers by drawing
 * into small memory buffers and reading the pixels back. Simple shapes have their expected pixels
 * worked out by hand, and pattern and disc pictures are compared with golden images. The random
 * tests give the same polygon to the fast fill and to a reference fill on two canvases set up
 * alike, then compare the whole buffers. Brush, pattern and clip belong to the canvas and must be
 * set before the fill that uses them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

#include "draw/reference_raster.h"
#include "draw_fixture.h"
#include "support/seed.h"

namespace nivalo {

namespace {
// Pure green in 565: the six middle bits set, which is what the brush colour 0x00FF00 becomes.
constexpr uint16_t kInk = 0x07E0;

TestCanvas* Brushed(TestCanvas* t) {
  t->canvas.SetBrushColor(0x00FF00);
  return t;
}

using testing_support::TestSeed;
}  // namespace

// The winding of the outline must not matter, so the same square is filled from both vertex
// orders.
TEST(PolygonFill, SquareExcludesItsTopRow) {
  for (bool reversed : {false, true}) {
    TestCanvas t(16, 16);
    Brushed(&t);
    std::vector<POINT> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    if (reversed) std::reverse(sq.begin(), sq.end());
    EXPECT_EQ(t.canvas.FillPolygon(sq.data(), 4), 1);
    // The left, right and bottom edges are painted and the top edge is not: columns 0 to 10 by
    // rows 1 to 10, 110 pixels.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(t.At(x, y) == kInk, y >= 1 && y <= 10 && x <= 10) << x << "," << y;
  }
}

TEST(PolygonFill, ClassesAndRejection) {
  // The outline goes down, up and down again around the notch, so a row can cross it four times
  // and the simpler classes do not fit.
  const POINT u[] = {{0, 0}, {3, 0}, {3, 6}, {6, 6}, {6, 0}, {9, 0}, {9, 9}, {0, 9}};
  int top = -1, bottom = -1;
  EXPECT_EQ(ClassifyPolygon(u, 8, &top, &bottom), POLYGON_GENERAL);
  const POINT tri[] = {{5, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(ClassifyPolygon(tri, 3, &top, &bottom), POLYGON_TRIANGLE);
  // The results are vertex indices, not rows. Vertices 1 and 2 share the lowest row, y = 10, and
  // index 2 is the one expected.
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 2);
  const POINT sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(ClassifyPolygon(sq, 4, &top, &bottom), POLYGON_MONOTONE);
  EXPECT_EQ(ClassifyPolygon(nullptr, 0, &top, &bottom), POLYGON_EMPTY);
  EXPECT_EQ(PolygonTopBottom(sq, 4, &top, &bottom), 1);
  EXPECT_EQ(PolygonTopBottom(sq, 0, &top, &bottom), 0);

  TestCanvas t(20, 20);
  Brushed(&t);
  // The largest x is -5, so the triangle lies wholly to the left of the view.
  const POINT left[] = {{-30, 2}, {-5, 5}, {-10, 15}};
  EXPECT_EQ(t.canvas.FillPolygon(left, 3), 0);
  EXPECT_EQ(t.canvas.FillPolygon(sq, 2), 0);
  // With its points all on row 4 the polygon has only a top row, and that row is not painted.
  const POINT flat[] = {{1, 4}, {5, 4}, {9, 4}, {12, 4}};
  EXPECT_EQ(t.canvas.FillPolygon(flat, 4), 0);
  EXPECT_EQ(t.CountChanged(), 0);
}

TEST(PolygonFill, UShapePaintsTwoSpans) {
  TestCanvas t(12, 12);
  Brushed(&t);
  const POINT u[] = {{0, 0}, {3, 0}, {3, 6}, {6, 6}, {6, 0}, {9, 0}, {9, 9}, {0, 9}};
  EXPECT_EQ(t.canvas.FillPolygon(u, 8), 1);
  // Row 3 crosses both arms, columns 0 to 3 and 6 to 9, with the notch open between them. Row 8 is
  // below the notch floor at y = 6 and is one span of ten pixels.
  EXPECT_EQ(t.Picture(kInk)[3], "####..####..");
  EXPECT_EQ(t.Picture(kInk)[8], "##########..");
}

TEST(PolygonFill, HolesAndPatternsMatchGolden) {
  // An outer ring and an inner ring joined by a bridge: even-odd leaves the hole empty.
  TestCanvas t(96, 40, 0xFFFF);
  Canvas& c = t.canvas;
  // The repeated (2, 2) closes the outer ring and the repeated (10, 10) the inner one. The bridge
  // is walked once in and once back, so its two crossings cancel out under the even-odd rule.
  const POINT holed[] = {{2, 2}, {30, 2}, {30, 30}, {2, 30}, {2, 2},
                         {10, 10}, {10, 22}, {22, 22}, {22, 10}, {10, 10}};
  c.SetBrushColor(0x208020);
  EXPECT_EQ(c.FillPolygon(holed, 10), 1);
  // (16, 16) lies in the hole and keeps the background; (5, 16) lies between the rings and is
  // painted.
  EXPECT_EQ(t.At(16, 16), 0xFFFF);
  EXPECT_NE(t.At(5, 16), 0xFFFF);
  for (int pattern = 2; pattern < 12; ++pattern) {
    c.SetFillPattern(pattern);
    c.SetBrushColor(pattern % 2 ? 0x0000C0 : 0xC04000);
    // Ten boxes in two rows of five, 12 pixels apart across and 18 down. Pattern 8 has offset 6,
    // so it goes to column 1 of the second row: x = 46, y = 20.
    const int x = 34 + ((pattern - 2) % 5) * 12, y = 2 + ((pattern - 2) / 5) * 18;
    const POINT box[] = {{x, y}, {x + 10, y}, {x + 10, y + 16}, {x, y + 16}};
    c.FillPolygon(box, 4);
  }
  c.SetFillPattern(3);
  c.SetBrushColor(0x800000);
  const POINT tri[] = {{6, 31}, {26, 34}, {14, 39}, {2, 39}};
  c.FillPolygon(tri, 4);
  EXPECT_TRUE(MatchesGolden("draw_polygons", t));
}

// The row left out is the polygon's own top row. Where the polygon starts above the clip, the
// first clip row is an inner row and must be painted.
TEST(PolygonFill, PolygonAcrossTheClipTopPaintsTheTopRow) {
  const RECT clip{2, 3, 17, 17};
  // The notch runs down to y = 12, so on row 3 this polygon has two spans, one on each side of it.
  const POINT general[] = {{0, -10}, {8, 12}, {19, -10}, {19, 19}, {0, 19}};
  const POINT monotone[] = {{10, -40}, {19, 19}, {0, 19}};
  for (const auto* poly : {general, monotone}) {
    TestCanvas t(20, 20);
    Brushed(&t);
    t.canvas.SetClipRect(&clip);
    // Both arrays decay to pointers and lose their length, so the count is chosen by comparing
    // addresses.
    t.canvas.FillPolygon(poly, poly == general ? 5 : 3);
    bool topRow = false;
    for (int x = 0; x < 20; ++x) topRow |= t.At(x, 3) == kInk;
    EXPECT_TRUE(topRow);
    // Row 2 and column 1 are the neighbours just outside the clip's top and left edges.
    for (int x = 0; x < 20; ++x) EXPECT_NE(t.At(x, 2), kInk);
    for (int y = 0; y < 20; ++y) EXPECT_NE(t.At(1, y), kInk);
  }
}

// Compares the two fills on polygons whose edges may cross each other, for the classes and clip
// positions that chance brings up.
TEST(PolygonFill, FastFillEqualsReferenceOnRandomPolygons) {
  std::mt19937 rng(TestSeed());
  const RECT clip{2, 3, 37, 27};
  // The ranges give polygons about the size of the canvas, some larger, and some with coordinates
  // up to 2^30, where products of differences no longer fit in 32 bits.
  for (int range : {30, 60, 1 << 30}) {
    std::uniform_int_distribution<int32_t> coord(-range + 20, range);
    for (int i = 0; i < 300; ++i) {
      const int n = 3 + int(rng() % 9);
      std::vector<POINT> pts;
      // Braces evaluate from left to right, so x is drawn before y and a seed gives the same
      // points with each compiler.
      for (int k = 0; k < n; ++k) pts.push_back(POINT{coord(rng), coord(rng)});
      int top, bottom;
      const int cls = ClassifyPolygon(pts.data(), n, &top, &bottom);
      bool distinctRows = true;
      for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) distinctRows &= pts[a].y != pts[b].y;
      // The monotone fill differs from the even-odd rule only on flat runs.
      if (cls != POLYGON_GENERAL && !distinctRows) continue;
      TestCanvas fast(40, 30), ref(40, 30);
      for (TestCanvas* t : {&fast, &ref}) {
        Brushed(t);
        t->canvas.SetClipRect(&clip);
        // One polygon in three is filled with pattern 8, the others with pattern 0.
        t->canvas.SetFillPattern(i % 3 == 0 ? 8 : 0);
      }
      fast.canvas.FillPolygon(pts.data(), n);
      FillPolygonReference(ref.canvas, pts.data(), n);
      // The class and the points are printed so that a failing polygon can be copied into a test
      // of its own.
      ASSERT_EQ(fast.pixels, ref.pixels) << "class " << cls << " polygon "
                                         << PointsLiteral(pts);
    }
  }
}

TEST(PolygonFill, FastFillEqualsReferenceOnStarPolygons) {
  // Star-shaped polygons as map areas are: vertices at increasing angles, each at its own
  // radius; small ones, ones larger than the canvas, and ones far outside it.
  const unsigned seed = TestSeed();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const RECT clip{3, 2, 150, 116};
  for (double scale : {20.0, 90.0, 400.0, 5000.0}) {
    for (int i = 0; i < 150; ++i) {
      const int n = 4 + int(rng() % 9);
      // Centres run from -40 to 200 across and -40 to 160 down, up to 40 pixels outside the 160 by
      // 120 canvas on each side.
      const double cx = -40 + u(rng) * 240, cy = -40 + u(rng) * 200, r = scale * (0.3 + u(rng));
      std::vector<POINT> pts;
      for (int k = 0; k < n; ++k) {
        // Each vertex stays in the first four fifths of its own sector, so the angles increase
        // strictly. With n = 4, vertex 0 lies between 0 and 72 degrees and vertex 1 between 90 and
        // 162.
        const double a = 6.283185 * (k + 0.8 * u(rng)) / n, rr = r * (0.3 + 0.7 * u(rng));
        pts.push_back(POINT{int32_t(std::lround(cx + std::cos(a) * rr)),
                            int32_t(std::lround(cy + std::sin(a) * rr))});
      }
      int top, bottom;
      const int cls = ClassifyPolygon(pts.data(), n, &top, &bottom);
      bool distinctRows = true;
      for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) distinctRows &= pts[a].y != pts[b].y;
      if (cls != POLYGON_GENERAL && !distinctRows) continue;  // see above
      TestCanvas fast(160, 120), ref(160, 120);
      for (TestCanvas* t : {&fast, &ref}) {
        Brushed(t);
        // Odd rounds use the clip; even rounds fill up to the canvas edges.
        if (i % 2) t->canvas.SetClipRect(&clip);
        t->canvas.SetFillPattern(i % 5 == 0 ? 9 : 0);
      }
      fast.canvas.FillPolygon(pts.data(), n);
      FillPolygonReference(ref.canvas, pts.data(), n);
      ASSERT_EQ(fast.pixels, ref.pixels) << "seed " << seed << " class " << cls << " polygon "
                                         << PointsLiteral(pts);
    }
  }
}

TEST(CanvasClear, EqualsReferenceOnEveryLayout) {
  // Views over one buffer with guard pixels around them: plain, padded, mirrored, bottom-up,
  // turned a quarter both ways, at even and odd widths and at an address off any boundary.
  struct Layout {
    const char* name;
    int64_t origin;  // pixel (0, 0), in buffer pixels from the view's first pixel in memory
    int64_t xStep, yStep;  // in pixels
  };
  for (int32_t w : {1, 7, 33, 64}) {
    for (int32_t h : {1, 5, 18}) {
      const int64_t pad = 3, row = w + pad, col = h + pad;
      // The origin is set so that negative steps stay inside the buffer. For w = 7 and h = 5 a row
      // is 10 pixels, so bottom-up starts at pixel 40 and its last row at 0.
      const Layout layouts[] = {
          {"rows", 0, 1, w},
          {"padded rows", 0, 1, row},
          {"mirrored", w - 1, -1, row},
          {"bottom-up", (h - 1) * row, 1, -row},
          {"columns", 0, col, 1},
          {"turned", (w - 1) * col, -col, 1},
      };
      for (const Layout& l : layouts) {
        for (int32_t format : {int32_t(PIXEL_FORMAT_565), int32_t(PIXEL_FORMAT_444), 0}) {
          const size_t guard = 9;  // odd: the view starts off every 16-byte boundary
          // Room for the larger stride times the larger side fits the row and the column layouts
          // alike. The fill value marks pixels that the clear must leave alone.
          std::vector<uint16_t> fastBuffer(guard * 2 + size_t(std::max(row, col)) * std::max(w, h) + 8,
                                           0xA5A5);
          std::vector<uint16_t> refBuffer = fastBuffer;
          Canvas fast, ref;
          for (auto [canvas, buffer] : {std::pair{&fast, &fastBuffer}, std::pair{&ref, &refBuffer}}) {
            PixelView v;
            v.width = w;
            v.height = h;
            // The layouts count in pixels and the view in bytes, hence the factor 2.
            v.xStep = int32_t(2 * l.xStep);
            v.yStep = int32_t(2 * l.yStep);
            v.bits = reinterpret_cast<uint8_t*>(buffer->data() + guard + l.origin);
            v.format = format;
            ASSERT_TRUE(canvas->Attach(v));
            const RECT clip{0, 0, 0, 0};  // the clear ignores the clip rectangle
            canvas->SetClipRect(&clip);
          }
          EXPECT_EQ(fast.Clear(0x3080F0), 1);
          EXPECT_EQ(ClearReference(ref, 0x3080F0), 1);
          // Whole buffers are compared, so a write into the padding or the guards fails as well as
          // a wrong pixel in the view.
          ASSERT_EQ(fastBuffer, refBuffer) << l.name << " " << w << "x" << h << " format " << format;
          // Two clears that both did nothing would compare equal; this shows that pixel (0, 0) was
          // written.
          EXPECT_NE(fastBuffer[guard + l.origin], 0xA5A5);
        }
      }
    }
  }
  // Suspended or detached: nothing to write to.
  TestCanvas t(8, 4, 0x1234);
  t.canvas.SuspendDrawing();
  EXPECT_EQ(t.canvas.Clear(0xFFFFFF), 0);
  t.canvas.ResumeDrawing();
  // The vector belongs to the fixture, so it can still be read here and after Detach.
  EXPECT_EQ(t.CountChanged(), 0);
  t.canvas.Detach();
  EXPECT_EQ(t.canvas.Clear(0xFFFFFF), 0);
  EXPECT_EQ(t.CountChanged(), 0);
}

// The caller passes the top and bottom vertices as indices: 0 is (8, 1) and 2 is (8, 15).
TEST(PolygonFill, MonotoneWithPrecomputedTopAndBottom) {
  TestCanvas t(16, 16);
  Brushed(&t);
  const POINT diamond[] = {{8, 1}, {14, 8}, {8, 15}, {2, 8}};
  EXPECT_EQ(t.canvas.FillMonotonePolygon(diamond, 4, 0, 2), 1);
  // Row 8 is the widest, columns 2 to 14. Row 1 holds only the top vertex and stays empty.
  EXPECT_EQ(t.Picture(kInk)[8], "..#############.");
  EXPECT_EQ(t.Picture(kInk)[1], "................");
  EXPECT_EQ(t.canvas.FillMonotonePolygon(diamond, 4, 7, 2), 0);  // index out of range
  const POINT u[] = {{0, 0}, {3, 0}, {3, 6}, {6, 6}, {6, 0}, {9, 0}, {9, 9}, {0, 9}};
  // The U is not monotone, and with -1 for both indices the call must return 0.
  EXPECT_EQ(t.canvas.FillMonotonePolygon(u, 8, -1, -1), 0);
}

TEST(Discs, CirclesAndRings) {
  struct Case {
    int inner, outer, count;
  };
  // An inner radius of -1 selects FillCircle. A ring is the outer disc less the inner one: radius
  // 4 covers 49 pixels and radius 0 covers 1, which leaves 48. Equal radii leave nothing, yet the
  // call still returns 1.
  for (const Case& c : {Case{-1, 0, 1}, Case{-1, 1, 5}, Case{3, 3, 0}, Case{0, 4, 48}}) {
    TestCanvas t(20, 20);
    Brushed(&t);
    int r = c.inner < 0 ? t.canvas.FillCircle(POINT{10, 10}, c.outer)
                        : t.canvas.FillRing(POINT{10, 10}, c.inner, c.outer);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(t.CountChanged(), c.count) << c.inner << "/" << c.outer;
  }
  TestCanvas t(20, 20);
  Brushed(&t);
  t.canvas.FillRing(POINT{10, 10}, 0, 4);
  EXPECT_EQ(t.At(10, 10), 0x0000);
  EXPECT_EQ(t.At(11, 10), kInk);
  // Refused are a negative radius, an inner radius above the outer one, and a disc that ends at x
  // = -95, off the view.
  EXPECT_EQ(t.canvas.FillCircle(POINT{10, 10}, -1), 0);
  EXPECT_EQ(t.canvas.FillRing(POINT{10, 10}, 5, 4), 0);
  EXPECT_EQ(t.canvas.FillRing(POINT{10, 10}, -1, 4), 0);
  EXPECT_EQ(t.canvas.FillCircle(POINT{-100, 10}, 5), 0);
  // Radius 45 still takes its rows from the table; the widest row spans 91 pixels.
  TestCanvas big(100, 100);
  Brushed(&big);
  big.canvas.FillCircle(POINT{50, 50}, 45);
  int row = 0;
  for (int x = 0; x < 100; ++x) row += big.At(x, 50) == kInk;
  EXPECT_EQ(row, 91);
}

TEST(Discs, RingCrossingTheClipAndFarDiscs) {
  TestCanvas t(30, 30);
  Brushed(&t);
  const RECT clip{5, 5, 25, 25};
  t.canvas.SetClipRect(&clip);
  // The centre is left of the clip. On row 15 the hole reaches x = 7 and the ring covers 8 to 11.
  t.canvas.FillRing(POINT{2, 15}, 5, 9);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      if (t.At(x, y) == kInk) {
        EXPECT_TRUE(RectContains(clip, x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(t.At(10, 15), kInk);
  EXPECT_EQ(t.At(6, 15), 0);  // inside the hole
  // A huge disc centred far away reaches exactly 20 pixels into the view.
  TestCanvas far(40, 30);
  Brushed(&far);
  // The right edge is at -f + f + 20 = 20. The radius squared is about 2^60, so the row widths
  // need 64-bit arithmetic.
  const int32_t f = 1 << 30;
  EXPECT_EQ(far.canvas.FillCircle(POINT{-f, 10}, f + 20), 1);
  EXPECT_EQ(far.At(20, 10), kInk);
  EXPECT_EQ(far.At(21, 10), 0);
  EXPECT_EQ(far.canvas.FillRing(POINT{-f, 10}, f + 10, f + 20), 1);
}

TEST(Discs, GoldenDiscsAndRings) {
  TestCanvas t(48, 32, 0x0000);
  Canvas& c = t.canvas;
  c.SetBrushColor(0x00C0FF);
  c.FillCircle(POINT{8, 8}, 6);
  c.FillRing(POINT{24, 8}, 3, 7);
  c.SetBrushColor(0xFF8040);
  c.FillRing(POINT{40, 8}, 0, 5);
  // This disc and the last ring reach down to y = 36, so the picture also covers shapes cut off by
  // the bottom edge at 32.
  c.FillCircle(POINT{12, 26}, 10);
  c.SetBrushColor(0x80FF80);
  c.FillRing(POINT{34, 24}, 6, 12);
  EXPECT_TRUE(MatchesGolden("draw_discs", t));
}

TEST(PolygonHelpers, MeanPointAndSort) {
  const POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
  POINT m;
  EXPECT_EQ(*PolylineMeanPoint(&m, pts, 5, 0), (POINT{5, 5}));
  EXPECT_EQ(*PolylineMeanPoint(&m, pts, 5, 2), (POINT{5, 5}));  // points 0 and 2
  // Point 3 of these four is (5, 5); the expected result shows that it is not counted, as 4 / 3
  // gives one sample.
  EXPECT_EQ(*PolylineMeanPoint(&m, pts + 1, 4, 3), (POINT{10, 0}));  // point 0 alone
  EXPECT_EQ(*PolylineMeanPoint(&m, pts, 5, 9), (POINT{0, 0}));
  // With no points the result is (-1, -1) and the null array is not read.
  EXPECT_EQ(*PolylineMeanPoint(&m, nullptr, 0, 1), (POINT{-1, -1}));
  std::mt19937 rng(TestSeed());
  std::vector<int32_t> v(500);
  // 500 values from -25 to 24 are certain to hold duplicates, and include negative numbers.
  for (auto& x : v) x = int32_t(rng() % 50) - 25;
  std::vector<int32_t> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  // The last argument is the index of the last element, not the count.
  SortInts(v.data(), 0, int(v.size()) - 1);
  EXPECT_EQ(v, sorted);
}

}  // namespace nivalo
