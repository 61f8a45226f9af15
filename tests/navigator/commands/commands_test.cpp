// The command table and its handlers, and the key and stylus input, on an application object
// with a map view over a fixture map and a screen manager without a skin.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../routing/serial/serial_test_support.h"
#include "app/app_settings.h"
#include "app/plugin_manager.h"
#include "mapdata/favorite_list.h"
#include "mapdata/waypoint_set.h"
#include "mapset/core/map_set_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/navigator_app.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/headless_display.h"
#include "routing/manual_route.h"
#include "support/loaded_view.h"
#include "support/nmea_sentence.h"
#include "support/route_job_wait.h"
#include "support/shipped_plugin.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/screen_variable.h"
#include "ui/skin_form.h"

namespace nivalo {
namespace {

// The size repeats the headless window's and the context's, so the tests' screen coordinates run
// from 0 to 239 across and from 0 to 319 down.
AppStartupParams Params() {
  AppStartupParams p;
  p.framesPerSecond = 0;
  p.width = 240;
  p.height = 320;
  return p;
}

// A clock the test moves on by hand.
struct HandClock : platform::Clock {
  // Time stands still between the steps of a test: a press and its release read the same tick
  // unless the test adds to this value in between.
  uint32_t now = 100000;
  uint32_t TickCount() override { return now; }
  platform::SystemTime UtcTime() override { return {}; }
  platform::SystemTime LocalTime() override { return {}; }
  platform::TimeZoneInfo TimeZone() override { return {}; }
  // Moves the clock instead of waiting, so code that sleeps until a tick is reached gets there at
  // once.
  void Sleep(uint32_t ms) override { now += ms; }
};

// Installs the hand clock for one scope. The destructor's body runs before the member is
// destroyed, so the platform is never left with the address of a dead clock. Two of them must not
// be nested: the end of the inner one installs null, not the outer clock.
struct ClockInstalled {
  HandClock clock;
  ClockInstalled() { platform::SetClockForTesting(&clock); }
  ~ClockInstalled() { platform::SetClockForTesting(nullptr); }
};

// The base brings the folder and the map view. The application is declared last and so destroyed
// first, while the window, the settings, the context and the base's view, all handed to it by
// address or reference, are still there.
struct App : ::testing::Test, testing_support::LoadedView {
  platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(240, 320)};
  AppSettings settings;
  ProgramContext context;
  std::unique_ptr<NavigatorApp> app;

  void SetUp() override {
    setfix::WriteMap(dir, "a.ndm", setfix::MapA());
    ASSERT_TRUE(Load());
    view.SetViewRect(RECT{0, 0, 239, 319});
    view.Camera().ResetViewToMaps();
    view.Camera().UpdateProjection();
    // As start-up does: the view to go back to; the map is browsed until then.
    view.Camera().SaveViewState();
    // The skin must be on disk before RegisterCallbacks below, which builds the screens from it.
    // Its map area covers the whole window, so a tap anywhere lands on the map unless a test adds
    // a control.
    dir.WriteFile("menu.xml",
                  "<menu><navigationscreen><maparea>0, 0, 239, 319</maparea>"
                  "</navigationscreen></menu>");
    context.screen.menu = u"menu.xml";
    context.programFolder = dir.device();
    context.settings = &settings;
    context.screenWidth = 240;
    context.screenHeight = 320;
    app = std::make_unique<NavigatorApp>(&window, nullptr, Params(), context);
    app->SetMapView(&view);
    app->SetScreenRect(RECT{0, 0, 239, 319});
    app->TakeMapArea();
    app->RegisterCallbacks();
  }

  // Fires a command as a control of this rectangle would, tapped at (x, y).
  void Fire(const char16_t* name, uint32_t user = 0, RECT rect = {0, 0, 0, 0}, int32_t x = 0,
            int32_t y = 0, bool withSender = true) {
    // An unknown name fails the test but returns only from this helper, so the calling test runs
    // on. With the default arguments the rectangle and the tap are both the point (0, 0); as edges
    // belong to a control, this counts as a tap inside it.
    UiHandler h = app->callbacks().Find(name);
    ASSERT_NE(h, nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name));
    UiElement control(nullptr, rect);
    h(withSender ? &control : nullptr, 0, 0, x, y, user);
  }
  std::u16string Value(const char16_t* name) const {
    // A variable that is not registered reads as an empty string, so a comparison with a text that
    // is not empty fails for a missing variable as well as for a wrong one.
    const char16_t* b = app->screenManager()->FindBuiltInBuffer(name);
    return b ? std::u16string(b) : std::u16string();
  }
  // A form of this id in the screen manager.
  void AddForm(uint16_t id) {
    auto* form = new SkinForm(RECT{0, 0, 239, 319}, nullptr, nullptr, nullptr);
    form->id = id;
    app->screenManager()->AddForm(form);
  }
  Vector3i Centre() const { return view.Camera().Centre(); }
  ScreenMode Mode() const { return app->screenManager()->Mode(); }
  // Back to the position: the map follows it.
  void Follow() {
    // SetUp leaves the map in browse mode, so tests about following have to call this first. The
    // assertion leaves only this helper, not the calling test.
    Fire(u"callBackReturnPosition");
    ASSERT_EQ(view.Camera().GetFollowMode(), FollowMode::kFollow);
  }
  // A quick tap of the stylus.
  void Tap(int32_t x, int32_t y) {
    // Both events read the same tick, which puts the release 0 ms after the press and well under
    // the 200 ms at which it stops being a tap. The clock goes when this returns, so a test that
    // holds its own ClockInstalled must not call Tap.
    ClockInstalled time;
    app->StylusDown(x, y);
    app->StylusUp(x, y);
  }
};

