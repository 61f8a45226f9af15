// The manoeuvre arrow: its outline for straight and turning manoeuvres, its direction, and the
// filled arrow on a frame.
#include <gtest/gtest.h>

#include "mapview/manoeuvre_arrow.h"
#include "paint_fixture.h"

namespace nivalo::paintfix {
namespace {

constexpr float kUnitsPerMetre = 67108864.0f / (2.0f * 3.14159265f * 6.37e6f);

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

TEST(ManoeuvreArrow, GoldenArrowOnTheTown) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0}, 2.0f);
  v.Frame();
  const MapPoint c = Centre();
  EXPECT_NE(v.view->DrawManoeuvreArrow(Vector3i{c.x, c.y, 0}, 30, 90, 20, v.view->projection), 0);
  EXPECT_GT(v.Count(0xFF0000), 200);
  EXPECT_TRUE(MatchesGolden(v, "mapview_arrow_turn"));
  // Tilted, the same arrow is drawn through the camera.
  v.Apply(ViewParams{"", MapSkin::kDay, true, 0}, 2.0f);
  v.Frame();
  const int32_t before = v.Count(0xFF0000);
  EXPECT_NE(v.view->DrawManoeuvreArrow(Vector3i{c.x, c.y, 0}, 30, 270, 20, v.view->projection), 0);
  EXPECT_GT(v.Count(0xFF0000), before + 50);
}

}  // namespace
}  // namespace nivalo::paintfix
