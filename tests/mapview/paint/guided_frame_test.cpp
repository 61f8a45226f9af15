// A frame painted after a receiver's fixes along a followed route, in the tilted view that
// follows the movement: the next manoeuvre's arrow is on the map and the own pointer is drawn
// fresh where the position projects.
#include <gtest/gtest.h>

#include <string>

#include "mapdata/peer_marker.h"
#include "paint_fixture.h"
#include "routing/manual_route.h"
#include "support/drive_town.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

namespace town = testing_support::drivetown;

constexpr COLORREF kRoute = 0xFF00FF, kArrow = 0x00FF00;

struct GuidedFrame : ::testing::Test {
  void SetUp() override {
    std::string error;
    v.dir.MakeDir("Maps");
    ASSERT_TRUE(ndm::WriteFile(town::File(), v.dir.Path("Maps/town.ndm"), &error)) << error;
    v.dir.WriteFile("day.skn", "[COMMON]\nRouteColor=FF00FF\nRouteArrowColor=00FF00\n"
                               "[POLYGONS]\n4b 0 F0F0F0\n");
    view().peers = &peers;  // no peers: the own pointer alone
    ASSERT_TRUE(view().OpenMaps(v.dir.device() + u"Maps\\", 6, nullptr, nullptr));
    view().skin->SetFileName(MapSkin::kDay, v.dir.device() + u"day.skn");
    view().SelectSkin(MapSkin::kDay);
    view().speedTable.Load(std::u16string(u"" NIVALO_SOURCE_DIR) + u"/data/vsa.xml");
    view().SetProjectionMode(1);
    view().SetFollowMode(FollowMode::kFollow);
    // A to D: east along Arbat, right into Lesnaya at B, left into Tverskaya at C.
    view().BeginRouteWork();
    view().ManualRoute_New(town::At(0, 0), u"test");
    view().ManualRoute_AddNode(town::At(2500, -400));
    view().EndRouteWork();
    view().ClearRouteWork();
    ASSERT_EQ(view().manualRoute->nodes.size(), 2u);
  }
  void TearDown() override { view().peers = nullptr; }
  MapView& view() { return *v.view; }

  // One frame of the tick with a new fix: the position step, then a frame of route checks.
  void Drive(double east) {
    testing_support::ReceiveFix(view(), town::At(east, 3), 36, 90);
    view().UpdateRouteInfo();
    v.clock.Advance(500);
    view().TickAnimation();
    float speed = 36;
    view().CheckReroute(&speed);
    v.clock.Advance(500);
    view().TickAnimation();
  }

  PaintView v{480, 640};
  PeerMarkerSet peers;
};

TEST_F(GuidedFrame, AfterRealFixesTheArrowAndAFreshPointerWhereThePositionProjects) {
  Drive(1000);
  // The route is ready once a position is known: it is followed from there.
  ASSERT_NE(view().SelectFollowedRoute(RouteSource::kManual), nullptr);
  ASSERT_TRUE(view().UpdateRouteProgress());
  view().SetRouteReady(1);
  for (double east = 1010; east <= 1200; east += 10) Drive(east);
  ASSERT_FALSE(view().IsBusy());
  EXPECT_GT(view().tilt, 0);

  view().UpdateView(1, nullptr);
  view().Paint();
  EXPECT_GT(v.Count(kRoute), 100);
  EXPECT_GT(v.Count(kArrow), 20);  // the right turn into Lesnaya ahead

  POINT p;
  ASSERT_TRUE(view().WorldToScreen3(view().filteredPosition, &p));
  EXPECT_EQ(v.Pixel(p.x, p.y), 0);  // fresh: the black centre dot
  // Where the camera puts the followed point, not at the flat view's cursor.
  EXPECT_NEAR(p.x, view().camera->screenAnchor.x, 2);
  EXPECT_NEAR(p.y, view().camera->screenAnchor.y, 2);
  EXPECT_NE(v.Pixel(view().cursor.x, view().cursor.y), 0);
}

}  // namespace
}  // namespace nivalo::paintfix
