// The map controller on a real map view: view commands, the host actions they end in, and what
// it saves of the view into the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/format.h"
#include "mapset/core/map_set_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/map_controller.h"
#include "routing/manual_route.h"
#include "support/loaded_view.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {


struct Controller : ::testing::Test, testing_support::LoadedView {
  std::unique_ptr<MapController> controller;
  // The host's browse mode, counted.
  int browseCalls = 0;

  void SetUp() override {
    setfix::WriteMap(dir, "a.ndm", setfix::MapA());
    ASSERT_TRUE(Load());
    controller = std::make_unique<MapController>(dir.device());
    controller->SetMapView(&view);
    MapController::Host host;
    host.enterBrowseMode = [this] {
      ++browseCalls;
      view.Camera().SetFollowMode(FollowMode::kBrowse);
    };
    controller->SetHost(std::move(host));
  }
};

TEST_F(Controller, RotatingWhileFollowingSwitchesToBrowsingFirst) {
  controller->ReturnToPosition();
  ASSERT_EQ(view.Camera().GetFollowMode(), FollowMode::kFollow);
  controller->RotateLeft();
  EXPECT_EQ(browseCalls, 1);
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);
  controller->RotateRight();  // already browsing
  EXPECT_EQ(browseCalls, 1);
}

TEST_F(Controller, PanStepsAreTwentiethsOfTheMapThatCancelTowardsZero) {
  view.SetViewRect(RECT{0, 0, 199, 99});
  view.Camera().UpdateProjection();
  if (!view.Camera().State().projectionValid) GTEST_SKIP() << "no projection without a canvas";
  controller->mapRect = RECT{0, 0, 200, 100};
  ASSERT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);  // a new view is browsed
  struct Case {
    uint32_t directions;
    int sx, sy;  // sign of the centre's move on screen axes
  } cases[] = {{0, 0, 0},
               {MapController::kPanLeft | MapController::kPanRight, 0, 0},
               {MapController::kPanUp | MapController::kPanDown, 0, 0},
               {MapController::kPanRight, 1, 0},
               {MapController::kPanLeft, -1, 0}};
  for (const Case& c : cases) {
    view.Camera().SetRotationAngle(90);
    view.Camera().UpdateProjection();
    Vector3i before = view.Camera().Centre();
    controller->Pan(c.directions);
    bool moved = view.Camera().Centre().x != before.x || view.Camera().Centre().y != before.y;
    EXPECT_EQ(moved, c.sx != 0 || c.sy != 0) << c.directions;
  }
}

// The point shown becomes the selected one, and the host is asked to show it and browse.
TEST_F(Controller, AShownPointIsSelectedAndTheHostShowsIt) {
  int shown = 0, redraws = 0;
  MapController::Host host;
  host.enterBrowseMode = [this] { ++browseCalls; };
  host.pointShown = [&] { ++shown; };
  host.redrawMap = [&] { ++redraws; };
  controller->SetHost(std::move(host));
  const MapPoint p{setfix::NodePoint(1, 2).x + 40, setfix::NodePoint(1, 2).y + 6};
  const PointF degrees = view.Camera().UnitsToDegrees(p);
  ASSERT_TRUE(controller->ShowPoint(degrees.x, degrees.y));
  EXPECT_EQ(controller->SelectedPoint(), (MapPoint{view.Camera().Centre().x, view.Camera().Centre().y}));
  EXPECT_LE(std::abs(controller->SelectedPoint().x - p.x), 1);
  EXPECT_LE(std::abs(controller->SelectedPoint().y - p.y), 1);
  EXPECT_EQ(browseCalls, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(redraws, 1);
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
  EXPECT_EQ(reread.viewto, static_cast<int32_t>(view.Camera().GetFollowMode()));
}

// The view the settings gave is no change to them, though its centre goes through map units
// (55.704998 comes back as 55.705002) and its tilt is held within what the screen can show:
// config.xml is not rewritten. A view the user moved is written.
TEST_F(Controller, AViewAsTheSettingsGaveItLeavesThemUnwritten) {
  const std::u16string path = dir.device() + u"config.xml";
  // A tilt beyond what this screen shows, as another screen or an older run left it.
  const float steep = view.Camera().State().maxTilt + 3.0f;
  ASSERT_LT(view.Camera().TiltOf(steep), steep);
  const struct {
    const char* what;
    std::function<void(MapController&, MapView&)> user;
    bool written;
  } cases[] = {
      {"nothing done", [](MapController&, MapView&) {}, false},
      {"panned", [](MapController&, MapView& v) { v.Camera().SetCentreDegrees(37.62f, 55.71f); },
       true},
      {"tilted", [](MapController& c, MapView&) { c.TiltDown(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The settings a run of this view left, with the position and tilt above.
      AppSettings first;
      controller->SaveSettings(first);
      first.viewpos = FloatPoint{37.610001f, 55.704998f};
      first.ayz = steep;
      ASSERT_EQ(first.Save(path), 1);
    }
    AppSettings s;
    ASSERT_EQ(s.Load(path), 1);
    // As start-up applies them.
    view.Camera().SetTiltAngle(s.ayz);
    ASSERT_TRUE(view.Camera().SetCentreDegrees(s.viewpos.x, s.viewpos.y));
    const PointF shown = view.Camera().UnitsToDegrees(
        MapPoint{view.Camera().Centre().x, view.Camera().Centre().y});
    ASSERT_NE(FormatNarrow("%f", double(shown.y)), "55.704998");
    const platform::FileStamp before = platform::StampOf(path);
    c.user(*controller, view);
    controller->SaveSettings(s);
    EXPECT_EQ(!(platform::StampOf(path) == before), c.written);
    AppSettings reread;
    ASSERT_EQ(reread.Load(path), 1);
    if (!c.written) {
      EXPECT_EQ(reread.viewpos, (FloatPoint{37.610001f, 55.704998f}));
      EXPECT_EQ(reread.ayz, steep);
    }
  }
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
  EXPECT_EQ(view.Camera().Centre().x, 300);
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
  EXPECT_EQ(view.Guidance().FollowedSource(), RouteSource::kManual);
  EXPECT_EQ(view.SelectFollowedRoute(static_cast<RouteSource>(7)), nullptr);
  // Guidance with nothing followed is over at once.
  ASSERT_EQ(view.SelectFollowedRoute(RouteSource::kNone), nullptr);
  EXPECT_TRUE(view.Guide(GuideFrame{}, nullptr).arrived);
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