// ---- the table ----

TEST_F(App, TheTableRegistersEveryNameOnceInOrder) {
  // The set refuses a name it already holds, which is how a duplicate shows. A found handler is
  // compared as a pair of function and application, so an entry registered for the wrong object
  // would fail too.
  auto table = NavigatorApp::CommandTable();
  ASSERT_EQ(table.size(), 80u);
  std::set<std::u16string> names;
  for (const NavigatorApp::CommandEntry& e : table) {
    EXPECT_TRUE(names.insert(e.name).second) << "twice";
    EXPECT_NE(e.handler, nullptr);
    EXPECT_EQ(app->callbacks().Find(e.name), UiHandler(e.handler, app.get()));
  }
  // The list screens' and the plug-in screens' commands come after the program's.
  EXPECT_EQ(app->callbacks().size(), 80u + 13u + 3u);
  // Nine fixed points of the order. An entry inserted or removed in the middle shifts the
  // landmarks behind it even when the total is put right elsewhere: one more entry before index
  // 13, for example, would move callBackRouteStart to 14.
  struct {
    size_t index;
    const char16_t* name;
  } landmarks[] = {{0, u"callBackMinimize"},       {13, u"callBackRouteStart"},
                   {29, u"callBackRouteReverce"},  {40, u"callBackPhoneKey_1"},
                   {49, u"callBackPhoneKey_0"},    {52, u"callBackPortUp"},
                   {68, u"callBackStickToDown"},   {72, u"callBackShowUserFrameName"},
                   {79, u"callBackShowGeoNet"}};
  for (const auto& l : landmarks) EXPECT_EQ(std::u16string(table[l.index].name), l.name);
  // The two stick-to names share one handler.
  EXPECT_EQ(table[67].handler, table[68].handler);
}

// The handlers act on the application whose registry they were found in.
TEST_F(App, HandlersActOnTheirApplication) {
  // The handler is called straight from the registry with a null sender and zero arguments, so
  // nothing in the call tells it which application is meant. The port can go from 3 to 4 only
  // through the binding made at registration.
  UiHandler portUp = app->callbacks().Find(u"callBackPortUp");
  settings.port = 3;
  portUp(nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(settings.port, 4);
}

// ---- settings cycles ----

TEST_F(App, SettingCyclesWrapAsTheSettingsScreenShowsThem) {
  // Each row names a settings field by a pointer to member, with the value before and after one
  // command. The rows cover both ends of each cycle. A value that is not in a list goes to the
  // list's lowest entry: a rate of 1234 becomes 4800 in either direction, and a radius of 35
  // stepped up becomes 0, not 50.
  struct Case {
    const char16_t* command;
    int32_t AppSettings::*field;
    int32_t from, to;
  } cases[] = {
      {u"callBackPortUp", &AppSettings::port, 10, 0},
      {u"callBackPortUp", &AppSettings::port, 4, 5},
      {u"callBackPortDown", &AppSettings::port, 0, 10},
      {u"callBackBaudUp", &AppSettings::baudrate, 4800, 9600},
      {u"callBackBaudUp", &AppSettings::baudrate, 38400, 57600},
      {u"callBackBaudUp", &AppSettings::baudrate, 57600, 4800},
      {u"callBackBaudUp", &AppSettings::baudrate, 1234, 4800},
      {u"callBackBaudDown", &AppSettings::baudrate, 57600, 38400},
      {u"callBackBaudDown", &AppSettings::baudrate, 19200, 9600},
      {u"callBackBaudDown", &AppSettings::baudrate, 9600, 4800},
      {u"callBackBaudDown", &AppSettings::baudrate, 4800, 57600},
      {u"callBackBaudDown", &AppSettings::baudrate, 1234, 4800},
      {u"callBackReadModeUp", &AppSettings::readmode, 2, 0},
      {u"callBackReadModeDown", &AppSettings::readmode, 0, 2},
      {u"callBackVehicleUp", &AppSettings::vehicle, 8, 0},
      {u"callBackVehicleDown", &AppSettings::vehicle, 0, 8},
      {u"callBackMapOrientationUp", &AppSettings::maporientation, 2, 0},
      {u"callBackMapOrientationDown", &AppSettings::maporientation, 0, 2},
      {u"callBackStickToUp", &AppSettings::stickto, 1, 0},
      {u"callBackStickToDown", &AppSettings::stickto, 0, 1},
      {u"callBackStickToRoadUp", &AppSettings::sticktoroad, 0, 20},
      {u"callBackStickToRoadUp", &AppSettings::sticktoroad, 500, 0},
      {u"callBackStickToRoadUp", &AppSettings::sticktoroad, 35, 0},
      {u"callBackStickToRoadDown", &AppSettings::sticktoroad, 500, 200},
      {u"callBackStickToRoadDown", &AppSettings::sticktoroad, 20, 0},
      {u"callBackStickToRoadDown", &AppSettings::sticktoroad, 0, 500},
  };
  // The field is set anew for each row, so no row depends on the one before it and rows can be
  // added or reordered freely.
  for (const Case& c : cases) {
    settings.*c.field = c.from;
    Fire(c.command);
    EXPECT_EQ(settings.*c.field, c.to)
        << std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command))
        << " from " << c.from;
  }
}

// The variables have to follow the settings in the same command, without a frame in between. Port
// 9 goes to 10 to cover a text that grows by a digit, and the rate goes from 9600 to 19200.
TEST_F(App, PortAndRateCommandsShowTheirValue) {
  settings.port = 9;
  Fire(u"callBackPortUp");
  EXPECT_EQ(Value(u"@COM_PORT@"), u"10");
  settings.baudrate = 9600;
  Fire(u"callBackBaudUp");
  EXPECT_EQ(Value(u"@BAUD_RATE@"), u"19200");
  EXPECT_EQ(app->redrawUi, 1);
}

