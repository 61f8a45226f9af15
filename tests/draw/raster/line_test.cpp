/*
 * Checks thin, antialiased, wide, stippled and translucent lines by drawing into small canvases
 * and reading the pixels back. Expected pixels come from hand-worked coordinates, from a reference
 * line drawn on a second canvas set up alike, or from a short segment on the same line as a very
 * long one. Pen colour, width, alpha, antialiasing and stipple are canvas state and must be set
 * before the draw call. The stipple index is state too: drawing moves it on, so several tests
 * depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "draw/reference_raster.h"
#include "draw_fixture.h"
#include "support/seed.h"

namespace nivalo {

namespace {
// Red fills the top five bits of a 565 pixel but the lowest byte of a COLORREF, so the two
// constants are the same colour.
constexpr uint16_t kRed = 0xF800;
constexpr COLORREF kRedRef = 0x0000FF;

// Lists rows from top to bottom. The break leaves the column loop at the first match, so a row is
// listed once however many pixels match.
std::vector<int> RowsWithInk(const TestCanvas& t, uint16_t ink) {
  std::vector<int> rows;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x)
      if (t.At(x, y) == ink) {
        rows.push_back(y);
        break;
      }
  return rows;
}
}  // namespace

TEST(ThinLines, HorizontalSegmentPaintsBothEnds) {
  TestCanvas t(40, 30);
  t.canvas.SetPenColor(kRedRef);
  EXPECT_EQ(t.canvas.DrawSegment(POINT{10, 20}, POINT{30, 20}, nullptr, nullptr), 1);
  // Both ends count: columns 10 to 30 are 21 pixels.
  EXPECT_EQ(t.CountChanged(), 21);
  EXPECT_EQ(t.At(10, 20), kRed);
  EXPECT_EQ(t.At(30, 20), kRed);
}

TEST(ThinLines, AntialiasedAxisLineStaysOnItsRow) {
  // The antialiased pair is the Bresenham pixel and its neighbour toward the line's true
  // position, so a horizontal line is painted on its own row, like the plain line.
  TestCanvas t(40, 30);
  t.canvas.SetPenColor(kRedRef);
  t.canvas.SetAntialias(1);
  t.canvas.DrawSegment(POINT{10, 20}, POINT{30, 20}, nullptr, nullptr);
  EXPECT_EQ(RowsWithInk(t, kRed), std::vector<int>{20});
  EXPECT_EQ(t.CountChanged(), 21);
  TestCanvas u(40, 30);
  u.canvas.SetPenColor(kRedRef);
  u.canvas.SetAntialias(1);
  // A polyline of two points must paint the same pixels as the single segment.
  const POINT pts[2] = {{10, 20}, {30, 20}};
  u.canvas.DrawPolyline(pts, 2);
  EXPECT_EQ(u.pixels, t.pixels);
}

TEST(ThinLines, AntialiasedSlopeSplitsCoverage) {
  TestCanvas t(12, 6);
  t.canvas.SetPenColor(0xFFFFFF);
  t.canvas.SetAntialias(1);
  t.canvas.DrawSegment(POINT{0, 0}, POINT{8, 2}, nullptr, nullptr);
  // At x = 2 the line lies half way between rows 0 and 1: both get half of the pen.
  EXPECT_EQ(t.At(2, 0), BlendRgb565(0x0000, 0xFFFF, 128));
  EXPECT_EQ(t.At(2, 1), BlendRgb565(0xFFFF, 0x0000, 128));
  // At x = 0 and x = 8 the line lies exactly on rows 0 and 2, so one pixel takes the whole pen and
  // its neighbour gets none.
  EXPECT_EQ(t.At(0, 0), 0xFFFF);
  EXPECT_EQ(t.At(0, 1), 0x0000);
  EXPECT_EQ(t.At(8, 2), 0xFFFF);
}

// Even widths are centred on the line; odd ones put the extra row below it. Width 3 at y = 20
// covers one row above and two below.
TEST(WideLines, PenWidthCoversWidthPlusOneRows) {
  struct Case {
    int width;
    std::vector<int> rows;
  };
  for (const Case& c : {Case{2, {19, 20, 21}}, Case{3, {19, 20, 21, 22}}, Case{7, {17, 18, 19, 20, 21, 22, 23, 24}}}) {
    TestCanvas t(40, 40);
    t.canvas.SetPenColor(kRedRef);
    t.canvas.SetPenWidth(c.width);
    EXPECT_EQ(t.canvas.DrawSegment(POINT{10, 20}, POINT{30, 20}, nullptr, nullptr), 1);
    EXPECT_EQ(RowsWithInk(t, kRed), c.rows) << "width " << c.width;
    // The stroke does not grow at its ends: 21 columns for each row, so width 2 paints 63 pixels.
    EXPECT_EQ(t.CountChanged(), 21 * int(c.rows.size()));
  }
}

// Antialiased pens of width 2 to 7 are solid inside: across the stroke (along the minor axis of
// the segment) every pixel between the two outermost ones is the pen colour exactly, and the
// outermost ones are blended on sloped segments.
TEST(WideLines, AntialiasedWidePensAreSolidInsideAndBlendedAtTheEdges) {
  // The directions cover both major axes and both signs on each axis, with slopes from shallow to
  // near the diagonal.
  const POINT directions[] = {{100, 37}, {100, -37}, {-100, 37}, {-100, -37}, {37, 100},
                              {-37, 100}, {37, -100}, {-37, -100}, {100, 71}, {60, 100}};
  for (int width = 2; width <= 7; ++width) {
    for (const POINT& d : directions) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " direction " << d.x << ", " << d.y);
      TestCanvas t(140, 140, 0xFFFF);
      t.canvas.SetPenColor(0x000000);
      t.canvas.SetAntialias(1);
      t.canvas.SetPenWidth(width);
      // The segment is centred on (70, 70). For (100, 37) the halves are 50 and 18, so it runs
      // from (20, 52) to (120, 88) and leaves room for the pen inside the canvas.
      const POINT p1{70 - d.x / 2, 70 - d.y / 2}, p2{70 + d.x / 2, 70 + d.y / 2};
      ASSERT_EQ(t.canvas.DrawSegment(p1, p2, nullptr, nullptr), 1);
      const bool xMajor = std::abs(d.x) >= std::abs(d.y);
      int blended = 0;
      // Cross sections away from the ends, where the stroke is not cut off.
      const int from = (xMajor ? std::min(p1.x, p2.x) : std::min(p1.y, p2.y)) + 10;
      const int to = (xMajor ? std::max(p1.x, p2.x) : std::max(p1.y, p2.y)) - 10;
      for (int m = from; m <= to; ++m) {
        std::vector<uint16_t> run;
        // The section runs along the minor axis: down a column for x-major segments, across a row
        // for the others. The pixels that are not background are kept in order, so the first and
        // last are the stroke's edges.
        for (int k = 0; k < 140; ++k) {
          const uint16_t p = xMajor ? t.At(m, k) : t.At(k, m);
          if (p != 0xFFFF) run.push_back(p);
        }
        // With fewer than three pixels there would be nothing between the edges to check.
        ASSERT_GE(run.size(), 3u) << m;
        for (size_t i = 1; i + 1 < run.size(); ++i) EXPECT_EQ(run[i], 0x0000) << m << " at " << i;
        blended += (run.front() != 0x0000) + (run.back() != 0x0000);
      }
      // The blended edges are counted over the whole stroke, since a single section may have an
      // edge that falls exactly on a pixel.
      EXPECT_GT(blended, 0);
    }
  }
}

TEST(WideLines, WidePensFillAQuadrilateral) {
  TestCanvas t(40, 40);
  t.canvas.SetPenColor(kRedRef);
  // The brush differs from the pen, so a stroke filled with the wrong colour or a brush left
  // changed would show.
  t.canvas.SetBrushColor(0x00FF00);
  // Width 8 covers the same eight rows as width 7 in the test above, because the quadrilateral
  // loses its top row.
  t.canvas.SetPenWidth(8);
  EXPECT_EQ(t.canvas.DrawSegment(POINT{10, 20}, POINT{30, 20}, nullptr, nullptr), 1);
  // Q1 = (10, 24), offset (0, −8): rows 17..24 of the quadrilateral (its top row excluded).
  EXPECT_EQ(RowsWithInk(t, kRed), (std::vector<int>{17, 18, 19, 20, 21, 22, 23, 24}));
  // The getter gives the 565 value, not the COLORREF that was set.
  EXPECT_EQ(t.canvas.GetBrushColor(), 0x07E0u);  // brush restored
  // A wide stroke far outside the clip is rejected whole.
  EXPECT_EQ(t.canvas.DrawSegment(POINT{-500, -500}, POINT{-400, -480}, nullptr, nullptr), 0);
}

TEST(Stipple, DashesRunOnAlongThePolyline) {
  TestCanvas t(70, 4);
  t.canvas.SetPenColor(kRedRef);
  t.canvas.SetLineStipple(0x00FF);
  const POINT first[2] = {{0, 1}, {31, 1}};
  t.canvas.DrawPolyline(first, 2);
  // The lowest bit comes first: bits 0 to 7 are on and 8 to 15 off, so the 32 pixels hold two full
  // periods.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(t.At(x, 1) == kRed, (x < 8) || (x >= 16 && x < 24)) << x;
  const POINT two[3] = {{0, 2}, {31, 2}, {62, 2}};
  t.canvas.DrawPolyline(two, 3);
  // A segment of length 31 moves the index by (31 - 1) mod 16 = 14. The polyline must start again
  // from 0: going on from the 14 left by the first one would end at 10.
  EXPECT_EQ(t.canvas.GetStippleIndex(), 12);  // 0 + 14, then 14 + 14 − 16
  // The second segment starts at bit 14: x = 31 (index 14, off), ... x = 33 is index 0 again.
  EXPECT_NE(t.At(31, 2), kRed);
  EXPECT_EQ(t.At(33, 2), kRed);
}

TEST(Stipple, ClippedStartAdvancesTheIndex) {
  TestCanvas t(100, 100);
  t.canvas.SetPenColor(kRedRef);
  t.canvas.SetLineStipple(0xFC00);  // bits 10..15
  t.canvas.DrawSegment(POINT{-10, 5}, POINT{5, 5}, nullptr, nullptr);
  // The index at (0, 5) is 0 + ((10 − 1) mod 16) + 1 = 10.
  for (int x = 0; x <= 5; ++x) EXPECT_EQ(t.At(x, 5), kRed) << x;
  // Indices 10 to 15 are exactly the bits that are on, so the six visible pixels are painted. A
  // start at 9 or 11 would leave a gap at one end.
  EXPECT_EQ(t.CountChanged(), 6);
}

TEST(Stipple, IndexStaysInRangeForZeroWidthPens) {
  TestCanvas t(50, 50);
  t.canvas.SetPenWidth(0);
  t.canvas.SetLineStipple(0x0F0F);
  std::vector<POINT> pts;
  // Consecutive points differ by +37 or -13 in x and by +11 or -39 in y, so the index is moved by
  // segments of several directions and lengths.
  for (int i = 0; i < 100; ++i) pts.push_back(POINT{(i * 37) % 50, (i * 11) % 50});
  t.canvas.DrawPolyline(pts.data(), int(pts.size()));
  EXPECT_GE(t.canvas.GetStippleIndex(), 0);
  EXPECT_LT(t.canvas.GetStippleIndex(), 16);
  // A pen of width 0 paints nothing, but the index must still stay within 0 to 15.
  EXPECT_EQ(t.CountChanged(), 0);
}

TEST(Translucent, BlendsWithThePenAlpha) {
  TestCanvas t(20, 10, 0x0000);
  t.canvas.SetPenColor(0xFFFFFF);
  t.canvas.SetAlpha(128);
  t.canvas.DrawSegment(POINT{2, 3}, POINT{15, 3}, nullptr, nullptr);
  // Half of white over black: 15 of 31 in red and blue, 31 of 63 in green.
  EXPECT_EQ(t.At(2, 3), 0x7BEF);
  EXPECT_EQ(t.At(15, 3), 0x7BEF);
  t.canvas.SetLineStipple(0x5555);
  t.canvas.DrawSegment(POINT{2, 5}, POINT{15, 5}, nullptr, nullptr);
  // The even bits of 0x5555 are on, so x = 2 at index 0 is blended and x = 3 at index 1 is left
  // alone.
  EXPECT_EQ(t.At(2, 5), 0x7BEF);
  EXPECT_EQ(t.At(3, 5), 0x0000);
}

TEST(PerpendicularOffset, WorkedVectors) {
  struct Case {
    POINT a, b;
    int32_t r, dx, dy, result;
  };
  // Offsets are whole pixels near the exact perpendicular. For (10, 10) with r = 5 that is (3.54,
  // -3.54) and (4, -3) is expected, so a change in rounding shows here. In the last case the ends
  // are 2^31 apart, which does not fit in 32 bits.
  const Case cases[] = {
      {{0, 0}, {10, 0}, 2, 0, -2, 1},  {{0, 0}, {0, 10}, 2, 2, 0, 1},
      {{0, 0}, {10, 10}, 5, 4, -3, 1}, {{0, 0}, {10, 5}, 4, 1, -4, 1},
      {{3, 3}, {3, 3}, 4, 0, 0, 0},    {{0, 0}, {10, 0}, 0, 0, 0, 0},
      {{-(1 << 30), 0}, {1 << 30, 1}, 3, 0, -3, 1},
  };
  for (const Case& c : cases) {
    // The start value 7 shows that a call returning 0, for equal points or r = 0, still writes
    // zeros to both outputs.
    int32_t dx = 7, dy = 7;
    EXPECT_EQ(Canvas::PerpendicularOffset(c.a, c.b, c.r, &dx, &dy), c.result);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
  }
  POINT a{0, 0}, b{10, 0};
  // The shift goes the opposite way from PerpendicularOffset, which gives (0, -3) for this segment
  // and r = 3.
  Canvas::OffsetSegmentSideways(&a, &b, 3);
  EXPECT_EQ(a, (POINT{0, 3}));
  EXPECT_EQ(b, (POINT{10, 3}));
}

// Offsets asked again, mirrored, and after hundreds of others give what a fresh thread works
// out for them, whatever was asked before.
TEST(PerpendicularOffset, RepeatedAndMirroredQueriesAgreeWithFreshOnes) {
  struct Query {
    POINT a, b;
    int32_t r;
  };
  std::vector<Query> queries;
  // Steps that differ by multiples of 256 too, in both directions.
  std::vector<int32_t> steps;
  // Gives 36 steps: six small numbers, each with 0, 256 or 512 added, in both signs. Paired in x
  // and y and with four radii they make 5184 queries, including zero-length ones.
  for (int32_t k : {0, 1, 2, 5, 9, 14})
    for (int32_t j : {0, 256, 512}) steps.insert(steps.end(), {k + j, -(k + j)});
  for (int32_t dx : steps)
    for (int32_t dy : steps)
      for (int32_t r : {1, 4, 9, 257}) queries.push_back(Query{POINT{5, 5}, POINT{5 + dx, 5 + dy}, r});
  using Offsets = std::vector<std::pair<int32_t, int32_t>>;
  // Stores each answer at the index of its query, so runs in different orders can be compared
  // element by element.
  auto work = [&](const std::vector<size_t>& order) {
    Offsets out(queries.size());
    for (size_t i : order)
      Canvas::PerpendicularOffset(queries[i].a, queries[i].b, queries[i].r, &out[i].first,
                                  &out[i].second);
    return out;
  };
  std::vector<size_t> order(queries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  Offsets fresh;
  // A new thread starts with its own thread-local state. Joining at once means that fresh is
  // complete before it is read and that the two threads never query at the same time.
  std::thread([&] { fresh = work(order); }).join();
  std::mt19937 shuffle(12);
  // Later rounds run on this thread after the earlier ones, so they meet whatever state those
  // queries left behind.
  for (int round = 0; round < 3; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    const Offsets again = work(order);
    for (size_t i = 0; i < queries.size(); ++i)
      ASSERT_EQ(again[i], fresh[i]) << PointsLiteral({queries[i].a, queries[i].b}) << " r "
                                    << queries[i].r;
  }
}

TEST(Polylines, CollectedPointsAndSinglePoints) {
  TestCanvas t(50, 50);
  t.canvas.SetPenWidth(2);
  const POINT three[3] = {{5, 5}, {10, 5}, {20, 5}};
  POINT out[8];
  // The start value -1 cannot pass for a count, so the call has to write n.
  int n = -1;
  EXPECT_EQ(t.canvas.DrawPolylineCollect(three, 3, out, &n), 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[2], (POINT{20, 5}));
  // Wide and thin pens must report the same number of points.
  t.canvas.SetPenWidth(1);
  EXPECT_EQ(t.canvas.DrawPolylineCollect(three, 3, out, &n), 1);
  EXPECT_EQ(n, 3);
  const POINT clipped[3] = {{-20, 10}, {10, 10}, {60, 10}};
  EXPECT_EQ(t.canvas.DrawThinPolyline(clipped, 3, out, &n), 1);
  ASSERT_EQ(n, 3);
  // Ends outside the view are replaced by the clipped ones: x = -20 becomes 0 and x = 60 becomes
  // 49, the last column.
  EXPECT_EQ(out[0], (POINT{0, 10}));
  EXPECT_EQ(out[2], (POINT{49, 10}));
  EXPECT_EQ(t.canvas.DrawPolyline(three, 1), 1);
  const POINT outside[1] = {{-1, 5}};
  EXPECT_EQ(t.canvas.DrawPolyline(outside, 1), 0);
  // A repeated point is skipped; the frame outline draws four sides.
  const POINT repeated[3] = {{1, 1}, {1, 1}, {4, 1}};
  EXPECT_EQ(t.canvas.DrawThinPolyline(repeated, 3, out, &n), 1);
  EXPECT_EQ(n, 2);
  TestCanvas f(10, 10);
  f.canvas.SetPenColor(kRedRef);
  f.canvas.DrawFrameRect(RECT{2, 2, 6, 5});
  // The right and bottom edges are included: columns 2 to 6 give 5 pixels at top and bottom, and
  // rows 3 and 4 add 2 on each side.
  EXPECT_EQ(f.CountChanged(), 2 * 5 + 2 * 2);
}

TEST(ThinLines, FarEndPointsGiveTheSamePixelsAsNearOnes) {
  // Both lines lie exactly on y = x/2 + 10, so the Bresenham walks agree inside the canvas.
  for (int aa = 0; aa < 2; ++aa) {
    TestCanvas far(40, 30), near(40, 30);
    for (TestCanvas* t : {&far, &near}) {
      t->canvas.SetPenColor(0xFFFFFF);
      t->canvas.SetAntialias(aa);
    }
    const int32_t f = 1 << 30;
    // The ends are 2^31 apart in x, one more than a 32-bit int can hold, so the differences have
    // to be taken in 64 bits.
    far.canvas.DrawSegment(POINT{-f, -f / 2 + 10}, POINT{f, f / 2 + 10}, nullptr, nullptr);
    near.canvas.DrawSegment(POINT{0, 10}, POINT{60, 40}, nullptr, nullptr);
    EXPECT_EQ(far.pixels, near.pixels) << "antialias " << aa;
    // Two blank canvases would also be equal, so the line must be shown to cross the view.
    EXPECT_GT(far.CountChanged(), 30);
  }
  TestCanvas t(40, 30);
  EXPECT_EQ(t.canvas.DrawSegment(POINT{INT32_MIN, INT32_MIN}, POINT{INT32_MAX, INT32_MAX}, nullptr, nullptr), 1);
  // The segment stops at x = -1, one pixel short of the view.
  EXPECT_EQ(t.canvas.DrawSegment(POINT{INT32_MIN, 5}, POINT{-1, 5}, nullptr, nullptr), 0);
}

// Checks both the pixels and the return value against the reference, in six pen modes with 400
// segments each.
TEST(ThinLines, FastLineEqualsReferenceOnRandomSegments) {
  std::mt19937 rng(testing_support::TestSeed());
  // The range reaches well beyond the clip on each side, so segments may start outside, end
  // outside, cross it or miss it.
  std::uniform_int_distribution<int> coord(-60, 100);
  struct Mode {
    const char* name;
    uint8_t alpha;
    int aa;
    uint32_t stipple;
    bool mask;
  };
  const Mode modes[] = {{"opaque", 255, 0, 0xFFFF, false},     {"antialiased", 255, 1, 0xFFFF, false},
                        {"stippled", 255, 0, 0x0F3C, false},   {"translucent", 100, 0, 0xFFFF, false},
                        {"translucent stippled", 100, 0, 0x00FF, false},
                        {"coverage mask", 100, 0, 0xFFFF, true}};
  const RECT clip{3, 4, 35, 25};
  for (const Mode& m : modes) {
    for (int i = 0; i < 400; ++i) {
      POINT a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
      // Segments without length are left out here; the zero-length test at the end covers the core
      // line for them.
      if (a == b) continue;
      // The background is not black, so a blend that ignored the pixel below would give a
      // different value.
      TestCanvas fast(40, 30, 0x1234), ref(40, 30, 0x1234);
      for (TestCanvas* t : {&fast, &ref}) {
        t->canvas.SetClipRect(&clip);
        t->canvas.SetPenColor(0x40C0F0);
        t->canvas.SetAlpha(m.alpha);
        t->canvas.SetAntialias(m.aa);
        t->canvas.SetLineStipple(m.stipple);
        if (m.mask) {
          // The mask is allocated before it is cleared, and both canvases start the segment with
          // an empty one.
          t->canvas.AllocCoverageMask();
          t->canvas.ClearCoverageMask();
        }
      }
      int r1 = fast.canvas.DrawSegment(a, b, nullptr, nullptr);
      int r2 = DrawLineReference(ref.canvas, a, b);
      ASSERT_EQ(fast.pixels, ref.pixels)
          << m.name << " segment " << PointsLiteral({a, b});
      ASSERT_EQ(r1, r2) << m.name << " segment " << PointsLiteral({a, b});
    }
  }
}

TEST(WideLines, FarEndPointsGiveTheSamePixelsAsNearOnes) {
  const int32_t f = 1 << 30;
  for (int width : {2, 5, 10}) {
    TestCanvas far(40, 30), near(40, 30);
    for (TestCanvas* t : {&far, &near}) {
      t->canvas.SetPenColor(0xFFFFFF);
      t->canvas.SetPenWidth(width);
    }
    EXPECT_EQ(far.canvas.DrawSegment(POINT{-f, 12}, POINT{f, 12}, nullptr, nullptr), 1);
    near.canvas.DrawSegment(POINT{-20, 12}, POINT{60, 12}, nullptr, nullptr);
    EXPECT_EQ(far.pixels, near.pixels) << "width " << width;
    // Rows times the 40 columns of the view: width 2 covers 3 rows, 120 pixels, and width 5 covers
    // 6. From width 8 on the quadrilateral drops its top row, so width 10 covers 10 rows, 400
    // pixels.
    EXPECT_EQ(far.CountChanged(), 40 * (width >= 8 ? width : width + 1));
  }
  TestCanvas t(40, 30);
  t.canvas.SetPenWidth(9);
  t.canvas.SetPenColor(0xFFFFFF);
  // The differences here are 2^32 - 1 on both axes, the largest that two 32-bit points can have.
  EXPECT_EQ(t.canvas.DrawSegment(POINT{INT32_MIN, INT32_MIN}, POINT{INT32_MAX, INT32_MAX}, nullptr, nullptr), 1);
  EXPECT_GT(t.CountChanged(), 100);
}

namespace {
// The line core as derived canvases (the depth canvas) call it.
struct CoreCanvas : Canvas {
  // Forwards to the line core with 64-bit coordinates, so the test can call it without going
  // through DrawSegment.
  int Core(int64_t x1, int64_t y1, int64_t x2, int64_t y2, CanvasSegment* out) {
    return DrawLineCore(x1, y1, x2, y2, out, LineWrites::All);
  }
};
}  // namespace

TEST(ThinLines, ZeroLengthCoreLineIsOnePixel) {
  std::vector<uint16_t> px(10 * 10, 0);
  // Ten pixels of 2 bytes make a row step of 20.
  PixelView v{10, 10, 2, 20, reinterpret_cast<uint8_t*>(px.data()), PIXEL_FORMAT_565, 0, nullptr};
  CoreCanvas c;
  c.Attach(v);
  c.SetPenColor(0xFFFFFF);
  c.SetAntialias(1);
  CanvasSegment s;
  // Antialiasing is on, yet a line without length must paint one full pixel and no blended
  // neighbour.
  EXPECT_EQ(c.Core(4, 5, 4, 5, &s), 1);
  EXPECT_EQ(s, (CanvasSegment{4, 5, 4, 5}));
  EXPECT_EQ(px[5 * 10 + 4], 0xFFFF);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0xFFFF), 1);
  // The point is left of the view, so the call returns 0; the output pointer may be null.
  EXPECT_EQ(c.Core(-4, 5, -4, 5, nullptr), 0);
  // With a stipple the index steps back by one, wrapping into 0..15.
  c.SetLineStipple(0x00FF);
  EXPECT_EQ(c.GetStippleIndex(), 0);
  c.Core(1, 1, 1, 1, nullptr);
  // The index moves by the length less one, here 0 - 1 = -1, which wraps to 15.
  EXPECT_EQ(c.GetStippleIndex(), 15);
}

}  // namespace nivalo
