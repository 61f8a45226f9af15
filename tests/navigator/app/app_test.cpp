// The application object in-process on the headless window: what start-up hands the map view
// from the screen description and the settings, the plug-ins' view of the host, the plug-in
// screens' variables and commands, and the route states without a route.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "app/plugin_manager.h"
#include "mapview/map_view.h"
#include "navigator/navigator_app.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/headless_display.h"
#include "support/fake_clock.h"
#include "support/route_job_wait.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/screen_manager.h"
#include "ui/screen_variable.h"

namespace nivalo {
namespace {

using testing_support::TempFolder;

constexpr float kLongitude = 37.65f, kLatitude = 55.75f;

ndm::FileSpec OneRoad() {
  const float units = float(int64_t(1) << 26) / 360.0f;
  const MapPoint c{int32_t(kLongitude * units), int32_t(kLatitude * units)};
  ndm::FileSpec spec;
  spec.maps.emplace_back();
  spec.maps.back().squareSize = 360;
  ndm::Polyline road;
  road.type = 0x04;
  road.points = {MapPoint{c.x - 800, c.y}, MapPoint{c.x + 800, c.y}};
  road.name = u"Main";
  spec.maps.back().Square(376, 557).polylines.push_back(road);
  return spec;
}

// The application with a step of the test before each of its frames.
class SteppedApp : public NavigatorApp {
 public:
  using NavigatorApp::NavigatorApp;
  HRESULT ProcessFrame(Surface* back, uint32_t flags) override {
    if (frame_ < steps.size()) steps[frame_]();
    ++frame_;
    return NavigatorApp::ProcessFrame(back, flags);
  }
  std::vector<std::function<void()>> steps;