// A changed setting must also reach the objects that use it, or it would take effect only at the
// next start. The radius steps from 50 to 100 and the orientation from 1 to 2, which the camera
// knows as the route mode.
TEST_F(App, SettingsReachTheMapView) {
  settings.stickto = 0;
  Fire(u"callBackStickToUp");
  EXPECT_TRUE(view.Tracker().StickToRoute());
  settings.sticktoroad = 50;
  Fire(u"callBackStickToRoadUp");
  EXPECT_EQ(view.Tracker().StickRadius(), 100);
  settings.maporientation = 1;
  Fire(u"callBackMapOrientationUp");
  EXPECT_EQ(view.Camera().GetOrientationMode(), OrientationMode::kRoute);
  // The skin setting has two values, so two calls of the same command bring it back: 1, 0, 1.
  settings.currentskin = 1;
  Fire(u"callBackChangeCurrentSkin");
  EXPECT_EQ(settings.currentskin, 0);
  Fire(u"callBackChangeCurrentSkin");
  EXPECT_EQ(settings.currentskin, 1);
}

// ---- the receiver ----

TEST_F(App, AReceiverSearchThatFindsNothingKeepsPortAndRate) {
  // The search overwrites what the screen shows while it tries ports and rates. Port 7 is chosen
  // away from the ends of the cycle, so a value left behind by the search would stand out.
  settings.port = 7;
  settings.baudrate = 4800;
  settings.readmode = 1;
  Fire(u"callBackSearchReceiver");
  EXPECT_EQ(settings.port, 7);
  EXPECT_EQ(settings.baudrate, 4800);
  EXPECT_EQ(Value(u"@RECEIVER_STATUS@"), u"не найден");
  // The tried ports and rates give way to the settings again.
  EXPECT_EQ(Value(u"@COM_PORT@"), u"7");
  EXPECT_EQ(Value(u"@BAUD_RATE@"), u"4800");
  EXPECT_EQ(Value(u"@READ_MODE@"), u"1");
}

TEST_F(App, ReopeningWithoutAPortKeepsAndShowsTheState) {
  // Detection did not run (a demo track drives the position): there is no port to probe.
  ASSERT_EQ(app->gpsPort(), nullptr);
  // With no port the command has nothing to probe; it must cope with the null port, leave the
  // state as it is and still write the state's text to the screen.
  Fire(u"callBackReopenReceiver");
  EXPECT_EQ(Value(u"@RECEIVER_STATUS@"), u"не найден");
  EXPECT_EQ(app->receiverState(), kReceiverNotFound);
  // No step of the program sets the error state yet: only its text is shown here.
  app->SetReceiverState(kReceiverError);
  // The error state must survive the command. If a missing port were taken as a failed probe, the
  // state would fall back to kReceiverNotFound here.
  Fire(u"callBackReopenReceiver");
  EXPECT_EQ(Value(u"@RECEIVER_STATUS@"), u"ошибка");
  EXPECT_EQ(app->receiverState(), kReceiverError);
}

