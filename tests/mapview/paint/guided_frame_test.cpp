// A frame painted after a receiver's fixes along a followed route, in the tilted view that
// follows the movement: the next manoeuvre's arrow is on the map and the own pointer is drawn
// fresh where the position projects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mapdata/peer_marker.h"
#include "paint_fixture.h"
#include "routing/manual_route.h"
#include "routing/route.h"
#include "support/drive_town.h"
#include "support/guide_steps.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

namespace town = testing_support::drivetown;

constexpr COLORREF kRoute = 0xFF00FF, kArrow = 0x00FF00, kNightArrow = 0x0080FF;
constexpr COLORREF kPointerBody = 0x00C000, kPointerTip = 0x0000C0;

struct GuidedFrame : ::testing::Test {
  void SetUp() override {
    std::string error;
    v.dir.MakeDir("Maps");
    ASSERT_TRUE(ndm::WriteFile(town::File(), v.dir.Path("Maps/town.ndm"), &error)) << error;
    v.dir.WriteFile("day.skn", "[COMMON]\nRouteColor=FF00FF\nRouteArrowColor=00FF00\n"
                               "[POLYGONS]\n4b 0 F0F0F0\n");
    v.dir.WriteFile("night.skn", "[COMMON]\nRouteColor=FF00FF\nRouteArrowColor=0080FF\n"
                                 "[POLYGONS]\n4b 0 303030\n");
    view().LendPeers(&peers);  // no peers: the own pointer alone
    ASSERT_TRUE(view().OpenMaps(v.dir.device() + u"Maps\\", 6, nullptr, nullptr));
    view().SetSkinFile(MapSkin::kDay, v.dir.device() + u"day.skn");
    view().SetSkinFile(MapSkin::kNight, v.dir.device() + u"night.skn");
    view().SelectSkin(MapSkin::kDay);
    view().LoadSpeedViewTable(std::u16string(u"" NIVALO_SOURCE_DIR) + u"/data/vsa.xml");
    view().Camera().SetProjectionMode(ProjectionMode::kTilted);
    view().Camera().SetFollowMode(FollowMode::kFollow);
    // A to D: east along Arbat, right into Lesnaya at B, left into Tverskaya at C.
    view().Planner().BeginRouteWork();
    view().Planner().ManualRoute_New(view().RouteInputs(), town::At(0, 0), u"test");
    view().Planner().ManualRoute_AddNode(view().RouteInputs(), town::At(2500, -400));
    view().Planner().EndRouteWork();
    view().Planner().ClearRouteWork();
    ASSERT_EQ(view().Planner().GetManualRoute()->nodes.size(), 2u);
  }
  void TearDown() override { view().LendPeers(nullptr); }
  MapView& view() { return *v.view; }

  // One frame of the tick with a new fix: the position step, then a frame of route checks.
  void Drive(double east) {
    testing_support::ReceiveFix(view(), town::At(east, 3), 36, 90);
    // The frame of the fix takes the position on along the route; the next one checks it.
    GuideFrame moved;
    moved.moved = true;
    const float speed = 36;
    view().Guide(moved, &speed);
    v.clock.Advance(500);
    view().Camera().TickAnimation();
    testing_support::CheckRoute(view(), &speed);
    v.clock.Advance(500);
    view().Camera().TickAnimation();
  }

  PaintView v{480, 640};
  PeerMarkerSet peers;
};

TEST_F(GuidedFrame, AfterRealFixesTheArrowAndAFreshPointerWhereThePositionProjects) {
  Drive(1000);
  // The route is ready once a position is known: it is followed from there.
  ASSERT_TRUE(view().FollowReadyRoute(RouteSource::kManual));
  for (double east = 1010; east <= 1200; east += 10) Drive(east);
  ASSERT_FALSE(view().Tracker().IsBusy());
  EXPECT_GT(view().Camera().TiltAngle(), 0);

  view().UpdateView(1, nullptr);
  view().Paint();
  EXPECT_GT(v.Count(kRoute), 100);
  EXPECT_GT(v.Count(kArrow), 20);  // the right turn into Lesnaya ahead

  POINT p;
  ASSERT_TRUE(view().Camera().WorldToScreen3(view().Tracker().FilteredPosition(), &p));
  EXPECT_EQ(v.Pixel(p.x, p.y), 0);  // fresh: the black centre dot
  // Where the camera puts the followed point, not at the flat view's cursor.
  EXPECT_NEAR(p.x, view().State().camera->screenAnchor.x, 2);
  EXPECT_NEAR(p.y, view().State().camera->screenAnchor.y, 2);
  EXPECT_NE(v.Pixel(view().Camera().CursorPoint().x, view().Camera().CursorPoint().y), 0);
}