 private:
  size_t frame_ = 0;
};

// One application on a folder with one map; `Start` runs its start-up and two frames, or one
// frame after each step given.
struct AppRun {
  AppRun() {
    setenv("NIVALO_FRAMES", "2", 1);
    unsetenv("NIVALO_INPUT");
    folder.MakeDir("Maps");
    std::string error;
    EXPECT_TRUE(ndm::WriteFile(OneRoad(), folder.Path("Maps/one.ndm"), &error)) << error;
    context.programFolder = folder.device();
    context.programFolderA = folder.Path("");
    context.screenWidth = 240;
    context.screenHeight = 320;
    context.settings = &settings;
    context.screen.compascoord = {200, 40};
    context.screen.scalecoord = {8, 250};
    context.screen.pointer2Dcoord = {120, 151};
    context.screen.pointer3Dcoord = {120, 215};
  }
  HRESULT Start(std::vector<std::function<void()>> steps = {}) {
    if (steps.size() > 2) setenv("NIVALO_FRAMES", std::to_string(steps.size()).c_str(), 1);
    AppStartupParams params;
    params.title = u"Nivalo test";
    params.framesPerSecond = 0;
    params.width = context.screenWidth;
    params.height = context.screenHeight;
    app = std::make_unique<SteppedApp>(&window, nullptr, params, context);
    app->steps = std::move(steps);
    app->SetScreenRect(RECT{0, 0, 239, 319});
    InstallHostApplication(app.get());
    return app->Run();
  }
  ~AppRun() {
    InstallHostApplication(nullptr);
    app.reset();
    unsetenv("NIVALO_FRAMES");
  }
  TempFolder folder;
  AppSettings settings;
  ProgramContext context;
  platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(240, 320)};
  std::unique_ptr<SteppedApp> app;
};

TEST(NavigatorApp, AppliesTheSavedViewAndTheTrackingSettings) {
  AppRun r;
  r.settings.scale = 0.5f;
  r.settings.viewpos = {kLongitude, kLatitude};
  r.settings.viewto = 1;  // free browsing: the centre stays where it was saved
  r.settings.maxfps = 7;
  r.settings.minangle = 9;
  r.settings.minspeed = 12;
  r.settings.stickto = 1;
  r.settings.sticktoroad = 200;
  r.settings.maporientation = 5;
  r.context.screen.scalelength = 60;
  ASSERT_EQ(r.Start(), 0);
  ASSERT_TRUE(r.app->started());
  MapView& v = *r.app->mapView;
  EXPECT_EQ(v.Camera().GetFollowMode(), FollowMode::kBrowse);
  EXPECT_EQ(v.Camera().MaxFps(), 7);
  EXPECT_FLOAT_EQ(v.Tracker().MinTrackAngle(), 9.0f);
  EXPECT_FLOAT_EQ(v.Tracker().MinTrackSpeed(), 12.0f);
  EXPECT_TRUE(v.Tracker().StickToRoute());
  EXPECT_EQ(v.Tracker().StickRadius(), 200);
  EXPECT_EQ(v.Camera().GetOrientationMode(), OrientationMode::kRoute);
  EXPECT_EQ(v.State().compassPos.x, 200);
  EXPECT_EQ(v.State().compassPos.y, 40);
  EXPECT_EQ(v.State().scaleBarBox[0], 8);
  EXPECT_EQ(v.State().scaleBarBox[1], 250);
  EXPECT_EQ(v.State().scaleBarBox[2], 60);
  EXPECT_EQ(v.Camera().CursorPoint().x, 120);
  EXPECT_EQ(v.Camera().CursorPoint().y, 151);
  float lon = 0, lat = 0;
  r.app->MapCentre(&lon, &lat);
  EXPECT_NEAR(lon, kLongitude, 1e-3);
  EXPECT_NEAR(lat, kLatitude, 1e-3);
}

TEST(NavigatorApp, WithoutASavedViewTheMapViewKeepsItsOwn) {
  // A scale below 0 means no view was saved: neither the centre nor the frame rate is taken.
  AppRun saved, unsaved;
  for (AppRun* r : {&saved, &unsaved}) {
    r->settings.viewto = 1;
    r->settings.viewpos = {kLongitude + 0.01f, kLatitude + 0.01f};
    r->settings.maxfps = 7;
  }
  saved.settings.scale = 0.5f;
  unsaved.settings.scale = -1.0f;
  ASSERT_EQ(saved.Start(), 0);
  float lon = 0, lat = 0;
  saved.app->MapCentre(&lon, &lat);
  EXPECT_NEAR(lon, kLongitude + 0.01f, 1e-3);
  EXPECT_EQ(saved.app->mapView->Camera().MaxFps(), 7);
  saved.app.reset();
  ASSERT_EQ(unsaved.Start(), 0);
  unsaved.app->MapCentre(&lon, &lat);
  EXPECT_GT(std::fabs(lon - (kLongitude + 0.01f)), 1e-3);
  EXPECT_NE(unsaved.app->mapView->Camera().MaxFps(), 7);
}

TEST(NavigatorApp, ScaleBarLengthOutsideTheViewIsFifty) {
  for (int32_t length : {1, 0, 100000}) {
    SCOPED_TRACE(length);
    AppRun r;
    r.context.screen.scalelength = length;
    ASSERT_EQ(r.Start(), 0);
    EXPECT_EQ(r.app->mapView->State().scaleBarBox[2], 50);
  }
}

TEST(NavigatorApp, PluginsSeeTheHostThroughItsSlots) {
  AppRun r;
  ASSERT_EQ(r.Start(), 0);
  const HostInterface& host = HostInterfaceInstance();
  ASSERT_NE(host.functions->slot[kHostShowPositionSlot], nullptr);
  ASSERT_NE(host.functions->slot[kHostGetCurrentFixSlot], nullptr);
  // Show position: the map goes there in free browsing with the point highlighted.
  auto show = reinterpret_cast<HostShowPositionFn>(host.functions->slot[kHostShowPositionSlot]);
  show(kLongitude + 0.002f, kLatitude + 0.001f);
  float lon = 0, lat = 0;
  r.app->MapCentre(&lon, &lat);
  EXPECT_NEAR(lon, kLongitude + 0.002f, 1e-3);
  EXPECT_NEAR(lat, kLatitude + 0.001f, 1e-3);
  EXPECT_EQ(r.app->mapView->Camera().GetFollowMode(), FollowMode::kBrowse);
  EXPECT_TRUE(r.app->mapView->IsHighlightShown());
  // Without a position the current fix is the map centre, marked as a fix.
  GpsFix* fix = nullptr;
  HostGetCurrentFix(&fix);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->fix, 1);
  EXPECT_NEAR(fix->longitude, kLongitude + 0.002f, 1e-3);
}

TEST(NavigatorApp, RegistersThePluginScreensVariablesAndCommands) {
  // The entry point registers them before the skin is built; a second call adds nothing.
  NavigatorApp::RegisterPluginScreens();
  NavigatorApp::RegisterPluginScreens();
  AppRun r;
  ASSERT_EQ(r.Start(), 0);
  CallbackRegistry& commands = r.app->callbacks();
  const size_t registered = commands.size();
  r.app->RegisterPluginCommands();
  EXPECT_EQ(commands.size(), registered);
  const PluginScreenText* texts = PluginManagerInstance().ScreenTexts();
  for (int i = 0; i < PluginManager::kScreenTextCount; ++i) {
    SCOPED_TRACE(i);
    // The skin's labels find the manager's own buffers by name.
    EXPECT_EQ(ScreenVariableRegistry::Instance().FindBuffer(texts[i].name), texts[i].buffer);
  }
  for (const char16_t* name : {u"callBackPlgNextPage", u"callBackPlgPrevPage", u"callBackPlgInfo"})
    EXPECT_NE(commands.Find(name), nullptr);
  // With no plug-in there is one page: the page commands and the info command do nothing.
  int page = PluginManagerInstance().CurrentPage();
  commands.Find(u"callBackPlgNextPage")(nullptr, 0, 0, 0, 0, 0);
  commands.Find(u"callBackPlgInfo")(nullptr, 0, 0, 0, 0, 1);
  EXPECT_EQ(PluginManagerInstance().CurrentPage(), page);
}