// The shipped NMEA plug-in loaded, as start-up loads it before detection. COM0 is a port only
// while a receiver on a pseudo-terminal is plugged in as NIVALO_COM0.
struct ReceiverApp : App {
  PluginManager plugins;
  void SetUp() override {
    // The order matters: the plug-in is put in the folder, then loaded, then handed over through
    // the context, and only then does the base's SetUp create the application from that context.
    // The port and the rate are those the receiver is plugged in with.
    ASSERT_TRUE(testing_support::InstallShippedPlugin(dir, "Herald"));
    plugins.Init();
    plugins.LoadAll(dir.device());
    ASSERT_EQ(plugins.count(), 1);
    context.plugins = &plugins;
    settings.port = 0;
    settings.baudrate = 4800;
    App::SetUp();
  }
  // The port feeds the plug-in until the application goes.
  void TearDown() override { app.reset(); }
  // A receiver's first sentences, waiting on the line for the port to open.
  static void Talk(serial_test::FakeReceiver& receiver) {
    // Two seconds of a valid fix, each as an RMC and a GGA sentence with the same time. Status A
    // and fix quality 1 mark the position as usable; the latitude 4807.038 is 48 degrees and 7.038
    // minutes, or 48.1173 degrees.
    for (const char* time : {"123519", "123520"}) {
      receiver.Send(testing_support::NmeaSentence(
          std::string("GPRMC,") + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
      receiver.Send(testing_support::NmeaSentence(
          std::string("GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    }
  }
};

TEST_F(ReceiverApp, TheStatusShowsWhatDetectionAndEachReopeningFound) {
  {
    // The receiver lives only in this block, and leaving the block is what unplugs it. The
    // sentences are sent before detection, so they are already on the line when the port is
    // opened.
    serial_test::FakeReceiver receiver(0);
    Talk(receiver);
    app->DetectCoordsSource();
    // Start-up builds the screens after detection: they show its state.
    app->RegisterCallbacks();
    EXPECT_EQ(app->receiverState(), kReceiverFound);
    EXPECT_EQ(Value(u"@RECEIVER_STATUS@"), u"найден");
  }
  // Unplugged: COM0 is gone.
  Fire(u"callBackReopenReceiver");
  EXPECT_EQ(app->receiverState(), kReceiverNotFound);
  EXPECT_EQ(Value(u"@RECEIVER_STATUS@"), u"не найден");
  // Plugged in again.
  serial_test::FakeReceiver receiver(0);
  Talk(receiver);
  Fire(u"callBackReopenReceiver");
  EXPECT_EQ(app->receiverState(), kReceiverFound);
  EXPECT_EQ(Value(u"@RECEIVER_STATUS@"), u"найден");
}

// ---- screens ----

// Ещё opens its menu alone and closes back to what it was opened over: the status line, or
// the point tools, which wait hidden under it.
TEST_F(App, AdditionalMenuOpensAloneAndClosesBackToThePreviousMode) {
  // The command is a toggle that has to remember the mode it was opened over. Going back to a
  // fixed mode would pass for one of the two cases and fail for the other.
  ScreenManager& screens = *app->screenManager();
  for (ScreenMode under : {ScreenMode::status, ScreenMode::pointTools}) {
    screens.SetMode(under);
    Fire(u"callBackAdditional");
    EXPECT_EQ(screens.Mode(), ScreenMode::additionalMenu);
    // The panel can be null, as the skin of this fixture does not describe one; its visibility is
    // then not checked, while the modes still are.
    if (SkinForm* tools = screens.NavigationPanelForm(panelPointTools)) {
      EXPECT_EQ(tools->visible, 0);
    }
    Fire(u"callBackAdditional");
    EXPECT_EQ(screens.Mode(), under);
  }
}

TEST_F(App, UserFramesBelowEightAreNotShownByNumber) {
  // One id on each side of the first user form. Both forms are added, so the refusal of the lower
  // id comes from its number and not from a missing form.
  const uint16_t belowUser = formFirstUser - 1, user = formFirstUser + 1;
  AddForm(formNavigation);
  AddForm(belowUser);
  AddForm(user);
  app->screenManager()->ShowForm(formNavigation);
  Fire(u"callBackShowUserFrame", belowUser);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), formNavigation);
  Fire(u"callBackShowUserFrame", user);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), user);
}

TEST_F(App, AFrameNameIsTakenOnlyFromTheProgramsOwnList) {
  AddForm(formNavigation);
  AddForm(formFirstUser);
  app->screenManager()->AddUserFrameName(u"wpt_info");
  app->screenManager()->ShowForm(formNavigation);
  // A skin control binding the command carries a number of the skin file: ignored.
  Fire(u"callBackShowUserFrameName", NavigatorApp::kFrameWaypointInfo);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), formNavigation);
  // A number that is no index of the list, as an address would be: ignored.
  Fire(u"callBackShowUserFrameName", 0x7FFF1234u, {}, 0, 0, false);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), formNavigation);
  // This index is in the list, but only the waypoint frame's name was given a form, so the lookup
  // by name finds nothing and the current form stays.
  Fire(u"callBackShowUserFrameName", NavigatorApp::kFramePeerInfo, {}, 0, 0, false);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), formNavigation);  // no such form
  // The same number that was ignored above now opens the form. The only difference is the null
  // sender, which marks the call as the program's own and not a skin control's.
  Fire(u"callBackShowUserFrameName", NavigatorApp::kFrameWaypointInfo, {}, 0, 0, false);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), formFirstUser);
}

// "Сдвиг карты" in the additional menu: the menu closes, so the panel's arrows are not under it.
TEST_F(App, TheMapMovePanelOpensWithTheMenusClosed) {
  // SetUp has already built the screens from its own skin file, so the file is replaced and
  // RegisterCallbacks is called again to build them anew. The pointers below are taken after that
  // call, so they belong to the new screens.
  dir.WriteFile("menu.xml",
                "<menu><navigationscreen><maparea>0, 0, 239, 319</maparea>"
                "<panel name=\"screenMovePanel\"><label><coord>0, 0, 10, 10</coord></label></panel>"
                "</navigationscreen></menu>");
  app->RegisterCallbacks();
  ScreenManager* screens = app->screenManager();
  SkinForm* panel = screens->FindPanelById(screens->FindPanelIndexByName(u"screenMovePanel"));
  ASSERT_NE(panel, nullptr);
  Fire(u"callBackAdditional");
  ASSERT_EQ(screens->Mode(), ScreenMode::additionalMenu);
  Fire(u"callBackScreenMovePanelShow");
  EXPECT_TRUE(panel->visible);
  EXPECT_EQ(screens->Mode(), ScreenMode::status) << "neither the additional menu nor the point tools";
  Fire(u"callBackScreenMovePanelHide");
  EXPECT_FALSE(panel->visible);
}

TEST_F(App, AnUnknownCommandNameIsFoundAsNothing) {
  // The size is compared before and after because a lookup must not leave an empty entry behind
  // for a name it does not know.
  const size_t registered = app->callbacks().size();
  EXPECT_EQ(app->callbacks().FindOrReport(u"callBackNoSuchCommand"), nullptr);
  EXPECT_EQ(app->callbacks().size(), registered);
}

TEST_F(App, TrackingCommandsSwitchTheSavedTrackSetting) {
  settings.savetrack = false;
  Fire(u"callBackStartTracking");
  EXPECT_TRUE(settings.savetrack);
  Fire(u"callBackStopTracking");
  EXPECT_FALSE(settings.savetrack);
}

// ---- the map ----

