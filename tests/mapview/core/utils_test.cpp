// Arithmetic of the painters' helpers: cells, angles, square centres, texts, grid steps, line
// labels, marker freshness and the per-frame peer icon test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapview/map_draw_utils.h"

namespace nivalo {
namespace {

TEST(DrawUtils, CellsUseTheFloorRuleEverywhere) {
  EXPECT_EQ(RectToCells(RectF{-10, -9, 9, 10}, 10), (RectI{-2, -1, 0, 1}));
  EXPECT_EQ(ScalePoint(MapPoint{7, -7}, 0.5f), (MapPoint{3, -3}));
  RectI r;
  EXPECT_FALSE(BoundsOfPoints(&r, nullptr, 0));
  const MapPoint pts[] = {{5, 1}, {-3, 8}, {2, -4}};
  ASSERT_TRUE(BoundsOfPoints(&r, pts, 3));
  EXPECT_EQ(r, (RectI{-3, -4, 5, 8}));
}

TEST(DrawUtils, Angles) {
  struct Case {
    float a, period, wrapped;
  } cases[] = {{370, 360, 10}, {-10, 360, 350}, {10, 360, 10}, {725, 360, 5}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(WrapAngle(c.a, c.period), c.wrapped) << c.a;
  EXPECT_FLOAT_EQ(NearestEquivalentAngle(360, 350, 10), 370);
  EXPECT_FLOAT_EQ(NearestEquivalentAngle(360, 10, 350), -10);
  EXPECT_FLOAT_EQ(NearestEquivalentAngle(360, 100, 120), 120);
  EXPECT_FLOAT_EQ(AbsFloat(-2.5f), 2.5f);
}

TEST(DrawUtils, SquareIdToCentreSplitsNegativeIdsByFloorDivision) {
  struct Case {
    int32_t id;
    MapPoint expected;
  } cases[] = {{361, {15, 15}}, {-1, {3595, -5}}, {-2, {3585, -5}}, {0, {5, 5}}};
  for (const Case& c : cases)
    EXPECT_EQ(SquareIdToCentre(c.id, 3600, 10.0f), c.expected) << c.id;
  EXPECT_EQ(SquareIdToCentre(5, 0, 10.0f), (MapPoint{5, 5}));  // no squares per row
}

TEST(DrawUtils, DegreesAndUnits) {
  EXPECT_TRUE(IsOutsideDegreeRange(-360, 0));
  EXPECT_FALSE(IsOutsideDegreeRange(360, 90));
  EXPECT_TRUE(IsOutsideDegreeRange(0, 91));
  EXPECT_TRUE(IsOutsideDegreeRange(0, -90.5f));
  const RectI u = DegreeRectToUnits(RectF{-90, 0, 90, 45}, 26);
  EXPECT_EQ(u, (RectI{-(1 << 24), 0, 1 << 24, 1 << 23}));
  const MapPoint m[] = {{1 << 24, -(1 << 23)}};
  PointF d[1];
  UnitsToDegreesArray(m, 1, 26, d);
  EXPECT_FLOAT_EQ(d[0].x, 90);
  EXPECT_FLOAT_EQ(d[0].y, -45);
  const uint32_t words[] = {0x04030201u, 0xA0B0C0D0u};
  uint8_t bytes[8];
  EXPECT_EQ(PackWords(words, words + 2, bytes), bytes + 8);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
            (std::vector<uint8_t>{1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0}));
}

TEST(DrawUtils, RegionListContainsPoint) {
  SquareGrid grid;
  EXPECT_FALSE(RegionListContainsPoint(grid, MapPoint{0, 0}, 26));
  ASSERT_TRUE(grid.SetSquareSize(3600));  // 360 squares a turn
  grid.rectCount = 1;
  grid.rects[0] = RectI{10, 20, 12, 22};
  auto at = [](double col, double row) {
    const double cell = double(1 << 26) / 360;
    return MapPoint{int32_t(col * cell), int32_t(row * cell)};
  };
  EXPECT_TRUE(RegionListContainsPoint(grid, at(10.5, 20.5), 26));
  EXPECT_TRUE(RegionListContainsPoint(grid, at(12.5, 22.5), 26));
  EXPECT_FALSE(RegionListContainsPoint(grid, at(13.5, 20.5), 26));
  EXPECT_FALSE(RegionListContainsPoint(grid, at(11.5, 19.5), 26));
}

TEST(DrawUtils, FormatDistance) {
  struct Case {
    float metres;
    std::u16string text;
  } cases[] = {{40.7f, u"40 м"}, {99, u"50 м"}, {999, u"900 м"}, {1500, u" 1.5 км"},
               {12600, u"13 км"}, {0, u"0 м"}};
  for (const Case& c : cases) {
    char16_t buffer[32];
    EXPECT_EQ(std::u16string(FormatDistance(c.metres, buffer, 32)), c.text) << c.metres;
  }
  char16_t tiny[3];
  EXPECT_EQ(std::u16string(FormatDistance(900, tiny, 3)), u"90");
}

TEST(DrawUtils, ChooseGridStep) {
  // Half a degree over two lines: 15 minutes a line, scaled to 1.5 of ten minutes.
  GridStep g = ChooseGridStep(30.01f, 0.5f, 2);
  EXPECT_FLOAT_EQ(g.step, 10.0f / 60.0f);
  EXPECT_NEAR(g.first, 30.0f, 1e-5f);
  EXPECT_EQ(g.showMinutes, 1);
  EXPECT_EQ(g.showSeconds, 0);
  // Whole degrees: 10 degrees over 2 lines gives 5-degree lines from a multiple of 5.
  g = ChooseGridStep(37.3f, 10.0f, 2);
  EXPECT_FLOAT_EQ(g.step, 5.0f);
  EXPECT_FLOAT_EQ(g.first, 35.0f);
  EXPECT_EQ(g.showMinutes, 0);
  // Seconds: 20 seconds over 2 lines.
  g = ChooseGridStep(10.0f, 20.0f / 3600.0f, 2);
  EXPECT_NEAR(g.step, 10.0f / 3600.0f, 1e-7f);
  EXPECT_EQ(g.showMinutes, 1);
  EXPECT_EQ(g.showSeconds, 1);
}

TEST(DrawUtils, PlaceLineLabelNeedsALongEnoughSegment) {
  LineLabel out;
  const POINT line[] = {{0, 0}, {30, 0}};
  // Without a font the text has no width: it fits and is centred on the segment.
  ASSERT_TRUE(PlaceLineLabel(nullptr, line, 2, u"Main", &out));
  EXPECT_EQ(out.y, 0);
  EXPECT_NEAR(out.cosine, 1.0f, 0.05f);
  EXPECT_FALSE(PlaceLineLabel(nullptr, line, 1, u"Main", &out));
  EXPECT_FALSE(PlaceLineLabel(nullptr, line, 2, u"", &out));
  const POINT dots[] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_FALSE(PlaceLineLabel(nullptr, dots, 3, u"x", &out));  // no segment longer than 2 px
  // A line drawn right to left is read left to right: the label starts at its far end.
  const POINT back[] = {{100, 10}, {40, 10}};
  ASSERT_TRUE(PlaceLineLabel(nullptr, back, 2, u"x", &out));
  EXPECT_GT(out.cosine, 0.9f);
  EXPECT_EQ(out.x, 70);
}

TEST(DrawUtils, NameOrderIsTotal) {
  const int records[3] = {};
  EXPECT_TRUE(CompareWideNames(u"Abc", &records[0], u"abc", &records[1]));
  EXPECT_TRUE(CompareWideNames(u"ab", &records[1], u"abc", &records[0]));
  EXPECT_TRUE(CompareWideNames(u"z", &records[0], u"\u0430", &records[1]));  // by code unit
  EXPECT_TRUE(CompareWideNames(u"same", &records[0], u"same", &records[1]));
  EXPECT_FALSE(CompareWideNames(u"same", &records[1], u"same", &records[0]));
  EXPECT_FALSE(CompareWideNames(nullptr, &records[0], u"a", &records[1]));
  EXPECT_TRUE(CompareWideNames(u"a", &records[1], nullptr, &records[0]));
  EXPECT_TRUE(CompareWideNames(nullptr, &records[0], nullptr, &records[1]));
  EXPECT_FALSE(CompareWideNames(nullptr, &records[1], nullptr, &records[0]));
}

TEST(DrawUtils, MarkerFreshnessSurvivesTheTickWrap) {
  EXPECT_TRUE(IsMarkerFresh(1000, 500, 12000));
  EXPECT_FALSE(IsMarkerFresh(20000, 500, 12000));
  EXPECT_TRUE(IsMarkerFresh(5000, 0xFFFFF000u, 12000));  // the window wraps the counter
  EXPECT_FALSE(IsMarkerFresh(20000, 0xFFFFF000u, 12000));
  EXPECT_FALSE(IsMarkerFresh(100, 200, 12000));  // before the window
}

}  // namespace
}  // namespace nivalo
