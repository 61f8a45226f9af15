// The traffic overlay over the town: lines in their speed class's colour beside their road,
// small entries as dots, nothing outside the view or while the overlay is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "paint_fixture.h"

namespace nivalo::paintfix {
namespace {

constexpr COLORREF kSlowest = 0x0000FF, kSixty = 0x00FF00, kFastest = 0x008000;

MapView::TrafficEntry Entry(uint8_t speedClass, std::vector<MapPoint> points, int32_t type) {
  MapView::TrafficEntry e;
  e.speedClass = speedClass;
  e.points = std::move(points);
  e.bounds = {e.points[0].x, e.points[0].y, e.points[0].x, e.points[0].y};
  for (const MapPoint& p : e.points) {
    e.bounds.x0 = std::min(e.bounds.x0, p.x), e.bounds.x1 = std::max(e.bounds.x1, p.x);
    e.bounds.y0 = std::min(e.bounds.y0, p.y), e.bounds.y1 = std::max(e.bounds.y1, p.y);
  }
  e.type = type;
  return e;
}

struct Traffic : ::testing::Test {
  explicit Traffic(const std::string& font = {}) : v(120, 160, font) { set = Scene(v); }
  // The town with the traffic its feed hands over, sorted by class: slow traffic along
  // "Cross", a fast dot, moderate traffic on "Main", and a jam far outside the view.
  static std::unique_ptr<MapSet> Scene(PaintView& v) {
    auto set = LoadTown(v.dir, UnnamedTownSquare());
    v.Load(set.get());
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    v.view->SetTraffic({Entry(0, {At(0, -400), At(0, -100), At(0, 300)}, 0x05),
                        Entry(0, {At(0, 9000), At(0, 9500)}, 0x05),
                        Entry(4, {At(-500, 2), At(-150, 9), At(400, 2)}, 0x04),
                        Entry(5, {At(-300, -200), At(-295, -202)}, 0x04)});
    return set;
  }
  PaintView v;
  std::unique_ptr<MapSet> set;
};

TEST_F(Traffic, ClassColoursBesideTheRoadAndSmallEntriesAsDots) {
  v.Frame();
  EXPECT_TRUE(MatchesGolden(v, "mapview_traffic_day_flat_north"));
  EXPECT_GT(v.Count(kSlowest), 100);
  EXPECT_GT(v.Count(kSixty), 100);
  // Less than 5 pixels both ways: a 2 x 2 dot at its first point.
  EXPECT_EQ(v.Count(kFastest), 4);
  POINT dot;
  ASSERT_TRUE(v.view->Camera().ProjectPointFixed(Vector3i{At(-300, -200).x, At(-300, -200).y, 0},
                                        v.view->State().projection, &dot));
  EXPECT_EQ(v.Pixel(dot.x + 1, dot.y + 1), ColorToRgb565(kFastest));
  // The first segment of the slow line keeps half the road's width (7 + 4) / 2 off its middle.
  POINT a;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(0, -150), &a));
  EXPECT_NE(v.Pixel(a.x, a.y), ColorToRgb565(kSlowest));
  const bool beside = v.Pixel(a.x - 5, a.y) == ColorToRgb565(kSlowest) ||
                      v.Pixel(a.x + 5, a.y) == ColorToRgb565(kSlowest) ||
                      v.Pixel(a.x - 6, a.y) == ColorToRgb565(kSlowest) ||
                      v.Pixel(a.x + 6, a.y) == ColorToRgb565(kSlowest);
  EXPECT_TRUE(beside);
  EXPECT_EQ(v.view->State().trafficFlags & MapView::kTrafficDrawing, 0);
}

// However the map is shown, the slow traffic lies along "Cross": every pixel of it within a few
// pixels of the road's line on the screen.
TEST_F(Traffic, TheLinesStayOnTheirRoadInEveryView) {
  for (const ViewParams& view : DriverViews()) {
    SCOPED_TRACE(view.name);
    v.Apply(view);
    v.Frame();
    POINT a, b;
    ASSERT_TRUE(v.view->Camera().ProjectPointFixed(Vector3i{At(0, -100).x, At(0, -100).y, 0},
                                          v.view->State().projection, &a));
    ASSERT_TRUE(v.view->Camera().ProjectPointFixed(Vector3i{At(0, 100).x, At(0, 100).y, 0},
                                          v.view->State().projection, &b));
    const float lx = float(b.x - a.x), ly = float(b.y - a.y);
    const float length = std::sqrt(lx * lx + ly * ly);
    ASSERT_GT(length, 10.0f);
    int32_t slow = 0;
    float farthest = 0;
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x) {
        if (v.Pixel(x, y) != ColorToRgb565(kSlowest)) continue;
        ++slow;
        farthest = std::max(farthest, std::fabs(float(x - a.x) * ly - float(y - a.y) * lx) / length);
      }
    EXPECT_GT(slow, 50);
    EXPECT_LT(farthest, 9.0f);
    EXPECT_GT(v.Count(kSixty), 50);
  }
}

TEST_F(Traffic, OffStoppedOrUnknownClassDrawsNothing) {
  v.view->SetTrafficFlags(MapView::kTrafficOff);
  v.Frame();
  EXPECT_EQ(v.Count(kSlowest) + v.Count(kSixty) + v.Count(kFastest), 0);
  v.view->SetTrafficFlags(MapView::kTrafficStop);
  v.Frame();
  EXPECT_EQ(v.Count(kSlowest) + v.Count(kSixty) + v.Count(kFastest), 0);
  EXPECT_EQ(v.view->State().trafficFlags, MapView::kTrafficStop);
  // A class beyond the table: that run is left out, the rest drawn.
  v.view->SetTrafficFlags(0);
  std::vector<MapView::TrafficEntry> entries = v.view->State().traffic;
  entries[0].speedClass = entries[1].speedClass = 0;
  entries.insert(entries.begin(), Entry(200, {At(-300, -300), At(300, 300)}, 0x04));
  v.view->SetTraffic(std::move(entries));
  v.Frame();
  EXPECT_GT(v.Count(kSlowest), 100);
  EXPECT_EQ(v.Count(kFastest), 4);
}

struct TrafficWithFont : Traffic {
  TrafficWithFont() : Traffic(FontAvailable() ? kFontFolder : std::string()) {}
};

TEST_F(TrafficWithFont, LabelsInTheClassColourAndTheTextColourRestored) {
  if (!v.view->State().font) GTEST_SKIP() << "no DejaVuSans.ttf";
  const COLORREF before = v.view->State().font->GetColor();
  v.view->SetScaleBar(POINT{-1000, -1000}, 50);  // its text out of the view
  v.Frame();
  EXPECT_EQ(v.view->State().font->GetColor(), before);
  const std::vector<uint16_t> labelled = v.Pixels();
  // In a view without a font the lines stay and the labels go: the labels are drawn in
  // reddish and greenish tones of their classes.
  PaintView bare(120, 160);
  const auto bareSet = Scene(bare);
  bare.view->SetScaleBar(POINT{-1000, -1000}, 50);
  bare.Frame();
  int reddish = 0, greenish = 0;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      const uint16_t c = labelled[size_t(y) * v.width + x];
      if (c == bare.Pixel(x, y)) continue;
      const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
      reddish += r > 2 * b && 2 * r > g;
      greenish += g > 2 * r && g > 4 * b;
    }
  EXPECT_GT(reddish, 3);
  EXPECT_GT(greenish, 3);
}

}  // namespace
}  // namespace nivalo::paintfix