TEST_F(App, ZoomCommandsActOnlyOnATapInsideTheControl) {
  // The control spans 10 to 40 in both directions, edges included: x = 41 is one pixel outside and
  // does nothing, while the corners (40, 40) and (10, 10) count. The scale is read again before
  // the minus command, since the plus command has changed it.
  Follow();
  float before = view.Camera().UserScale();
  Fire(u"callBackPlus", 0, RECT{10, 10, 40, 40}, 41, 20);
  EXPECT_EQ(view.Camera().UserScale(), before);
  Fire(u"callBackPlus", 0, RECT{10, 10, 40, 40}, 40, 40);  // edges belong to the control
  EXPECT_GT(view.Camera().UserScale(), before);
  before = view.Camera().UserScale();
  Fire(u"callBackMinus", 0, RECT{10, 10, 40, 40}, 10, 10);
  EXPECT_LT(view.Camera().UserScale(), before);
}

TEST_F(App, PanMapMovesTheCentreTheWayOfItsArgument) {
  // With north up, a command that ignored the rotation would pass. A quarter turn separates the
  // directions of the screen from those of the map.
  view.Camera().SetRotationAngle(90);
  view.Camera().UpdateProjection();
  Vector3i before = Centre();
  Fire(u"callBackPanMap", 5, RECT{0, 0, 50, 50}, 25, 25);  // no such direction
  EXPECT_EQ(Centre(), before);
  // Turned to a heading of 90 degrees, east is up: up, right, down and left are east, south,
  // west and north.
  struct {
    uint32_t arg;
    int east, north;
  } cases[] = {{1, 1, 0}, {2, 0, -1}, {3, -1, 0}, {4, 0, 1}};
  // Only the direction is checked, not the distance, so the pan step can change without touching
  // the test. The axis across the movement must stay at exactly zero. World x grows to the east
  // and y to the north.
  auto sign = [](int32_t d) { return (d > 0) - (d < 0); };
  for (const auto& c : cases) {
    before = Centre();
    Fire(u"callBackPanMap", c.arg, RECT{0, 0, 50, 50}, 25, 25);
    view.Camera().UpdateProjection();
    EXPECT_EQ(sign(Centre().x - before.x), c.east) << c.arg;
    EXPECT_EQ(sign(Centre().y - before.y), c.north) << c.arg;
  }
  EXPECT_EQ(app->redrawMap, 1);
}

TEST_F(App, AJoystickTapOnItsCentreDoesNotMoveTheMap) {
  // A tap at (20, 20) in a control 40 wide is an offset of (0, 0), which has no direction to pan
  // in. The direct calls cover the same offset with a third argument of 0 and of 20.
  Vector3i before = Centre();
  Fire(u"callBackJoystick", 0, RECT{0, 0, 40, 40}, 20, 20);
  app->JoystickPan(0, 0, 0);
  app->JoystickPan(0, 0, 20);
  EXPECT_EQ(Centre(), before);
  // An offset of (20, 0) from the centre: purely to the right, so the y coordinate must not change
  // by even one unit.
  Fire(u"callBackJoystick", 0, RECT{0, 0, 40, 40}, 40, 20);
  // Pushed right, north up: east.
  EXPECT_GT(Centre().x, before.x);
  EXPECT_EQ(Centre().y, before.y);
}

TEST_F(App, PanningWhileFollowingEntersBrowseModeFirst) {
  Follow();
  // A following camera would take the centre back to the position, so a pan has to switch to
  // browse mode before it moves the map.
  app->PanRight();
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);
  Fire(u"callBackReturnPosition");
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kFollow);
}

// ---- keys ----

TEST(KeyLayouts, MasksOfTheThreeLayouts) {
  using A = NavigatorApp;
  // The masks are the flags of KeyFlagOf, and 0 means the layout has no key for that action. By
  // default up (1) zooms in and the keys a and c (32 and 128) tilt; the alternate layout gives a
  // and c the zoom, which frees the four arrows for panning. On a smartphone 1024, the digit 2,
  // tilts up.
  struct Row {
    const A::KeyLayout& layout;
    A::KeyLayout expected;
  } rows[] = {
      {A::kDefaultKeyLayout, {32, 128, 1, 2, 4, 8, 0, 0, 0, 0}},
      {A::kAlternateKeyLayout, {0, 0, 32, 128, 0, 0, 1, 2, 4, 8}},
      {A::kSmartphoneKeyLayout, {1024, 4096, 128, 0x40000, 2048, 8192, 1, 2, 4, 8}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.layout.tiltUp, r.expected.tiltUp);
    EXPECT_EQ(r.layout.tiltDown, r.expected.tiltDown);
    EXPECT_EQ(r.layout.zoomIn, r.expected.zoomIn);
    EXPECT_EQ(r.layout.zoomOut, r.expected.zoomOut);
    EXPECT_EQ(r.layout.rotateLeft, r.expected.rotateLeft);
    EXPECT_EQ(r.layout.rotateRight, r.expected.rotateRight);
    EXPECT_EQ(r.layout.panUp, r.expected.panUp);
    EXPECT_EQ(r.layout.panDown, r.expected.panDown);
    EXPECT_EQ(r.layout.panLeft, r.expected.panLeft);
    EXPECT_EQ(r.layout.panRight, r.expected.panRight);
  }
}

// Keys named in the KeyMap are matched by the codes it holds, digits by their character. The
// digits 3 and 4 give the same flag, so from 4 on each checked digit sits one bit lower than
// counting from 0 at bit 8 would put it: 9 is bit 16. A key with no action gives 0.
TEST(KeyLayouts, KeyFlagsOfKeys) {
  KeyMap keys;
  keys.up = 0x26, keys.down = 0x28, keys.left = 0x25, keys.right = 0x27;
  keys.start = 0x0D, keys.a = 0xC1, keys.b = 0xC2, keys.c = 0xC3;
  struct {
    uint32_t key, flag;
  } cases[] = {{0x26, 1},        {0x28, 2},        {0x25, 4},       {0x27, 8},
               {0x0D, 16},       {0xC1, 32},       {0xC2, 64},      {0xC3, 128},
               {'0', 1u << 8},   {'1', 1u << 9},   {'3', 1u << 11}, {'4', 1u << 11},
               {'9', 1u << 16},  {0x78, 1u << 18}, {0x41, 0}};
  for (const auto& c : cases) EXPECT_EQ(NavigatorApp::KeyFlagOf(c.key, &keys), c.flag) << c.key;
}

