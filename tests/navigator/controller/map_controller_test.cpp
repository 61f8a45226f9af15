// The map controller on a real map view: view commands, the route operations with the last
// route file, and what it saves of the view into the settings.
#include <gtest/gtest.h>


#include "mapset/core/map_set_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/map_controller.h"
#include "routing/manual_route.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {


// Counts the specialised operations the base calls.
struct CountingController : MapController {
  using MapController::MapController;
  void EnterBrowseMode() override {
    ++browseCalls;
    if (mapView) mapView->SetFollowMode(FollowMode::kBrowse);
  }
  int browseCalls = 0;
};

struct Controller : ::testing::Test {
  testing_support::TempFolder dir;
  MapSet set;
  MapView view{nullptr, nullptr, "", u""};
  std::unique_ptr<CountingController> controller;

  void SetUp() override {
    setfix::WriteMap(dir, "a.ndm", setfix::MapA());
    MapLoadProgress quiet;
    quiet.percent = [](uint32_t) {};
    RectF start;
    ASSERT_TRUE(set.LoadMaps(dir.device(), &start, 6, RoutingParams{}, quiet));
    view.LendMapSet(&set);
    controller = std::make_unique<CountingController>(dir.device());
    controller->SetMapView(&view);
  }
  // The point is picked as a found place is: the map shows it and it becomes the selected one.
  void Select(MapPoint p) {
    const PointF degrees = view.UnitsToDegrees(p);
    ASSERT_TRUE(controller->ShowPoint(degrees.x, degrees.y));
    controller->TakeRoutePoint();
  }
  static MapPoint Near(int c, int r) {
    MapPoint p = setfix::NodePoint(c, r);
    return {p.x + 40, p.y + 6};
  }
  
};

TEST_F(Controller, RotatingWhileFollowingSwitchesToBrowsingFirst) {
  controller->ReturnToPosition();
  ASSERT_EQ(view.State().followMode, FollowMode::kFollow);
  controller->RotateLeft();
  EXPECT_EQ(controller->browseCalls, 1);
  EXPECT_EQ(view.State().followMode, FollowMode::kBrowse);
  controller->RotateRight();  // already browsing
  EXPECT_EQ(controller->browseCalls, 1);
}

TEST_F(Controller, PanStepsAreTwentiethsOfTheMapThatCancelTowardsZero) {
  view.SetViewRect(RECT{0, 0, 199, 99});
  view.UpdateProjection();
  if (!view.State().projectionValid) GTEST_SKIP() << "no projection without a canvas";
  controller->mapRect = RECT{0, 0, 200, 100};
  ASSERT_EQ(view.State().followMode, FollowMode::kBrowse);  // a new view is browsed
  struct Case {
    uint32_t directions;
    int sx, sy;  // sign of the centre's move on screen axes
  } cases[] = {{0, 0, 0},
               {MapController::kPanLeft | MapController::kPanRight, 0, 0},
               {MapController::kPanUp | MapController::kPanDown, 0, 0},
               {MapController::kPanRight, 1, 0},
               {MapController::kPanLeft, -1, 0}};
  for (const Case& c : cases) {
    view.SetRotationAngle(90);
    view.UpdateProjection();
    Vector3i before = view.State().centre;
    controller->Pan(c.directions);
    bool moved = view.State().centre.x != before.x || view.State().centre.y != before.y;
    EXPECT_EQ(moved, c.sx != 0 || c.sy != 0) << c.directions;
  }
}

TEST_F(Controller, ARouteStartAndPointAreSavedAsTheLastRoute) {
  Select(Near(0, 0));
  EXPECT_EQ(controller->StartRoute(), 1);
  Select(Near(1, 2));
  EXPECT_EQ(controller->AddRoutePoint(), 1);
  ManualRoute saved;
  ASSERT_TRUE(saved.Load(dir.device() + u"lastroute.idx"));
  EXPECT_EQ(saved.nodes.size(), 2u);
  EXPECT_FALSE(view.Planner().IsRouteWorkRunning());
}

TEST_F(Controller, AFailedRestoreKeepsTheLastRouteFile) {
  dir.WriteFile("lastroute.idx", "not a route");
  EXPECT_EQ(controller->RestoreLastRoute(), 0);
  EXPECT_EQ(dir.ReadFile("lastroute.idx"), "not a route");
}