TEST(NavigatorApp, RouteStatesWithoutARoute) {
  AppRun r;
  ASSERT_EQ(r.Start(), 0);
  // Nothing to follow or demonstrate: the program stays in free driving with no source.
  r.app->OnRouteReady(RouteSource::kManual);
  EXPECT_EQ(r.app->navigationMode(), 0u);
  EXPECT_EQ(r.app->positionSource(), NavigatorApp::PositionSource::kNone);
  r.app->StartRouteDemo(0);
  EXPECT_EQ(r.app->navigationMode(), 0u);
  EXPECT_EQ(r.app->positionSource(), NavigatorApp::PositionSource::kNone);
  EXPECT_EQ(r.app->mapView->IsRouteReady(), false);
}

TEST(NavigatorApp, TheTickerStartsHiddenAndATapOnItHidesIt) {
  AppRun r;
  ASSERT_EQ(r.Start(), 0);
  InfoTextPanel* ticker = r.app->messageTicker();
  ASSERT_NE(ticker, nullptr);
  EXPECT_EQ(ticker->visible, 0);
  // Placed by its top-left corner, so the layout next to a point decides where it shows.
  EXPECT_EQ(ticker->hAlign, alignStart);
  EXPECT_EQ(ticker->vAlign, alignStart);
  ticker->visible = 1;
  ticker->SetRect(RECT{10, 10, 60, 40});
  UiEvent tap = UiEvent::Tap(30, 20);
  ticker->ProcessEvent(&tap);
  EXPECT_EQ(tap.handled, 1);
  EXPECT_EQ(ticker->visible, 0);
}

TEST(NavigatorApp, ClosingTheHighlightReturnsToTheNavigationScreenItsTimeOutDoesNot) {
  testing_support::FakeClock clock(100000);
  AppRun r;
  // A label on the navigation screen: a press on it lands on the skin instead of the map.
  r.context.screen.menu = u"menu.xml";
  r.folder.WriteFile("menu.xml",
                     "<menu><navigationscreen><label><coord>0, 0, 59, 29</coord></label>"
                     "</navigationscreen></menu>");
  auto tap = [&](int32_t x, int32_t y) {
    r.app->StylusDown(x, y);
    r.app->StylusUp(x, y);
  };
  ASSERT_EQ(r.Start({
                // Start-up's restore of the last route (there is none) is taken over first.
                [&] {
                  ASSERT_TRUE(testing_support::WaitForRouteJob(*r.app));
                },
                // A tap on the map highlights the point and opens the route menu; a tap on
                // the label then took the press, and with it the request to draw the screen.
                [&] {
                  tap(120, 200);
                  ASSERT_TRUE(r.app->mapView->IsHighlightShown());
                  ASSERT_EQ(r.app->screenManager()->Mode(), ScreenMode::pointTools);
                  tap(30, 15);
                  EXPECT_TRUE(r.app->mapView->IsHighlightShown());
                  EXPECT_EQ(r.app->redrawUi, 0);
                },
                // A frame later nothing has asked for it again; the highlight's lifetime of six
                // seconds runs out before the next frame.
                [&] {
                  EXPECT_TRUE(r.app->mapView->IsHighlightShown());
                  EXPECT_EQ(r.app->redrawUi, 0);
                  clock.Advance(7000);
                },
            }),
            0);
  ScreenManager& screens = *r.app->screenManager();
  MapView& view = *r.app->mapView;
  // The ring faded with its time-out; the point tools wait for the driver.
  EXPECT_FALSE(view.IsHighlightShown());
  EXPECT_EQ(screens.Mode(), ScreenMode::pointTools);
  // Closed by a command (reason 1) the tools go and the screen is to be drawn anew.
  r.app->RouteMenu();
  ASSERT_TRUE(view.IsHighlightShown());
  // The label takes a press, and with it the request to draw the screen (a frame on the
  // navigation screen leaves the request standing).
  tap(30, 15);
  ASSERT_TRUE(view.IsHighlightShown());
  ASSERT_EQ(r.app->redrawUi, 0);
  view.CloseHighlight(PointHighlight::CloseReason::kCompleted);
  EXPECT_EQ(screens.Mode(), ScreenMode::status);
  EXPECT_EQ(r.app->redrawUi, 1);
  // The route menu comes with a highlighted point.
  r.app->RouteMenu();
  ASSERT_TRUE(view.IsHighlightShown());
  ASSERT_EQ(screens.Mode(), ScreenMode::pointTools);
  // Closed without its completion (a drag, a menu command) the screen stays.
  view.CloseHighlight(PointHighlight::CloseReason::kQuiet);
  EXPECT_EQ(screens.Mode(), ScreenMode::pointTools);
  r.app->RouteMenu();
  view.CloseHighlight(PointHighlight::CloseReason::kCompleted);
  EXPECT_EQ(screens.Mode(), ScreenMode::status);
}

}  // namespace
}  // namespace nivalo