TEST_F(App, HoldingUpZoomsEveryFrameInTheDefaultLayoutAndPansInTheOther) {
  KeyMap keys;
  keys.up = 0x26;
  Follow();
  app->KeyDown(0x26, &keys);
  float before = view.Camera().UserScale();
  // The flag stays set until the key is released, so each call zooms again. The return value tells
  // whether a key acted: 1 while up is held, 0 after its release.
  EXPECT_EQ(app->UpdateKeyActions(), 1);
  float once = view.Camera().UserScale();
  app->UpdateKeyActions();
  EXPECT_GT(once, before);
  EXPECT_GT(view.Camera().UserScale(), once);
  app->KeyUp(0x26, &keys);
  EXPECT_EQ(app->keyFlags(), 0u);
  EXPECT_EQ(app->UpdateKeyActions(), 0);

  app->StylusDblClick(0, 0);  // asks for the other layout
  EXPECT_TRUE(app->demoPaused());
  app->EnterBrowseMode();  // as a drag of the map does
  view.Camera().UpdateProjection();
  // The same key gives the same flag, 1, but the alternate layout reads it as a pan: the scale has
  // to stay exactly as it was while the centre moves.
  app->KeyDown(0x26, &keys);
  Vector3i centre = Centre();
  float scale = view.Camera().UserScale();
  app->UpdateKeyActions();
  EXPECT_TRUE(app->alternateKeyLayout());
  EXPECT_EQ(view.Camera().UserScale(), scale);
  EXPECT_NE(Centre(), centre);
}

TEST_F(App, KeyBActsOnReleaseOnly) {
  KeyMap keys;
  keys.b = 0xC2;
  const ProjectionMode mode = view.Camera().GetProjectionMode();
  const int32_t variant = view.Camera().State().variant3d;
  // The press leaves no flag, so holding the key repeats nothing. The release sets the flag, and
  // the next UpdateKeyActions uses it once and clears it.
  app->KeyDown(0xC2, &keys);
  EXPECT_EQ(app->keyFlags(), 0u);
  app->KeyUp(0xC2, &keys);
  EXPECT_EQ(app->keyFlags(), NavigatorApp::kKeyFlagB);
  app->UpdateKeyActions();
  EXPECT_EQ(app->keyFlags(), 0u);
  // The key changes the kind of view, which shows either as another projection mode or as another
  // 3D variant. A change of one of them is enough.
  EXPECT_TRUE(view.Camera().GetProjectionMode() != mode ||
              view.Camera().State().variant3d != variant);
}

TEST_F(App, AKeyReleaseTheSkinTakesKeepsItsFlag) {
  // The control covers the whole screen and marks each event it gets as handled. The release of
  // the left key therefore ends in the skin, and the application does not get to clear the flag
  // its press had set.
  AddForm(formNavigation);
  app->screenManager()->ShowForm(formNavigation);
  struct Taker : UiElement {
    using UiElement::UiElement;
    void ProcessEvent(UiEvent* e) override { ++e->handled; }
  };
  auto* control = new Taker(nullptr, RECT{0, 0, 239, 319});
  app->screenManager()->AdoptElement(control);
  app->screenManager()->FindFormById(formNavigation)->AddChild(control);
  KeyMap keys;
  keys.left = 0x25;
  app->KeyDown(0x25, &keys);
  app->KeyUp(0x25, &keys);
  EXPECT_EQ(app->keyFlags(), NavigatorApp::kKeyFlagLeft);
}

TEST_F(App, TheStartKeyMinimisesAndClearsTheKeys) {
  KeyMap keys;
  keys.start = 0x0D;
  keys.up = 0x26;
  // Up is still held when the start key comes. All flags must go, not just the start key's,
  // because the release of up may never arrive once the program is minimised.
  app->KeyDown(0x26, &keys);
  app->KeyDown(0x0D, &keys);
  EXPECT_EQ(app->UpdateKeyActions(), 1);
  EXPECT_EQ(app->keyFlags(), 0u);
}

// ---- stylus ----

TEST_F(App, DraggingTheMapMovesItAndAQuickTapOpensTheRouteMenu) {
  // A press and release are a tap only below 200 ms: the drag is let go at exactly 200 and opens
  // nothing, the second press at 199 and opens the point tools. The press alone already puts the
  // camera into browse mode, before any movement.
  ClockInstalled time;
  Vector3i before = Centre();
  app->StylusDown(120, 160);
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);
  app->StylusMove(140, 170);
  app->StylusMove(160, 180);
  view.Camera().UpdateProjection();
  // The map follows the stylus right and down: the centre goes west and north.
  EXPECT_LT(Centre().x, before.x);
  EXPECT_GT(Centre().y, before.y);
  EXPECT_EQ(app->forceRedraw, 1);
  time.clock.now += 200;  // no tap
  app->StylusUp(160, 180);
  EXPECT_EQ(Mode(), ScreenMode::status);  // as start-up left it

  app->StylusDown(100, 100);
  time.clock.now += 199;
  app->StylusUp(100, 100);
  EXPECT_EQ(app->screenManager()->Mode(), ScreenMode::pointTools);
}