// A view setting the driver can pick, and where on the screen, driving east, the arrow of the
// right turn into Lesnaya (a turn from east to south) and the own pointer then point: degrees
// clockwise from the screen's up.
struct GuidedView {
  const char* name;
  OrientationMode orientation;
  bool tilted;
  MapSkin::Which skin;
  float arrowOnScreen, pointerOnScreen;
};


class GuidedViews : public GuidedFrame, public ::testing::WithParamInterface<GuidedView> {};

TEST_P(GuidedViews, TheArrowAndThePointerPointTheWayOnTheScreen) {
  const GuidedView& g = GetParam();
  // The saved view as the settings apply it: the orientation, the tilt and the scale (which the
  // speed view takes over while the map turns along the way).
  view().Camera().SetProjectionMode(ProjectionMode::kFlat);
  view().Camera().SetOrientationMode(g.orientation);
  view().Camera().SetTiltAngle(50);
  view().Camera().SetScale(0.7f);
  view().Camera().SetProjectionMode(g.tilted ? ProjectionMode::kTilted : ProjectionMode::kFlat);
  view().SelectSkin(g.skin);
  view().SetPointerImage(Pointer(&v.device, kPointerBody, kPointerTip));
  Drive(1300);
  ASSERT_TRUE(view().FollowReadyRoute(RouteSource::kManual));
  for (double east = 1310; east <= 1400; east += 10) Drive(east);
  view().UpdateView(1, nullptr);
  view().Paint();

  const Route& route = *view().Guidance().Followed();
  const RouteGuide* guide = view().Tracker().GuideOn(&route);
  ASSERT_NE(guide, nullptr);
  ASSERT_GT(guide->NextManoeuvre().index, 0u);
  const RoutePoint& turn = route.points[guide->NextManoeuvre().index];
  POINT m;
  ASSERT_TRUE(view().Camera().ProjectPointFixed(Vector3i{turn.x, turn.y, 0},
                                                view().State().projection, &m));
  // The shown skin's arrow colour; the tip is the arrow's pixel farthest from the turn.
  const uint16_t arrow = ColorToRgb565(g.skin == MapSkin::kDay ? kArrow : kNightArrow);
  int64_t farthest = -1;
  POINT tip{};
  int32_t pixels = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      if (v.Pixel(x, y) != arrow) continue;
      ++pixels;
      const int64_t d = int64_t(x - m.x) * (x - m.x) + int64_t(y - m.y) * (y - m.y);
      if (d > farthest) farthest = d, tip = POINT{x, y};
    }
  ASSERT_GT(pixels, 20);
  EXPECT_TRUE(PointsAlong(ScreenBearing(m.x, m.y, tip.x, tip.y), g.arrowOnScreen)) << "arrow";
  // The arrow's stem bends by the turn at this manoeuvre (right into Lesnaya), not by the one
  // after it (left into Tverskaya): it comes from where the car comes from, so more of the
  // arrow lies behind the turn on the way driven than ahead of it (where the head's side lies;
  // bent by the left turn, the stem lies there too).
  const float driven = g.pointerOnScreen * 3.14159265f / 180.0f;
  const float fx = std::sin(driven), fy = -std::cos(driven);
  int32_t behind = 0, ahead = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      if (v.Pixel(x, y) != arrow) continue;
      const float along = float(x - m.x) * fx + float(y - m.y) * fy;
      if (along < -4) ++behind;
      if (along > 4) ++ahead;
    }
  EXPECT_GT(behind, ahead) << "stem";

  // The pointer near the position.
  POINT p;
  ASSERT_TRUE(view().Camera().WorldToScreen3(view().Tracker().FilteredPosition(), &p));
  float bearing = 0;
  ASSERT_TRUE(PointerBearing(v, p, 12, kPointerBody, kPointerTip, &bearing));
  EXPECT_TRUE(PointsAlong(bearing, g.pointerOnScreen)) << "pointer";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GuidedViews,
    ::testing::Values(GuidedView{"NorthUpFlatDay", OrientationMode::kNorthUp, false, MapSkin::kDay, 180, 90},
                      GuidedView{"NorthUpTiltedNight", OrientationMode::kNorthUp, true, MapSkin::kNight, 180, 90},
                      GuidedView{"CourseUpFlatNight", OrientationMode::kMovement, false, MapSkin::kNight, 90, 0},
                      GuidedView{"CourseUpTiltedDay", OrientationMode::kMovement, true, MapSkin::kDay, 90, 0},
                      GuidedView{"RouteUpFlatDay", OrientationMode::kRoute, false, MapSkin::kDay, 90, 0},
                      GuidedView{"RouteUpTiltedNight", OrientationMode::kRoute, true, MapSkin::kNight, 90, 0}),
    [](const ::testing::TestParamInfo<GuidedView>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace nivalo::paintfix