TEST_F(Controller, ARestoredRouteIsWrittenBackWhole) {
  Select(Near(0, 0));
  controller->StartRoute();
  Select(Near(1, 2));
  controller->AddRoutePoint();
  std::string before = dir.ReadFile("lastroute.idx");
  view.Planner().ClearManualRoute();
  EXPECT_EQ(controller->RestoreLastRoute(), 1);
  EXPECT_EQ(view.Planner().GetManualRoute()->nodes.size(), 2u);
  EXPECT_EQ(dir.ReadFile("lastroute.idx"), before);
}

TEST_F(Controller, SavingWithoutACountryEmptiesCityAndRegion) {
  AppSettings settings;
  settings.selectedcountry.clear();
  settings.selectedcity = u"Тверь";
  settings.selectedregion = u"Тверская";
  controller->SaveSettings(settings);
  EXPECT_TRUE(settings.selectedcity.empty());
  EXPECT_TRUE(settings.selectedregion.empty());
  AppSettings reread;
  reread.selectedcity = u"stale";
  ASSERT_TRUE(reread.Load(dir.device() + u"config.xml"));
  EXPECT_TRUE(reread.selectedcity.empty());
  EXPECT_EQ(reread.viewto, static_cast<int32_t>(view.State().followMode));
}

TEST(ChecksumStep, FoldsThePreviousValueShiftedLogically) {
  EXPECT_EQ(MapController::ChecksumStep(0x80000000u, 1u), 0x00800001u);
  EXPECT_EQ(MapController::ChecksumStep(0, 0x1234), 0x1234u);
}

TEST(MapViewRoutes, RouteNodesAreSelectedCyclically) {
  MapView view{nullptr, nullptr, "", u""};
  view.SelectRouteNode(true);  // no nodes: nothing
  ManualRoute& r = *view.Planner().GetManualRoute();
  r.nodes.resize(3);
  for (int i = 0; i < 3; ++i) r.nodes[size_t(i)].position = {100 * (i + 1), 50, 0};
  view.SelectRouteNode(false);
  EXPECT_EQ(r.selectedNode, 0);
  view.SelectRouteNode(false);
  EXPECT_EQ(r.selectedNode, 2);
  EXPECT_EQ(view.State().centre.x, 300);
  view.SelectRouteNode(true);
  EXPECT_EQ(r.selectedNode, 0);
  r.selectedNode = -1;
  view.SelectRouteNode(true);
  EXPECT_EQ(r.selectedNode, 0);
}

TEST(MapViewRoutes, FollowedRouteSources) {
  MapView view{nullptr, nullptr, "", u""};
  EXPECT_EQ(view.SelectFollowedRoute(RouteSource::kTrack), nullptr);  // no selected track route
  EXPECT_EQ(view.SelectFollowedRoute(RouteSource::kManual), view.Planner().GetManualRoute());
  EXPECT_EQ(view.SelectFollowedRoute(RouteSource::kKeep), view.Planner().GetManualRoute());  // never changes anything
  EXPECT_EQ(view.State().followedRouteSource, RouteSource::kManual);
  EXPECT_EQ(view.SelectFollowedRoute(static_cast<RouteSource>(7)), nullptr);
  EXPECT_EQ(view.GetRouteState(), 1);  // nothing followed
}

TEST(MapViewRoutes, ATrackFileBecomesATrackRouteNamedAfterIt) {
  testing_support::TempFolder dir;
  dir.WriteFile("walk.plt", "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
           "Reserved 3\r\n0,2,255,walk,0,0,2,8421376\r\n2\r\n"
           "55.750000,37.610000,1,0,0,,\r\n55.751000,37.612000,0,0,0,,\r\n");
  MapView view{nullptr, nullptr, "", u""};
  EXPECT_FALSE(view.AddTrackRoute(dir.device() + u"missing.plt"));
  ASSERT_TRUE(view.AddTrackRoute(dir.device() + u"walk.plt"));
  ASSERT_EQ(view.State().trackRoutes.size(), 1u);
  ASSERT_TRUE(view.State().trackRoutes[0]->name);
  EXPECT_EQ(*view.State().trackRoutes[0]->name, u"walk.plt");
}

}  // namespace

}  // namespace nivalo