TEST_F(App, APressHeldWithinFifteenPixelsShowsTheHeldPoint) {
  struct Case {
    int32_t moveBy;
    bool held;
  } cases[] = {{0, true}, {15, true}, {16, false}};
  for (const Case& c : cases) {
    ClockInstalled time;
    app->StylusDown(120, 160);
    app->StylusMove(120 + c.moveBy, 160);
    // The highlight is set by hand as a marker: showing the held point closes it, so its absence
    // tells that the hold was accepted. At 599 ms it must still be there; at 600 ms it goes if the
    // stylus has moved 15 pixels or less, and stays at 16.
    view.ShowHighlightAtScreen(POINT{50, 50});
    time.clock.now += 599;
    app->ShowHeldObjectInfo();
    EXPECT_TRUE(view.IsHighlightShown()) << "before the hold time, move " << c.moveBy;
    time.clock.now += 1;
    app->ShowHeldObjectInfo();
    EXPECT_EQ(!view.IsHighlightShown(), c.held) << "move " << c.moveBy;
    if (c.held) {
      EXPECT_NE(app->heldInfoText().find(u"\n"), std::u16string::npos);
    }
    time.clock.now += 1000;  // a slow release is no tap
    app->StylusUp(120 + c.moveBy, 160);
    view.CloseHighlight(PointHighlight::CloseReason::kQuiet);
  }
}

TEST_F(App, ALongPressIsNoTapAndOpensNoRouteMenu) {
  ClockInstalled time;
  ASSERT_EQ(Mode(), ScreenMode::status);
  app->StylusDown(100, 100);
  // The same 200 ms as in the drag above but with no movement at all, so the time alone is what
  // rules out the tap.
  time.clock.now += 200;
  app->StylusUp(100, 100);
  EXPECT_EQ(app->screenManager()->Mode(), ScreenMode::status);
}

TEST_F(App, WheelWithShiftPansAndWithoutZoomsAtThePointer) {
  view.Camera().SetRotationAngle(90);
  view.Camera().UpdateProjection();
  Vector3i before = Centre();
  app->HandleWheel(1, 120, 100, 100);  // shift
  EXPECT_NE(Centre(), before);
  EXPECT_EQ(app->redrawMap, 1);
  // The scale on the screen is the product of the automatic and the user's factor, so the product
  // is compared and the test does not depend on which of the two the wheel changes.
  float scale = view.Camera().AutoScale() * view.Camera().UserScale();
  app->HandleWheel(0, 120, 100, 100);
  EXPECT_NE(view.Camera().AutoScale() * view.Camera().UserScale(), scale);
  scale = view.Camera().AutoScale() * view.Camera().UserScale();
  app->HandleWheel(0, 120, 1000, 100);  // off the map
  EXPECT_EQ(view.Camera().AutoScale() * view.Camera().UserScale(), scale);
}

// The order shows in the final mode. Closing a highlight as completed puts the screen back to the
// status line, so doing that after the menus were hidden would overwrite menusHidden.
TEST_F(App, HidingTheRouteMenuClosesTheHighlightFirst) {
  Tap(50, 50);
  ASSERT_EQ(Mode(), ScreenMode::pointTools);
  ASSERT_TRUE(view.IsHighlightShown());
  Fire(u"callBackRouteMenuHide");
  EXPECT_FALSE(view.IsHighlightShown());
  EXPECT_EQ(app->screenManager()->Mode(), ScreenMode::menusHidden);
  EXPECT_EQ(app->redrawMap, 1);
}

TEST_F(App, AWaypointNeedsAHighlightOrASignal) {
  ASSERT_EQ(Mode(), ScreenMode::status);
  Fire(u"callBackWayPoint");  // no highlight, no signal: nothing
  EXPECT_EQ(app->screenManager()->Mode(), ScreenMode::status);
  // The number is taken before the command instead of assuming an empty set. The highlight from
  // the tap supplies the position, as there is no signal, and the command uses it up by closing
  // it.
  size_t before = view.GetWaypoints()->Count();
  Tap(50, 50);
  ASSERT_EQ(Mode(), ScreenMode::pointTools);
  Fire(u"callBackWayPoint");
  EXPECT_EQ(view.GetWaypoints()->Count(), before + 1);
  EXPECT_FALSE(view.IsHighlightShown());
  // The point tools the tap opened close again.
  EXPECT_EQ(app->screenManager()->Mode(), ScreenMode::status);
}

TEST_F(App, SmartphoneKeysTiltWithDigitsAndTheStartKeyExits) {
  app->SetSmartphoneKeys(true);
  KeyMap keys;
  keys.start = 0x0D;
  float tilt = view.Camera().UserTiltOffset();
  // The digit 2 has the flag 1024, the smartphone layout's mask for tilting up. It is released
  // before the digit 1 is pressed, or its flag would still be set when the flags are expected to
  // be 0.
  app->KeyDown('2', &keys);
  app->UpdateKeyActions();
  EXPECT_GT(view.Camera().UserTiltOffset(), tilt);
  app->KeyUp('2', &keys);
  ASSERT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);
  app->KeyDown('1', &keys);
  app->UpdateKeyActions();
  EXPECT_EQ(app->keyFlags(), 0u);  // return to the position clears its digit
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kFollow);
  // In this layout the start key leaves the program, where the default layout only minimises it.
  app->KeyDown(0x0D, &keys);
  EXPECT_EQ(app->UpdateKeyActions(), 1);
  EXPECT_TRUE(app->exitRequested());
}

// ---- routes ----

