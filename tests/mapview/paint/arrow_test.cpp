// The manoeuvre arrow: its outline for straight and turning manoeuvres, its direction, and the
// filled arrow on a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <vector>

#include "app/geo_format.h"
#include "mapview/manoeuvre_arrow.h"
#include "paint_fixture.h"

namespace nivalo::paintfix {
namespace {

constexpr float kUnitsPerMetre = 67108864.0f / (2.0f * 3.14159265f * float(kEarthRadius));

TEST(ManoeuvreArrow, OutlinePointCounts) {
  struct Case {
    float turn;
    int points;
  };
  // Head and shaft 7, stem 3, and one bend point per 11.25 degrees of the turn (less one or two).
  for (const Case c : {Case{0, 10}, Case{10, 10}, Case{90, 18}, Case{270, 17}, Case{180, 26},
                       Case{181, 24}, Case{359.9f, 10}}) {
    ArrowParams p;
    p.scaleX = p.scaleY = 0.3f;
    MapPoint out[kMaxArrowPoints];
    EXPECT_EQ(BuildManoeuvreArrow(p, MapPoint{1000, 2000}, out, 0, c.turn), c.points) << c.turn;
  }
}

TEST(ManoeuvreArrow, TipPointsAlongTheExitBearing) {
  ArrowParams p;
  p.scaleX = p.scaleY = 0.3f;  // equal scales: one unit of the arrow is one metre both ways
  MapPoint out[kMaxArrowPoints];
  const MapPoint at{5000, 7000};
  const int32_t tip = static_cast<int32_t>(90 * kUnitsPerMetre + 0.5f);  // 3L with w = 20
  BuildManoeuvreArrow(p, at, out, 0, 0);
  EXPECT_EQ(out[3].x, at.x);
  EXPECT_EQ(out[3].y, at.y + tip);
  // The head is 60 wide and the shaft 20.
  EXPECT_EQ(out[4].x - out[2].x, static_cast<int32_t>(30 * kUnitsPerMetre + 0.5f) * 2);
  EXPECT_EQ(out[6].x - out[0].x, static_cast<int32_t>(10 * kUnitsPerMetre + 0.5f) * 2);
  BuildManoeuvreArrow(p, at, out, 90, 0);
  EXPECT_EQ(out[3].x, at.x + tip);
  EXPECT_EQ(out[3].y, at.y);
}

// The screen bearing from the anchor to the farthest pixel that the arrow turned red.
float ArrowTipBearing(const PaintView& v, const std::vector<uint16_t>& before, POINT anchor) {
  const uint16_t red = ColorToRgb565(0xFF0000);
  int64_t farthest = -1;
  POINT tip{};
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      if (v.Pixel(x, y) != red || before[size_t(y) * v.width + x] == red) continue;
      const int64_t d = int64_t(x - anchor.x) * (x - anchor.x) + int64_t(y - anchor.y) * (y - anchor.y);
      if (d > farthest) farthest = d, tip = POINT{x, y};
    }
  return ScreenBearing(float(anchor.x), float(anchor.y), float(tip.x), float(tip.y));
}

TEST(ManoeuvreArrow, GoldenArrowOnTheTown) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0}, 2.0f);
  v.Frame();
  const MapPoint c = Centre();
  POINT anchor;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(c, &anchor));
  std::vector<uint16_t> before = v.Pixels();
  EXPECT_NE(v.view->DrawManoeuvreArrow(Vector3i{c.x, c.y, 0}, 30, 90, 20, v.view->State().projection), 0);
  EXPECT_GT(v.Count(0xFF0000), 200);
  EXPECT_TRUE(MatchesGolden(v, "mapview_arrow_turn"));
  // The exit bearing 30 points north-north-east on the map turned north up.
  EXPECT_TRUE(PointsAlong(ArrowTipBearing(v, before, anchor), 30));
  // Tilted, the same arrow is drawn through the camera: it points where a way along the
  // bearing from its point lies on the screen.
  v.Apply(ViewParams{"", MapSkin::kDay, true, 0}, 2.0f);
  v.Frame();
  const int32_t redBefore = v.Count(0xFF0000);
  before = v.Pixels();
  ASSERT_TRUE(v.view->Camera().ProjectPointFixed(Vector3i{c.x, c.y, 0}, v.view->State().projection,
                                                 &anchor));
  const float units = float(int64_t(1) << 26) / 360.0f / 111195.0f;  // per metre northward
  const float east = std::sin(30.0f * 3.14159265f / 180.0f) * 20.0f * units / 0.5628f;
  const float north = std::cos(30.0f * 3.14159265f / 180.0f) * 20.0f * units;
  POINT along;
  ASSERT_TRUE(v.view->Camera().ProjectPointFixed(
      Vector3i{c.x + int32_t(east), c.y + int32_t(north), 0}, v.view->State().projection, &along));
  EXPECT_NE(v.view->DrawManoeuvreArrow(Vector3i{c.x, c.y, 0}, 30, 270, 20, v.view->State().projection), 0);
  EXPECT_GT(v.Count(0xFF0000), redBefore + 50);
  // A straight arrow lies along that way on the screen, with its wide head ahead of its point
  // and its narrow stem behind.
  v.Frame();
  before = v.Pixels();
  EXPECT_NE(v.view->DrawManoeuvreArrow(Vector3i{c.x, c.y, 0}, 30, 0, 20, v.view->State().projection), 0);
  const float lx = float(along.x - anchor.x), ly = float(along.y - anchor.y);
  const float length = std::sqrt(lx * lx + ly * ly);
  ASSERT_GT(length, 5.0f);
  const uint16_t red = ColorToRgb565(0xFF0000);
  float across[2] = {0, 0};  // the farthest from the line ahead and behind the point
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  int32_t n = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      if (v.Pixel(x, y) != red || before[size_t(y) * v.width + x] == red) continue;
      const float dx = float(x - anchor.x), dy = float(y - anchor.y);
      const float ahead = (dx * lx + dy * ly) / length, side = std::fabs(dx * ly - dy * lx) / length;
      float& widest = across[ahead > 0 ? 0 : 1];
      widest = std::max(widest, side);
      sx += dx, sy += dy, sxx += dx * dx, syy += dy * dy, sxy += dx * dy, ++n;
    }
  ASSERT_GT(n, 20);
  EXPECT_GT(across[0], across[1] * 1.5f);
  // The pixels' long axis runs along the way (either end of it).
  const double mx = sx / n, my = sy / n;
  const double axis = 0.5 * std::atan2(2 * (sxy / n - mx * my), (sxx / n - mx * mx) - (syy / n - my * my));
  const float axisBearing = float(std::atan2(std::cos(axis), -std::sin(axis)) * 180.0 / 3.14159265);
  const float way = ScreenBearing(float(anchor.x), float(anchor.y), float(along.x), float(along.y));
  EXPECT_TRUE(PointsAlong(axisBearing, way) || PointsAlong(axisBearing + 180.0f, way));
}

}  // namespace
}  // namespace nivalo::paintfix