TEST_F(App, RouteCommandsRunOnTheWorkerAndTheRouteIsSaved) {
  // The route is built on a worker, so the steps have to come in this order: wait for the job to
  // end, collect its result on this thread, then flush the file, which is read back below. Each
  // command is waited for before the next one, which builds on its route.
  auto wait = [&] {
    ASSERT_TRUE(testing_support::WaitForRouteJob(*app));
    app->CollectRouteWork();
    app->lastRouteFile().Flush();
  };
  // Picked as a found place is: the map shows it and it becomes the selected point.
  auto select = [&](int c, int r) {
    // The point is moved 40 units east and 6 north of the node, so the route has to find the road
    // from beside it and not from a point exactly on it.
    const MapPoint p = setfix::NodePoint(c, r);
    const PointF degrees = view.Camera().UnitsToDegrees(MapPoint{p.x + 40, p.y + 6});
    ASSERT_TRUE(app->ShowPoint(degrees.x, degrees.y));
  };
  select(0, 0);
  Fire(u"callBackRouteStart");
  wait();
  select(1, 2);
  Fire(u"callBackRouteAdd");
  wait();
  ManualRoute saved;
  ASSERT_TRUE(saved.Load(dir.device() + u"lastroute.idx"));
  EXPECT_EQ(saved.nodes.size(), 2u);

  // Deleting the route has to undo each part of its state: the navigation mode, the screen, the
  // route on the map and the guidance. A part left behind would show directions for a route that
  // is gone.
  Fire(u"callBackRouteDeleteCurrent");
  EXPECT_EQ(app->navigationMode(), 0u);
  EXPECT_EQ(app->screenManager()->Mode(), ScreenMode::status);
  EXPECT_FALSE(view.IsRouteReady());
  EXPECT_EQ(app->guidance(), NavigatorApp::Guidance::kEnded);
}

TEST_F(App, TheSelectedWaypointBecomesAFavourite) {
  // The list is one object for the whole process and keeps its records between tests, so it is
  // cleared both before and after use.
  FavoriteList& favourites = FavoriteList::Instance();
  favourites.Clear();
  // A press held on the map selects the waypoint under it, or none.
  auto hold = [&](POINT p) {
    // The hold is 600 ms, just enough to be accepted. Another 1000 ms pass before the release so
    // that it is no tap, and the quiet close leaves the screen mode alone.
    ClockInstalled time;
    app->StylusDown(p.x, p.y);
    time.clock.now += 600;
    app->ShowHeldObjectInfo();
    time.clock.now += 1000;
    app->StylusUp(p.x, p.y);
    view.CloseHighlight(PointHighlight::CloseReason::kQuiet);
  };
  // The map is centred on the coordinates the waypoint gets later, so WorldToScreen finds it
  // inside the window, away from the corner (5, 5) that stands for an empty place.
  app->ShowPosition(37.5f, 55.75f);
  view.BuildLayerTable();  // as opening the maps does
  view.UpdateView(1, nullptr);  // a frame: the layer and the squares in view
  hold(POINT{5, 5});
  Fire(u"callBackAddToFavorites");  // none selected: nothing
  EXPECT_EQ(favourites.Count(), 0u);
  ASSERT_TRUE(view.AddWaypoint(PointF{37.5f, 55.75f}, u"Дом"));
  const GeoPoint* added = view.GetWaypoints()->Items().back().get();
  POINT at{};
  ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{added->x, added->y}, &at));
  hold(at);
  Fire(u"callBackAddToFavorites");
  ASSERT_EQ(favourites.Count(), 1u);
  EXPECT_EQ(favourites.Records()[0].name, u"Дом");
  EXPECT_FLOAT_EQ(favourites.Records()[0].latitude, 55.75f);
  favourites.Clear();
  // Holding an empty place takes the selection off the waypoint again, so none stays selected when
  // the test ends.
  hold(POINT{5, 5});
}

// The list screens are the application's own: their variables show the lists, their rows ask
// this application's map and forms, and the variables leave the registry with it.
TEST_F(App, TheListScreensAreTheApplicationsOwn) {
  FavoriteList& favourites = FavoriteList::Instance();
  favourites.Clear();
  favourites.Add(37.5f, 55.75f, u"Дом");
  favourites.ShowPage();  // as start-up does after reading the file
  const char16_t* row = ScreenVariableRegistry::Instance().FindBuffer(u"@FAVORITE_NAME_1@");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row), u"Дом");
  // Rows count from 1, as the names of their variables do: argument 1 is the place shown in
  // @FAVORITE_NAME_1@. There is no sender, as with a call from the program itself.
  Fire(u"callBackFvr", 1, {}, 0, 0, false);
  EXPECT_TRUE(view.IsHighlightShown());  // the place is shown on this application's map
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);

  AddForm(formNavigation);
  AddForm(formFirstUser);
  app->screenManager()->AddUserFrameName(u"wpt_info");
  app->screenManager()->ShowForm(formNavigation);
  ASSERT_TRUE(view.AddWaypoint(PointF{37.5f, 55.75f}, u"Точка"));
  Fire(u"callBackWptInfo", 1, {}, 0, 0, false);
  EXPECT_EQ(app->screenManager()->GetCurrentFormId(), formFirstUser);

  // The favourites outlive the application, but the variables must not: a later application
  // registers the same names, and an entry left behind would lead to a buffer that is gone.
  app.reset();
  EXPECT_EQ(ScreenVariableRegistry::Instance().FindBuffer(u"@FAVORITE_NAME_1@"), nullptr);
  EXPECT_EQ(ScreenVariableRegistry::Instance().FindBuffer(u"@TYPED_NAME@"), nullptr);
  favourites.Clear();
}

}  // namespace
}  // namespace nivalo
