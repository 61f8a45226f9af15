// The frame tick of the navigator on the headless display with a fake clock: fixes from a GPS
// provider and points of a demo track moving the position, the screen values, the route checks
// with their voice prompts, the reroute throttle, the end of a route, the position hook's pace
// and idle frames that draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "app/geo_format.h"
#include "app/plugin_manager.h"
#include "mapdata/map_file.h"
#include "mapdata/peer_marker.h"
#include "mapdata/peer_messages.h"
#include "mapdata/waypoint_set.h"
#include "navigator/navigator_app.h"
#include "ndmwrite/demo_town.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/files.h"
#include "platform/headless_display.h"
#include "platform/text.h"
#include "routing/manual_route.h"
#include "routing/route.h"
#include "routing/serial/serial_test_support.h"
#include "routing/sound_player.h"
#include "support/c_locale.h"
#include "support/drive_town.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/nmea_sentence.h"
#include "support/prompts_heard.h"
#include "support/route_job_wait.h"
#include "support/saved_route.h"
#include "support/shipped_plugin.h"
#include "support/temp_folder.h"
#include "ui/screen_manager.h"

namespace nivalo {

// What the tests reach inside the application object.
struct NavigatorFrameAccess {
  NavigatorApp& a;
  std::unique_ptr<GpsPort>& gpsPort() { return a.gpsPort_; }
  MapView& view() { return *a.mapView; }
  ScreenManager& screen() { return *a.screenManager_; }
  // What the frames reach, read only.
  const GpsFix& lastFix() const { return a.lastFix_; }
  const GpsSignalState& signal() const { return a.signalState_; }
  uint32_t demoMode() const { return a.demoMode_; }
  uint32_t lastHookTick() const { return a.lastHookTick_; }
  uint32_t lastRerouteTick() const { return a.lastRerouteTick_; }
  int ProcessGpsFix(uint32_t now = 0) { return a.ProcessGpsFix(now, a.clock_); }
  bool IsRerouteDue(uint32_t now) { return a.IsRerouteDue(now); }
  uint8_t redrawMap() const { return a.redrawMap; }
  Vector3i heldPoint() const { return a.heldPoint_; }
  const RECT& mapRect() const { return a.map_.mapRect; }
  void ShowSearchProgress(uint32_t percent) { a.ShowSearchProgress(percent); }
};

namespace {

using namespace testing_support::drivetown;
using testing_support::FakeClock;
using testing_support::TempFolder;

// A fix at (east, north) metres of the drive town's origin, stamped `second` seconds into the day.
GpsFix FixAt(double east, double north, float speed, float course, int second) {
  return testing_support::drivetown::FixAt(east, north, speed, course)
      .At(2026, 12, 17, uint8_t(8 + second / 3600), uint8_t(second / 60 % 60), uint8_t(second % 60));
}

// The point `metres` along legs of {length, unit east, unit north} from the origin, and the
// course there (east or south).
template <size_t N>
void AlongLegs(const double (&legs)[N][3], double metres, double* east, double* north,
               float* course) {
  *east = *north = 0;
  for (const auto& [length, dx, dy] : legs) {
    const double d = std::min(metres, length);
    *east += d * dx;
    *north += d * dy;
    *course = dx > 0 ? 90 : 180;
    if ((metres -= d) <= 0) return;
  }
}

// A PROVIDER plug-in whose fixes the test hands over one poll at a time.
struct FakeProvider {
  static std::deque<GpsFix>& Fixes() {
    static std::deque<GpsFix> fixes;
    return fixes;
  }
  static int32_t GetPosition(GpsFix* out) {
    if (Fixes().empty()) return 0;
    *out = Fixes().front();
    Fixes().pop_front();
    return 1;
  }
  static int32_t GetSatellites(SatelliteInfo* table, int32_t* count) {
    table[0] = SatelliteInfo{5, 90, 45, 40, 1, {}};
    table[1] = SatelliteInfo{7, 180, 20, 30, 0, {}};
    *count = 2;
    return 1;
  }
  static int32_t Activate(PluginDescriptor*) { return 1; }
  static PluginDescriptor* Descriptor() {
    static PluginDescriptor d = [] {
      PluginDescriptor p{};
      p.kind = kPluginProvider;
      p.name = u"fake";
      p.activate = &Activate;
      p.getPosition = &GetPosition;
      p.getSatellites = &GetSatellites;
      return p;
    }();
    return &d;
  }
};

// The application with a hook before and after every frame; the run ends after `frames`.
class FrameApp : public NavigatorApp {
 public:
  using NavigatorApp::NavigatorApp;
  HRESULT ProcessFrame(Surface* back, uint32_t flags) override {
    if (frame == 0) {
      // The scenarios start once start-up's restore of the last route (there is none) ended
      // and its outcome was taken over.
      EXPECT_TRUE(testing_support::WaitForRouteJob(*this));
      CollectRouteWork();
    }
    if (before) before(frame);
    HRESULT hr = NavigatorApp::ProcessFrame(back, flags);
    if (after) after(frame);
    if (++frame >= frames) RequestExit();
    return hr;
  }
  int frame = 0, frames = 1;
  std::function<void(int)> before, after;
};

std::string Narrow(const char16_t* s) { return s ? platform::Utf16ToUtf8(s) : "<none>"; }

class FrameTick : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NIVALO_FRAMES");
    dir.MakeDir("Maps");
    std::string error;
    ASSERT_TRUE(ndm::WriteFile(File(), dir.Path("Maps/town.ndm"), &error)) << error;
    settings.mapdirectory = u"Maps\\";
    context.programFolder = dir.device();
    context.programFolderA = platform::Utf16ToUtf8(dir.device());
    context.settings = &settings;
    context.screenWidth = 240;
    context.screenHeight = 320;
    FakeProvider::Fixes().clear();
  }

  // Start-up and `frames` frames; the hooks run around each frame.
  void Run(int frames, std::function<void(int)> before = {}, std::function<void(int)> after = {}) {
    AppStartupParams params;
    params.title = u"nivalo frame test";
    params.framesPerSecond = 0;  // unpaced: the fake clock is the only time
    params.width = 240;
    params.height = 320;
    app = std::make_unique<FrameApp>(&window, nullptr, params, context);
    app->SetScreenRect(RECT{0, 0, 239, 319});
    app->frames = frames;
    app->before = std::move(before);
    app->after = std::move(after);
    access = std::make_unique<NavigatorFrameAccess>(NavigatorFrameAccess{*app});
    ASSERT_EQ(app->Run(), 0);
  }

  // Makes the fake provider the application's GPS source.
  void UseFakeGps() {
    auto port = std::make_unique<GpsPort>([](uint32_t kind, int32_t* index, bool* active) {
      *active = true;
      if (kind != kPluginProvider || *index > 0) return static_cast<PluginDescriptor*>(nullptr);
      ++*index;
      return FakeProvider::Descriptor();
    });
    ASSERT_TRUE(port->ActivateProvider());
    access->gpsPort() = std::move(port);
  }

  // The drive town's route A -> D as the route of an earlier run: start-up restores it, and
  // the route-ready step starts guidance once the fixes give a position, as in the program.
  void PlanTownRoute() {
    ASSERT_TRUE(testing_support::SaveRoute(dir.device() + u"lastroute.idx",
                                           {At(0, 0), At(2500, -400)}));
  }
  // The demo town's three maps and a route along its drive as the route of an earlier run; the
  // receiver gives the positions (no demo track). The drive's points, empty on failure.
  std::vector<MapPoint> PlanDemoTownRoute() {
    std::filesystem::remove_all(dir.Path("Maps"));
    std::string error;
    EXPECT_TRUE(ndm::WriteDemoTown(dir.Path(""), &error)) << error;
    std::filesystem::remove(dir.Path("demo.plt"));
    std::vector<MapPoint> drive = ndm::BuildDemoTown().drive;
    if (drive.size() <= 10 || !testing_support::SaveRoute(dir.device() + u"lastroute.idx",
                                                          {drive.front(), drive.back()}))
      return {};
    return drive;
  }
  // Before each frame: half a second passes, and every second frame the receiver reports the
  // car at `at`, a unit east each frame (the frames between do the route checks).
  void ReceiveNear(int frame, MapPoint at) {
    if (frame == 0) UseFakeGps();
    clock.Advance(500);
    if (frame % 2 == 1) return;
    const MapPoint p{at.x + frame, at.y};
    FakeProvider::Fixes().push_back(testing_support::FixAt::Point(p).Speed(10).Course(90).FixType(3));
  }
  // Positions stick to the followed route, and to roads within 50 m.
  void StickToRoute() {
    settings.stickto = 1;
    settings.sticktoroad = 50;
  }
  // The point at (east, north) m shown on the map and the point tool `command` taken for it
  // ("callBackRouteAdd", "callBackRouteStart"); the route job ends before the frame goes on.
  void AskForRouteAt(double east, double north, const char16_t* command) {
    const GpsFix p = FixAt(east, north, 0, 0, 0);
    ASSERT_TRUE(app->ShowPoint(p.longitude, p.latitude));
    UiHandler handler = app->callbacks().Find(command);
    ASSERT_NE(handler, nullptr);
    handler(nullptr, 0, 0, 0, 0, 0);
    ASSERT_TRUE(testing_support::WaitForRouteJob(*app));
  }
  // Before each frame of a drive along `legs` (AlongLegs) at 36 km/h: half a second passes and
  // every second frame a fix comes, 10 m on; from `way` metres on the car stands. The frames
  // between do the route checks.
  template <size_t N>
  void DriveAlongLegs(int frame, const double (&legs)[N][3], double way) {
    if (frame == 0) UseFakeGps();
    clock.Advance(500);
    if (frame % 2 == 1) return;
    const int s = frame / 2;
    double east = 0, north = 0;
    float course = 0;
    AlongLegs(legs, std::min(s * 10.0, way), &east, &north, &course);
    FakeProvider::Fixes().push_back(FixAt(east, north, s * 10.0 < way ? 36 : 0, course, s));
  }

  std::string Value(const char16_t* name) {
    return Narrow(access->screen().FindBuiltInBuffer(name));
  }

  FakeClock clock{100000};
  TempFolder dir;
  AppSettings settings;
  ProgramContext context;
  platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(240, 320)};
  std::unique_ptr<FrameApp> app;
  std::unique_ptr<NavigatorFrameAccess> access;
};

TEST_F(FrameTick, GpsFixesMoveThePositionAndFillTheScreenValues) {
  const int kFixes = 8;
  std::vector<GpsFix> seen;
  std::vector<int> steps;
  Run(
      12,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(1000);
        if (frame < kFixes) FakeProvider::Fixes().push_back(FixAt(frame * 10.0, 2, 36, 90, frame));
      },
      [&](int) { seen.push_back(access->lastFix()); });
  ASSERT_EQ(seen.size(), 12u);
  for (int i = 0; i < kFixes; ++i) {
    EXPECT_FLOAT_EQ(seen[i].longitude, FixAt(i * 10.0, 2, 36, 90, i).longitude) << i;
    EXPECT_EQ(seen[i].fix, 3) << i;
  }
  // Without new fixes the position stays where the last one put it.
  for (int i = kFixes; i < 12; ++i) EXPECT_FLOAT_EQ(seen[i].longitude, seen[kFixes - 1].longitude);
  EXPECT_EQ(access->signal().State(), gpsSignal);
  EXPECT_EQ(Value(u"@SPEED@"), "36");
  EXPECT_EQ(Value(u"@STREET_CURRENT@"), "Arbat");  // looked up every 3 s
  EXPECT_EQ(Value(u"@TIME_CURRENT@"), "12:00");     // the fake clock's local time
  EXPECT_EQ(Value(u"@ALL_SATELLITES@"), "2");
  EXPECT_EQ(Value(u"@USED_SATELLITES@"), "1");
  EXPECT_GT(Value(u"@DRAWTIME@"), "");
  EXPECT_FALSE(access->view().Tracker().IsBusy());
}

TEST_F(FrameTick, AFarJumpIsRejectedOnlyWhenItIsAlsoFast) {
  struct Case {
    const char* name;
    int jumpSecond;  // receiver time of the jumping fix
    double jumpMetres;
    bool accepted;
  };
  const Case cases[] = {
      {"12 km in a second", 2, 12000, false},
      {"12 km in a minute", 61, 12000, true},
      {"9 km in a second", 2, 9000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(1);
    UseFakeGps();
    auto poll = [&] {
      clock.Advance(1000);
      return access->ProcessGpsFix();
    };
    for (int s = 0; s < 2; ++s) {
      FakeProvider::Fixes().push_back(FixAt(s * 10.0, 0, 36, 90, s));
      ASSERT_EQ(poll(), 1);
    }
    const GpsFix before = access->lastFix();
    const GpsFix jump = FixAt(c.jumpMetres, 0, 36, 90, c.jumpSecond);
    FakeProvider::Fixes().push_back(jump);
    ASSERT_EQ(poll(), 1);
    EXPECT_FLOAT_EQ(access->lastFix().longitude, c.accepted ? jump.longitude : before.longitude);
    app.reset();
  }
}

TEST_F(FrameTick, TheOwnFixesGoToThePrimePeerAndAFollowedPeerGivesThePosition) {
  Run(1);
  UseFakeGps();
  auto poll = [&] {
    clock.Advance(1000);
    return access->ProcessGpsFix();
  };
  PeerMarkerSet& peers = *access->view().GetPeers();
  for (int s = 0; s < 3; ++s) {
    FakeProvider::Fixes().push_back(FixAt(s * 10.0, 0, 36, 90, s));
    ASSERT_EQ(poll(), 1);
  }
  PeerMarker* own = peers.GetOwnMarker();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(peers.IsPrimeSelected());
  EXPECT_FLOAT_EQ(own->fix.longitude, FixAt(20, 0, 36, 90, 2).longitude);

  // Another participant is followed: its fix is the position while it has news.
  PeerMarker* other = peers.AddMarker(false);
  const GpsFix elsewhere = FixAt(1500, -200, 20, 180, 0);
  Peer::ApplyFix(*other, elsewhere, 26, clock.TickCount());
  ASSERT_TRUE(peers.SelectItem(other));
  FakeProvider::Fixes().push_back(FixAt(30, 0, 36, 90, 3));
  ASSERT_EQ(poll(), 1);
  EXPECT_FLOAT_EQ(access->lastFix().latitude, elsewhere.latitude);
  EXPECT_FLOAT_EQ(own->fix.longitude, FixAt(30, 0, 36, 90, 3).longitude);  // still kept
  // No news from it: nothing new, whatever the receiver says.
  FakeProvider::Fixes().push_back(FixAt(40, 0, 36, 90, 4));
  EXPECT_EQ(poll(), 0);
  EXPECT_FLOAT_EQ(access->lastFix().latitude, elsewhere.latitude);
  ASSERT_TRUE(peers.SelectPrime());
}

// A peer plug-in hears other cars over a network on a thread of its own and reports each
// through the host's peer slot: the message waits for the frame's thread, set as the program
// sets it, and the next frame puts the car on the map.
TEST_F(FrameTick, APeerAPlugInSendsFromItsOwnThreadReachesTheMapAtTheNextFrame) {
  PeerMessages::Instance().SetFrameThread(std::this_thread::get_id());
  const std::u16string name = u"Frame tick's network car";
  auto marker = [&]() -> const PeerMarker* {
    const PeerMarkerSet& peers = *access->view().GetPeers();
    for (size_t i = 0; i < peers.Count(); ++i)
      if (peers.Marker(i)->name == name) return peers.Marker(i);
    return nullptr;
  };
  const GpsFix car = FixAt(300, 40, 30, 90, 0);
  std::vector<bool> shown;
  Run(
      3,
      [&](int frame) {
        clock.Advance(500);
        if (frame != 1) return;
        std::thread network([&] {
          EXPECT_EQ(PeerMessages::HostUpdatePeer(name.c_str(), u"Frame tick", 0, &car), 1);
        });
        network.join();
        EXPECT_EQ(marker(), nullptr) << "moved before the frame delivered it";
      },
      [&](int) { shown.push_back(marker() != nullptr); });
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true}));
  const PeerMarker* m = marker();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->HasPosition());
  EXPECT_FLOAT_EQ(m->fix.latitude, car.latitude);
  EXPECT_FLOAT_EQ(m->fix.longitude, car.longitude);
  EXPECT_NEAR(m->x, car.longitude * kUnitsPerDegree, 2);
  EXPECT_NEAR(m->y, car.latitude * kUnitsPerDegree, 2);
}

TEST_F(FrameTick, TheEmulatedAndTheLostSignalAreShownAndTheEmulationLeavesTheViewAlone) {
  Run(1);
  UseFakeGps();
  // The signal state reads the clock itself: a poll a second.
  auto poll = [&] {
    clock.Advance(1000);
    return access->ProcessGpsFix();
  };
  for (int s = 0; s < 6; ++s) {
    FakeProvider::Fixes().push_back(FixAt(s * 10.0, 0, 36, 90, s));
    ASSERT_EQ(poll(), 1);
  }
  const MapPoint held = access->view().Tracker().GetDisplayedPosition();
  // The receiver answers, but without a position: the position is carried on by emulation.
  GpsFix none{};
  none.year = 2026;
  FakeProvider::Fixes().push_back(none);
  ASSERT_EQ(poll(), 1);
  EXPECT_EQ(access->signal().State(), gpsEmul);
  EXPECT_EQ(Value(u"@USED_SATELLITES@"), "Emulation");
  EXPECT_EQ(access->view().Tracker().GetDisplayedPosition().x, held.x);
  // Long enough without any answer, the signal is lost.
  for (int i = 0; i < 20 && access->signal().State() != gpsLost; ++i) {
    FakeProvider::Fixes().push_back(none);
    poll();
  }
  EXPECT_EQ(access->signal().State(), gpsLost);
  FakeProvider::Fixes().push_back(none);
  poll();
  EXPECT_EQ(Value(u"@USED_SATELLITES@"), "Lost signal");
}

TEST_F(FrameTick, TheDemoTrackPlaysAPointAtMostOnceASecondAndNotWhilePaused) {
  // Ten points a hundred metres apart along Arbat.
  std::string plt =
      "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
      "Reserved 3\r\n0,2,255,demo,0,0,2,8421376\r\n10\r\n";
  for (int i = 0; i < 10; ++i) {
    const GpsFix f = FixAt(i * 100.0, 0, 0, 0, 0);
    plt += testing_support::FormatC("%.7f,%.7f,0,0,%.7f,,\r\n", f.latitude, f.longitude,
                                    46000.5 + i / 86400.0);
  }
  dir.WriteFile("demo.plt", plt);
  std::vector<float> longitudes;
  Run(
      12,
      [&](int frame) {
        if (frame == 9) app->StylusDblClick(0, 0);  // pauses the demo
        clock.Advance(frame < 6 ? 600 : 1100);
      },
      [&](int) { longitudes.push_back(access->lastFix().longitude); });
  EXPECT_EQ(access->demoMode(), 1u);
  // Start-up took the first point; from then on a point every 1001 ms or more: the first frame,
  // then at 600 ms steps every second frame, at 1100 ms steps every frame, none once paused.
  std::vector<int> moves;
  for (size_t i = 1; i < longitudes.size(); ++i)
    if (longitudes[i] != longitudes[i - 1]) moves.push_back(int(i));
  // (A frame also sleeps 11 ms of fake time.)
  EXPECT_EQ(moves, (std::vector<int>{2, 4, 6, 7, 8}));
  EXPECT_FLOAT_EQ(longitudes[0], FixAt(100, 0, 0, 0, 0).longitude);
  EXPECT_FLOAT_EQ(longitudes[8], FixAt(600, 0, 0, 0, 0).longitude);
  EXPECT_FLOAT_EQ(longitudes[11], FixAt(600, 0, 0, 0, 0).longitude);
  // The demo track is no GPS: the position hook is not told.
  EXPECT_EQ(access->lastHookTick(), 0u);
}

TEST_F(FrameTick, IdleFramesDrawAndPresentNothing) {
  std::vector<int> presented;
  Run(
      60,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(100);
        // The car drives, then stands: a moving position would go on moving between fixes.
        if (frame < 3) FakeProvider::Fixes().push_back(FixAt(frame * 10.0, 0, 36, 90, frame));
        if (frame >= 3 && frame < 6)
          FakeProvider::Fixes().push_back(FixAt(20.0, 0, 0, 90, frame));
      },
      [&](int) { presented.push_back(window.presentedFrames()); });
  // The fixes and their animation are drawn; once it settled the frames draw nothing.
  EXPECT_GT(presented[5], presented[0]);
  EXPECT_EQ(presented.back(), presented[40]);
  EXPECT_EQ(access->redrawMap(), 0);
}

TEST_F(FrameTick, ThePositionHookIsToldAtMostEveryFiveSeconds) {
  std::vector<uint32_t> told;
  Run(
      24,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(1000);
        FakeProvider::Fixes().push_back(FixAt(frame * 10.0, 0, 36, 90, frame));
      },
      [&](int) {
        if (told.empty() || told.back() != access->lastHookTick()) told.push_back(access->lastHookTick());
      });
  // 0 before the first, then at the first frame more than 5000 ms after the last (a frame is
  // a second and the 11 ms it sleeps).
  ASSERT_GE(told.size(), 4u);
  for (size_t i = 2; i < told.size(); ++i) {
    EXPECT_GT(told[i] - told[i - 1], 5000u);
    EXPECT_LE(told[i] - told[i - 1], 5000u + 1011u);
  }
}

TEST_F(FrameTick, ARerouteIsDueAfterTheIntervalOrAfterMovingAway) {
  Run(1);
  MapView& v = access->view();
  // The position jumps there, as a restarted receiver puts it.
  auto moveTo = [&](double east) { v.ResetPosition(FixAt(east, 0, 0, 90, 0)); };
  const uint32_t t0 = 200000;
  moveTo(0);
  EXPECT_TRUE(access->IsRerouteDue(t0));  // the first is always due
  EXPECT_EQ(access->lastRerouteTick(), t0);
  struct Case {
    const char* name;
    uint32_t after;
    double east;
    bool due;
  };
  const Case cases[] = {
      {"2 s later, 50 m on", 2000, 50, false},
      {"2 s later, 150 m on", 2000, 150, true},
      {"3 s after that, same place", 3000, 150, false},
      {"5.001 s after the last", 5001, 150, true},
  };
  uint32_t last = t0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    moveTo(c.east);
    EXPECT_EQ(access->IsRerouteDue(last + c.after), c.due);
    if (c.due) last += c.after;
    EXPECT_EQ(access->lastRerouteTick(), last);
  }
}

// A reroute that found the car where the route already begins holds the next one back until the
// car has moved on; any other change of the route lets the next one go ahead after the interval.
TEST_F(FrameTick, OtherRouteWorkLetsTheNextRerouteGoAhead) {
  PlanTownRoute();
  std::vector<bool> due;
  Run(
      20,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        // The car stands on the route's first street.
        if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(100, 0, 0, 90, frame / 2));
      },
      [&](int frame) {
        if (frame != 10) return;
        auto settle = [&] {
          EXPECT_TRUE(testing_support::WaitForRouteJob(*app));
          app->CollectRouteWork();
        };
        const uint32_t t0 = 300000;
        ASSERT_TRUE(access->IsRerouteDue(t0));
        app->StartReroute();  // on the route: planned again, it would be the same
        settle();
        due.push_back(access->IsRerouteDue(t0 + 5001));
        app->LaunchRouteWorker({NavigatorApp::RouteJob::kReverse});
        settle();
        due.push_back(access->IsRerouteDue(t0 + 5001));
      });
  EXPECT_EQ(due, (std::vector<bool>{false, true}));
}

// Guidance along the route from GPS fixes, then off it straight on past the turn.
TEST_F(FrameTick, FollowingARouteFromGpsFixesShowsItsFiguresAndAsksForAReroute) {
  // The planned route, which is planned again when the car leaves it.
  PlanTownRoute();
  StickToRoute();
  std::vector<std::string> finish;
  bool rerouted = false;
  Run(
      2 * 200,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        // A fix every second frame: the frames between do the route checks.
        clock.Advance(500);
        const int s = frame / 2;
        if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(s * 10.0, 3, 36, 90, s));
      },
      [&](int frame) {
        if (frame % 2 == 1) finish.push_back(Value(u"@DIST_ROUTEFINISH@"));
        if (access->lastRerouteTick() != 0 && !rerouted) {
          rerouted = true;
          // The figures of the old route are cleared while the new one is computed.
          EXPECT_EQ(Value(u"@DIST_ROUTEFINISH@"), "");
          EXPECT_EQ(Value(u"@TIME_ROUTEREMAIN@"), "");
          EXPECT_GT(frame / 2 * 10, 1500 + 50) << "rerouted before leaving the route";
        }
      });
  ASSERT_GT(finish.size(), 20u);
  // The distance to the finish goes down as we drive: 100 m along, then 500 m further.
  EXPECT_EQ(finish[10], " 2.8 км");
  EXPECT_EQ(finish[60], " 2.3 км");
  EXPECT_NE(Value(u"@DIST_ROUTEPOS@"), "");
  EXPECT_TRUE(rerouted);
}

// While route work runs, the frames leave the route alone: the fix handler, the route figures
// and the route checks go on without it, as the painter does, and take it up again when the
// work has ended. Here the test thread stands in for the worker.
TEST_F(FrameTick, WhileRouteWorkRunsTheFramesLeaveTheRouteAlone) {
  PlanTownRoute();
  StickToRoute();
  constexpr int kWorkFrom = 20, kWorkTo = 40;
  std::vector<float> ahead;  // the route's distance to its next point after each frame
  Run(
      60,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        if (frame == kWorkFrom) access->view().Planner().BeginRouteWork();
        if (frame == kWorkTo) access->view().Planner().EndRouteWork();
        clock.Advance(500);
        const int s = frame / 2;
        if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(s * 25.0, 0, 36, 90, s));
      },
      [&](int) {
        const RouteGuide* guide =
            access->view().Tracker().GuideOn(access->view().Planner().GetManualRoute());
        ahead.push_back(guide ? guide->DistanceToNextPoint() : -2.0f);
      });
  ASSERT_EQ(ahead.size(), 60u);
  EXPECT_EQ(app->guidance(), NavigatorApp::Guidance::kGps);
  EXPECT_NE(ahead[4], ahead[kWorkFrom - 1]) << "the route was not followed before the work";
  for (int f = kWorkFrom; f < kWorkTo; ++f) EXPECT_EQ(ahead[f], ahead[kWorkFrom - 1]) << f;
  EXPECT_NE(ahead[kWorkTo - 1], ahead.back()) << "the route was not followed after the work";
}

// The frames go on reading the route while the route worker plans it again: a route through
// the three maps of the demo town and the car two streets beside it, so that the reroute
// searches across the maps for many frames. Under ThreadSanitizer any read of the route that the
// hand-over does not cover is reported.
TEST_F(FrameTick, TheFramesFollowTheRouteWhileTheWorkerPlansItAgain) {
  // The frames are unpaced: on a fast machine the worker may still end before the frame that
  // started it draws, so the drive is tried a few times until frames ran during the work. A
  // frame ran during it when, at its end, the job still runs or its route work ended after the
  // frame took over the last one's (the work state is not idle again yet).
  int framesDuringWork = 0;
  bool rerouted = false;
  for (int attempt = 0; attempt < 5 && framesDuringWork == 0; ++attempt) {
    const std::vector<MapPoint> drive = PlanDemoTownRoute();
    ASSERT_FALSE(drive.empty());
    // Two streets south of the route's start, where no road of the route's crossings lies.
    const MapPoint aside{drive[5].x, drive[5].y - 1600};
    Run(
        120, [&](int frame) { ReceiveNear(frame, aside); },
        [&](int) {
          rerouted = rerouted || access->lastRerouteTick() != 0;
          if (app->IsRouteJobRunning() ||
              access->view().Planner().HandOver().State() != RouteHandOver::kIdle)
            ++framesDuringWork;
        });
  }
  EXPECT_TRUE(rerouted);
  EXPECT_GT(framesDuringWork, 0) << "every reroute ended within the frame that started it";
}

// A reroute from where no road reaches gives only a straight line to the rest of the route: it
// is drawn, but the route the user saved is not written over with it.
TEST_F(FrameTick, AReroutedRouteWithoutRoadsToItIsNotSavedOverTheUsersRoute) {
  const std::vector<MapPoint> drive = PlanDemoTownRoute();
  ASSERT_FALSE(drive.empty());
  // The route as start-up restored and saved it, before the first reroute.
  std::string users;
  // About 30 km south of the town: no road within reach.
  const MapPoint far{drive[5].x, drive[5].y - 50000};
  int reroutes = 0;
  Run(
      60, [&](int frame) { ReceiveNear(frame, far); },
      [&](int) {
        // The frames are unpaced: on a loaded machine all of them could run within the
        // worker's search, so each waits for it (a bounded wait) as a device's frames would.
        if (!testing_support::WaitForRouteJob(*app)) return;
        if (access->lastRerouteTick() == 0) {
          app->lastRouteFile().Flush();
          users = dir.ReadFile("lastroute.idx");
        } else {
          ++reroutes;
        }
      });
  EXPECT_GT(reroutes, 0) << "no reroute was tried";
  ASSERT_FALSE(users.empty());
  app->lastRouteFile().Flush();
  EXPECT_EQ(dir.ReadFile("lastroute.idx"), users);
}

// The route demonstration drives the route to its end with the voice prompts played through
// the WAV sink; at the end the route is left.
TEST_F(FrameTick, TheRouteDemoSpeaksItsPromptsAndEndsTheRoute) {
  // Every prompt file exists (one short tone each).
  std::ifstream in(std::string(NIVALO_SOURCE_DIR) + "/tests/routing/sound/data/tone_a.ogg",
                   std::ios::binary);
  const std::string tone{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(tone.empty());
  std::ifstream list(std::string(NIVALO_SOURCE_DIR) + "/data/prompts.cmake");
  const std::string names{std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()};
  dir.MakeDir("sound");
  dir.MakeDir("sound/route");
  // Entries read "name|spoken text".
  int written = 0;
  for (size_t at = names.find('"'); at != std::string::npos; at = names.find('"', at + 1)) {
    const size_t end = names.find_first_of("|\"\n", at + 1);
    if (end == std::string::npos || names[end] != '|') continue;
    dir.WriteFile("sound/route/" + names.substr(at + 1, end - at - 1) + ".ogg", tone);
    ++written;
    at = names.find('"', end);  // the entry's closing quote
    if (at == std::string::npos) break;
  }
  ASSERT_GT(written, 20);
  setenv("NIVALO_AUDIO", ("wav:" + dir.Path("drive.wav")).c_str(), 1);

  PlanTownRoute();
  int endedAt = -1;
  std::vector<std::string> streets;
  // Where the demonstration's fixes put the car (the own position's fix), in map units.
  std::vector<MapPoint> car;
  Run(
      3000,
      [&](int frame) {
        if (frame == 0) {
          app->StartRouteDemo(0);
          ASSERT_EQ(app->guidance(), NavigatorApp::Guidance::kRouteDemo);
        }
        clock.Advance(100);
      },
      [&](int frame) {
        const std::string street = Value(u"@STREET_CURRENT@");
        if (!street.empty() && (streets.empty() || streets.back() != street)) streets.push_back(street);
        if (const PeerMarker* own = access->view().GetPeers()->GetOwnMarker(); own && own->fix.fix) {
          const MapPoint at{int32_t(std::lround(own->fix.longitude * kUnitsPerDegree)),
                            int32_t(std::lround(own->fix.latitude * kUnitsPerDegree))};
          if (car.empty() || !(car.back() == at)) car.push_back(at);
        }
        if (endedAt < 0 && app->guidance() == NavigatorApp::Guidance::kEnded) {
          endedAt = frame;
          app->RequestExit();
        }
      });
  ASSERT_GE(endedAt, 0) << "the demo did not reach the end of the route";
  EXPECT_EQ(app->positionSource(), NavigatorApp::PositionSource::kNone);
  EXPECT_EQ(app->guidance(), NavigatorApp::Guidance::kEnded);
  EXPECT_EQ(access->view().Guidance().Followed(), nullptr);
  EXPECT_EQ(access->screen().Mode(), ScreenMode::status);
  EXPECT_EQ(streets, (std::vector<std::string>{"Arbat", "Lesnaya", "Tverskaya"}));
  // The car went along the route from its start to its end: east along Arbat from A, south
  // along Lesnaya, east along Tverskaya to D, each fix on one of the three streets (float
  // degrees hold a unit or two).
  ASSERT_GT(car.size(), 20u);
  auto metresApart = [](MapPoint a, MapPoint b) {
    const double dx = (double(a.x) - b.x) / kUnitsPerDegree * 111320.0 * std::cos(b.y / kUnitsPerDegree * M_PI / 180.0);
    const double dy = (double(a.y) - b.y) / kUnitsPerDegree * 111320.0;
    return std::hypot(dx, dy);
  };
  EXPECT_LT(metresApart(car.front(), At(0, 0)), 60.0);
  EXPECT_LT(metresApart(car.back(), At(2500, -400)), 20.0);
  for (size_t i = 0; i < car.size(); ++i) {
    const MapPoint p = car[i];
    const bool onRoute = std::abs(p.y - At(0, 0).y) <= 4 || std::abs(p.x - At(1500, 0).x) <= 4 ||
                         std::abs(p.y - At(0, -400).y) <= 4;
    EXPECT_TRUE(onRoute) << "fix " << i << " at " << p.x << "," << p.y;
    if (i > 0) {
      // Never back: east or south.
      EXPECT_GE(p.x, car[i - 1].x - 4) << i;
      EXPECT_LE(p.y, car[i - 1].y + 4) << i;
    }
  }
  ASSERT_TRUE(SoundPlayer::Instance().WaitIdle(30000));
  // The prompts were played: the WAV file holds several tones' worth of sound.
  const std::string wav = dir.ReadFile("drive.wav");
  EXPECT_GT(wav.size(), 44u + 4 * 1000);
}

// The position sources are made by name from one table: the receiver when the program folder
// holds no demo track, the route demo while it drives, at its route's own speeds rather than the
// receiver's last; its fixes move the own position as the receiver's do.
TEST_F(FrameTick, ThePositionSourcesAreMadeByNameFromOneTable) {
  using S = RouteGuidance::Source;
  PlanTownRoute();
  std::vector<MapPoint> own;
  Run(
      40,
      [&](int frame) {
        if (frame == 0) {
          std::vector<std::string> names;
          for (const NavigatorApp::FixSourceEntry& e : NavigatorApp::FixSources())
            names.push_back(e.name);
          EXPECT_EQ(names, (std::vector<std::string>{"receiver", "demo track", "route demo"}));
          EXPECT_EQ(app->CreateFixSource("demo track"), nullptr);  // no demo.plt here
          EXPECT_EQ(app->CreateFixSource("radio"), nullptr);
          const std::unique_ptr<NavigatorApp::FixSource> demo = app->CreateFixSource("route demo");
          ASSERT_TRUE(demo);
          EXPECT_EQ(demo->Kind(), S::kRouteDemo);
          EXPECT_EQ(demo->GuideSpeed(), nullptr);
          ASSERT_TRUE(app->ActiveFixSource());
          EXPECT_EQ(app->ActiveFixSource()->Kind(), S::kReceiver);
          EXPECT_EQ(app->ActiveFixSource()->GuideSpeed(), &access->lastFix().speed);
          app->StartRouteDemo(0);
          ASSERT_TRUE(app->ActiveFixSource());
          EXPECT_EQ(app->ActiveFixSource()->Kind(), S::kRouteDemo);
          EXPECT_TRUE(access->view().Guidance().IsGuidedBy(S::kRouteDemo));
        }
        clock.Advance(500);
      },
      [&](int) {
        const PeerMarker* marker = access->view().GetPeers()->GetOwnMarker();
        if (!marker || !marker->fix.fix) return;
        const MapPoint at{int32_t(std::lround(marker->fix.longitude * kUnitsPerDegree)),
                          int32_t(std::lround(marker->fix.latitude * kUnitsPerDegree))};
        if (own.empty() || !(own.back() == at)) own.push_back(at);
        // The view took the own position's fix: the drive's fixes took the receiver's way in.
        EXPECT_EQ(access->view().Tracker().LastFix().longitude, marker->fix.longitude);
        EXPECT_EQ(access->view().Tracker().LastFix().latitude, marker->fix.latitude);
      });
  // Along Arbat from A, a fix at each step of the drive.
  ASSERT_GT(own.size(), 10u);
  EXPECT_GT(own.back().x, own.front().x);
  for (const MapPoint& p : own) EXPECT_LE(std::abs(p.y - At(0, 0).y), 4);
}

// "Маршрут сюда" from the car standing at C to D, then "Маршрут отсюда" at a point on Lesnaya
// 300 m north of C: the route waits for the car at that start. The car drives north up Lesnaya
// towards it, against the route's first leg (south to C, then east): when the start is reached,
// the first prompt is that the route is planned again, never the turn at C behind the car.
TEST_F(FrameTick, AStartReachedDrivingAgainstTheRouteGivesNoTurnBehindTheCar) {
  testing_support::LogCapture log;
  // The prompts the build makes, played into the WAV sink.
  dir.MakeDir("sound");
  std::filesystem::copy(std::string(NIVALO_PROGRAM_DIR) + "/sound/route", dir.Path("sound/route"),
                        std::filesystem::copy_options::recursive);
  const testing_support::PromptEar ear = testing_support::PromptEar::OfFolder(dir.Path(""));
  ASSERT_GT(ear.size(), 40u) << "the build made no prompts";
  setenv("NIVALO_AUDIO", ("wav:" + dir.Path("drive.wav")).c_str(), 1);
  int reached = -1;
  // The prompts heard before the frame under way, and before the frame that reached the start.
  size_t heardBefore = 0, heardAtStart = 0;
  Run(
      120,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        // Every prompt queued before the start is reached has been played before the next
        // frame, so the prompts of the frame that reaches it come after those heard here.
        if (reached < 0) {
          ASSERT_TRUE(SoundPlayer::Instance().WaitIdle(10000));
          heardBefore = ear.Heard(dir.Path("drive.wav")).size();
        }
        clock.Advance(500);
        // Standing at C, then north up Lesnaya at 36 km/h, a fix every second frame.
        const int s = std::max(0, frame / 2 - 10);
        if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(1500, -400 + s * 10.0, s ? 36 : 0, 0, frame / 2));
        if (frame == 8) AskForRouteAt(2500, -400, u"callBackRouteAdd");
        if (frame == 12) AskForRouteAt(1500, -100, u"callBackRouteStart");
      },
      [&](int frame) {
        // The route work's outcome is taken over at the start of the next frame.
        if (frame == 13) {
          EXPECT_EQ(app->guidance(), NavigatorApp::Guidance::kToStart);
        }
        if (reached < 0 && log.Contains("Route start reached")) {
          reached = frame;
          heardAtStart = heardBefore;
        }
      });
  ASSERT_GE(reached, 0) << "the car never reached the route's start";
  // The prompts are heard as played: the route itself is the route worker's while it is planned
  // again.
  ASSERT_TRUE(SoundPlayer::Instance().WaitIdle(10000));
  unsetenv("NIVALO_AUDIO");
  const std::vector<std::string> heard = ear.Heard(dir.Path("drive.wav"));
  ASSERT_GT(heard.size(), heardAtStart) << testing_support::Said(heard) << "\n" << log.Text();
  EXPECT_EQ(heard[heardAtStart], "ReRouting") << testing_support::Said(heard);
}

// RMC and GGA of a receiver at (east, north) metres of the drive town, driving east at 36 km/h,
// `second` seconds after 08:00 UTC.
std::string NmeaAt(double east, double north, int second) {
  const GpsFix f = FixAt(east, north, 36, 90, 0);
  auto angle = [](float degrees, int width) {
    const int whole = int(degrees);
    return testing_support::FormatC("%0*d%07.4f", width, whole, (degrees - float(whole)) * 60.0f);
  };
  const std::string time =
      testing_support::FormatC("%02d%02d%02d", 8 + second / 3600, second / 60 % 60, second % 60);
  const std::string lat = angle(f.latitude, 2) + ",N", lon = angle(f.longitude, 3) + ",E";
  return testing_support::NmeaSentence("GPRMC," + time + ",A," + lat + "," + lon +
                                       ",019.4,090.0,171226,,") +
         testing_support::NmeaSentence("GPGGA," + time + "," + lat + "," + lon +
                                       ",1,08,0.9,150.0,M,0.0,M,,");
}

// The receiver on a pseudo-terminal as "COM3:", read by the shipped NMEA plug-in: the frames
// follow the route from its sentences.
TEST_F(FrameTick, GuidanceFromAnNmeaReceiverReadThroughHerald) {
  TempFolder plugins;
  ASSERT_TRUE(testing_support::InstallShippedPlugin(plugins, "Herald"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(plugins.device());
  ASSERT_EQ(manager.count(), 1);

  // Ten receiver seconds of driving a real second, 10 m each, from 50 m before A along Arbat.
  serial_test::FakeReceiver line(3);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread receiver([&] {
    for (int s = 0; !stop && s < 3000; ++s) {
      line.Send(NmeaAt(s * 10.0 - 50, 2, s));
      sent = s;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  PlanTownRoute();
  settings.sticktoroad = 50;
  std::vector<std::string> finish;
  Run(
      60,
      [&](int frame) {
        if (frame == 0) {
          auto gps = std::make_unique<GpsPort>([&](uint32_t kind, int32_t* index, bool* active) {
            return manager.FindNextOfKind(kind, index, active);
          });
          ASSERT_TRUE(gps->OpenAndDetect(3, 4800, 3000));
          EXPECT_EQ(std::u16string(gps->Provider()->name), u"HERALD");
          access->gpsPort() = std::move(gps);
        }
        // Every second frame waits for new sentences; the frames between find nothing new and
        // do the route checks.
        clock.Advance(500);
        if (frame % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      },
      [&](int) { finish.push_back(Value(u"@DIST_ROUTEFINISH@")); });
  const GpsFix last = access->lastFix();
  app.reset();
  stop = true;
  receiver.join();
  manager.UnloadAll();

  EXPECT_GT(sent.load(), 20);
  EXPECT_EQ(last.fix != 0, true);
  // Well along Arbat by now, on the receiver's latitude.
  EXPECT_GT(last.longitude, FixAt(100, 2, 0, 0, 0).longitude);
  EXPECT_NEAR(last.latitude, FixAt(0, 2, 0, 0, 0).latitude, 1e-5);
  std::vector<std::string> shown;
  for (const std::string& f : finish)
    if (!f.empty() && (shown.empty() || shown.back() != f)) shown.push_back(f);
  EXPECT_GE(shown.size(), 3u) << "the distance to the finish did not go down";
}

// ---- the message ticker: a press held still on the map shows what lies under it ----

class Ticker : public FrameTick {
 protected:
  void SetUp() override {
    FrameTick::SetUp();
    // The ticker draws with the program's own font.
    std::string font = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::filesystem::copy_file(font, dir.Path("DejaVuSans.ttf"));
    // The map draws its roads (and so can find them) with the shipped styles.
    for (const char* skin : {"day.skn", "night.skn"})
      std::filesystem::copy_file(std::string(NIVALO_SOURCE_DIR) + "/data/" + skin, dir.Path(skin));
    // Peers and waypoints are the process's: an own position left by an earlier run would lie
    // nearest to every press. The peers are moved off the map (the set keeps its own marker
    // by pointer, so none is removed); the waypoints go.
    ClearCollections();
  }
  void TearDown() override { ClearCollections(); }
  static void ClearCollections() {
    PeerMarkerSet& peers = PeerMarkerSet::Instance();
    for (size_t i = 0; i < peers.Count(); ++i)
      peers.Marker(i)->x = peers.Marker(i)->y = GeoPoint::kUnsetCoordinate;
    WaypointSet& waypoints = WaypointSet::Instance();
    waypoints.ClearCurrent();
    while (waypoints.RemoveCurrentAndRefresh()) {
    }
  }

  InfoTextPanel& ticker() { return *app->messageTicker(); }

  // The presented pixels of a rectangle (edges inclusive), row by row.
  std::vector<uint16_t> Pixels(const RECT& r) const {
    std::vector<uint16_t> out;
    for (int32_t y = r.top; y <= r.bottom; ++y)
      for (int32_t x = r.left; x <= r.right; ++x) out.push_back(window.NativePixel(x, y));
    return out;
  }

  // Roads are drawn, and so can be found, once the town spans the screen.
  void ZoomIntoTown() {
    MapView& view = access->view();
    const PointF centre = view.Camera().UnitsToDegrees(At(700, 0));
    view.Camera().SetCentreDegrees(centre.x, centre.y);
    view.Camera().SetScale(view.Camera().AutoScale() * 12);
  }

  static constexpr POINT kPress{120, 100};
  static constexpr int kPressFrame = 10;
};

TEST_F(Ticker, AHeldPressShowsTheCoordinatesUntilTheTimeRunsOut) {
  struct Seen {
    bool visible;
    uint8_t alpha;
    uint32_t tick;
  };
  std::vector<Seen> seen;
  std::string text, expected;
  int presentedBeforeFade = 0, presentedAfterFade = 0;
  uint32_t frameTick = 0;
  Run(
      90,
      [&](int frame) {
        if (frame == kPressFrame) app->StylusDown(kPress.x, kPress.y);
        if (frame == kPressFrame + 10) app->StylusUp(kPress.x, kPress.y);
        // 100 ms a frame while held, then 200 ms: the show time runs out near frame 45.
        if (frame > kPressFrame) clock.Advance(frame <= kPressFrame + 10 ? 100 : 200);
        // The frame's own time: its drawing sleeps advance the fake clock further.
        frameTick = clock.TickCount();
      },
      [&](int frame) {
        seen.push_back({ticker().visible != 0, ticker().Alpha(), frameTick});
        if (frame == kPressFrame + 10) {
          text = Narrow(ticker().Text());
          const Vector3i held = access->heldPoint();
          const PointF degrees = access->view().Camera().UnitsToDegrees(MapPoint{held.x, held.y});
          char16_t buffer[64];
          FormatLatLon(degrees.y, degrees.x, buffer, std::size(buffer));
          expected = Narrow(buffer);
        }
        if (frame == 40) presentedBeforeFade = window.presentedFrames();
        if (frame == 52) presentedAfterFade = window.presentedFrames();
      });
  // Shown once the press stayed still for 600 ms, not before.
  EXPECT_FALSE(seen[kPressFrame + 5].visible);
  EXPECT_TRUE(seen[kPressFrame + 6].visible);
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find('\n'), std::string::npos);
  // The release leaves it showing; after the show time it fades out and hides.
  ASSERT_TRUE(seen[kPressFrame + 11].visible);
  EXPECT_EQ(seen[kPressFrame + 11].alpha, 200);
  const uint32_t shownAt = seen[kPressFrame + 9].tick;  // the last held frame restarted it
  bool faded = false;
  for (const Seen& s : seen) {
    const uint32_t e = s.tick - shownAt;
    if (s.tick < shownAt) continue;
    SCOPED_TRACE(e);
    if (e <= 5000) {
      EXPECT_TRUE(s.visible);
      EXPECT_EQ(s.alpha, 200);
    } else if (e <= 6000) {
      EXPECT_TRUE(s.visible);
      EXPECT_LT(s.alpha, 200);
      faded = true;
    } else {
      EXPECT_FALSE(s.visible);
      EXPECT_EQ(s.alpha, 200);  // ready for the next showing
    }
  }
  EXPECT_TRUE(faded);
  // Each fading frame repaints the map below the bubble.
  EXPECT_GE(presentedAfterFade - presentedBeforeFade, 4);
}

TEST_F(Ticker, TheBubbleIsDrawnInsideTheMapPointingAtTheHeldPoint) {
  std::vector<uint16_t> before, after;
  RECT bubble{};
  POINT anchor{};
  Run(
      kPressFrame + 12,
      [&](int frame) {
        if (frame == kPressFrame) app->StylusDown(kPress.x, kPress.y);
        if (frame > kPressFrame) clock.Advance(100);
      },
      [&](int frame) {
        if (frame == kPressFrame - 1) before = Pixels(access->mapRect());
        if (frame == kPressFrame + 11) {
          after = Pixels(access->mapRect());
          bubble = ticker().rect;
          const Vector3i held = access->heldPoint();
          EXPECT_TRUE(access->view().Camera().WorldToScreen(MapPoint{held.x, held.y}, &anchor));
        }
      });
  ASSERT_TRUE(ticker().visible);
  ASSERT_FALSE(before.empty());
  // The held point stays under the stylus, and the bubble's pointer ends there.
  EXPECT_NEAR(anchor.x, kPress.x, 1);
  EXPECT_NEAR(anchor.y, kPress.y, 1);
  ASSERT_TRUE(ticker().HasPointer());
  EXPECT_EQ(ticker().Triangle()[1].x, anchor.x);
  EXPECT_EQ(ticker().Triangle()[1].y, anchor.y);
  // Room below the point: the bubble opens there, inside the map rectangle.
  const RECT& map = access->mapRect();
  EXPECT_GT(bubble.top, anchor.y);
  EXPECT_GT(bubble.right, bubble.left + 20);
  EXPECT_GE(bubble.left, map.left);
  EXPECT_LE(bubble.right, map.right);
  EXPECT_LE(bubble.bottom, map.bottom);
  // The map below did not move; what changed is the bubble with its text and pointer.
  const int32_t width = map.right - map.left + 1;
  int inside = 0, outside = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    const int32_t x = map.left + int32_t(i) % width, y = map.top + int32_t(i) / width;
    const bool inBubble = x >= bubble.left && x <= bubble.right && y >= anchor.y - 1 &&
                          y <= bubble.bottom;
    ++(inBubble ? inside : outside);
  }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

TEST_F(Ticker, ATapOnTheTickerHidesItWithoutOpeningTheRouteMenu) {
  RECT bubble{};
  std::optional<ScreenMode> modeAfterTicker, modeAfterMapTap;
  bool visibleAfterTap = true, highlightAfterTap = true;
  Run(
      kPressFrame + 30,
      [&](int frame) {
        if (frame == kPressFrame) app->StylusDown(kPress.x, kPress.y);
        if (frame == kPressFrame + 10) app->StylusUp(kPress.x, kPress.y);
        if (frame == kPressFrame + 12) {
          bubble = ticker().rect;
          const POINT middle{(bubble.left + bubble.right) / 2, (bubble.top + bubble.bottom) / 2};
          app->StylusDown(middle.x, middle.y);
          clock.Advance(50);
          app->StylusUp(middle.x, middle.y);
          visibleAfterTap = ticker().visible != 0;
          highlightAfterTap = access->view().IsHighlightShown();
          modeAfterTicker = access->screen().Mode();
        }
        // Without the ticker the same quick tap on the map opens the route menu.
        if (frame == kPressFrame + 20) {
          app->StylusDown(kPress.x, kPress.y - 40);
          clock.Advance(50);
          app->StylusUp(kPress.x, kPress.y - 40);
          modeAfterMapTap = access->screen().Mode();
        }
        if (frame > kPressFrame) clock.Advance(100);
      });
  EXPECT_FALSE(visibleAfterTap);
  EXPECT_FALSE(highlightAfterTap);
  EXPECT_NE(modeAfterTicker, ScreenMode::pointTools);
  EXPECT_EQ(modeAfterMapTap, ScreenMode::pointTools);
}

TEST_F(Ticker, ATapBesideTheShowingTickerPutsItAway) {
  bool before = false, after = true;
  Run(
      kPressFrame + 14,
      [&](int frame) {
        if (frame == kPressFrame) app->StylusDown(kPress.x, kPress.y);
        if (frame == kPressFrame + 10) app->StylusUp(kPress.x, kPress.y);
        if (frame == kPressFrame + 12) {
          before = ticker().visible != 0;
          // Above the point: the bubble opened below it.
          app->StylusDown(kPress.x, kPress.y - 40);
          clock.Advance(300);
          app->StylusUp(kPress.x, kPress.y - 40);
          after = ticker().visible != 0;
        }
        if (frame > kPressFrame) clock.Advance(100);
      });
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  // Put away, the ticker leaves room for the highlight at the tap.
  EXPECT_TRUE(access->view().IsHighlightShown());
}

TEST_F(Ticker, HoldingARoadNamesItAndItsType) {
  dir.WriteFile("typesdesc.xml",
                "<types><poi type=\"3\">Cafe</poi><polyline type=\"3\">Street</polyline>"
                "</types>");
  std::string text;
  POINT press{};
  Run(
      kPressFrame + 10,
      [&](int frame) {
        if (frame == 0) ZoomIntoTown();
        if (frame == kPressFrame) {
          ASSERT_TRUE(access->view().Camera().WorldToScreen(At(700, 0), &press));
          app->StylusDown(press.x, press.y);
        }
        if (frame > kPressFrame) clock.Advance(100);
      },
      [&](int) { text = Narrow(ticker().Text()); });
  // The road's type by its table (not the point type of the same code), its name, then the
  // coordinates.
  EXPECT_EQ(text.rfind("Street\nArbat\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n", std::string("Street\nArbat\n").size()), std::string::npos);
}

TEST_F(Ticker, HoldingAWaypointNamesItAndShowsItsScreen) {
  std::string text;
  std::optional<ScreenMode> mode;
  Run(
      kPressFrame + 10,
      [&](int frame) {
        if (frame == 0) ZoomIntoTown();
        if (frame == kPressFrame) {
          // Off the road, where only the waypoint lies.
          MapView& view = access->view();
          ASSERT_TRUE(view.AddWaypoint(view.Camera().UnitsToDegrees(At(700, 150)), u"Home"));
          POINT press{};
          ASSERT_TRUE(view.Camera().WorldToScreen(At(700, 150), &press));
          app->StylusDown(press.x, press.y);
        }
        if (frame > kPressFrame) clock.Advance(100);
      },
      [&](int) {
        text = Narrow(ticker().Text());
        mode = access->screen().Mode();
      });
  EXPECT_EQ(text.rfind("Путевая точка\nHome\n", 0), 0u) << text;
  EXPECT_EQ(mode, ScreenMode::waypoint);
}

TEST_F(FrameTick, TheHighlightFadesAndThePointToolsStay) {
  std::vector<ScreenMode> modes;
  Run(
      40,
      [&](int frame) {
        if (frame == 2) app->RouteMenu();
        clock.Advance(250);
      },
      [&](int) { modes.push_back(access->screen().Mode()); });
  // The highlight's time is up after six seconds: the ring goes, the route menu waits for the
  // driver (a tap on it later still acts on the point).
  EXPECT_EQ(modes[3], ScreenMode::pointTools);
  EXPECT_EQ(modes[20], ScreenMode::pointTools);
  EXPECT_EQ(modes.back(), ScreenMode::pointTools);
  EXPECT_FALSE(access->view().IsHighlightShown());
}

// Work on the main thread (the address search) draws no frame until it ends: its progress is
// drawn as it is reported.
TEST_F(FrameTick, ProgressOnTheMainThreadDrawsTheBarAtOnce) {
  int presented[3] = {0, 0, 0};
  int32_t values[2] = {0, 0};
  Run(4, {}, [&](int frame) {
    if (frame != 2) return;
    ProgressBar* bar = access->screen().GetProgressBar();
    presented[0] = window.presentedFrames();
    app->ShowProgressNow(40);
    presented[1] = window.presentedFrames();
    values[0] = bar->Value();
    access->ShowSearchProgress(70);
    presented[2] = window.presentedFrames();
    values[1] = bar->Value();
  });
  EXPECT_EQ(presented[1], presented[0] + 1);
  EXPECT_EQ(presented[2], presented[1] + 1);
  EXPECT_EQ(values[0], 40);
  EXPECT_EQ(values[1], 70);
  ProgressBar* bar = access->screen().GetProgressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->visible, 1);
}

// A label over the map is drawn on the map painted last, not on its own last value: a frame
// that presents without repainting the map must not show the old text under the new one. The
// map is browsed, as the last run left it, while the receiver reports the car far outside the
// view: a fix then changes the speed shown and presents, but leaves the map as it is.
TEST_F(Ticker, ALabelOverTheMapChangesWithoutPilingUp) {
  dir.WriteFile("menu.xml",
                "<menu><font id=\"1\"><size>14</size></font><navigationscreen>"
                "<maparea>0, 0, 239, 319</maparea><label><coord>20, 200, 139, 229</coord>"
                "<fontid>1</fontid><text>@SPEED@</text><textcolor>000000</textcolor></label>"
                "</navigationscreen></menu>");
  context.screen.menu = u"menu.xml";
  settings.viewto = static_cast<int32_t>(FollowMode::kBrowse);
  const RECT label{20, 200, 139, 229};
  std::vector<uint16_t> wide, narrowOverWide, narrowFresh;
  // When the map's last paint started (real milliseconds), before and after frames 21 and 22.
  uint64_t paintedBefore[2] = {}, paintedAfter[2] = {};
  Run(
      24,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(1000);
        // A fix a second from frame 10, 100 km east of the town, each a metre further (the
        // speed is shown for a fix that moves): 10 km/h, 888 km/h at frame 20, then 1 km/h.
        if (frame >= 10 && frame <= 22) {
          const float speed = frame < 20 ? 10.0f : frame == 20 ? 888.0f : 1.0f;
          GpsFix f = FixAt(100000.0 + std::min(frame, 21), 0, speed, 90, frame);
          // Down to a 2D fix where it stood: the map is painted anew, its view unchanged.
          if (frame == 22) f.fix = 2;
          FakeProvider::Fixes().push_back(f);
        }
        if (frame == 21 || frame == 22) {
          paintedBefore[frame - 21] = access->view().State().frameStart;
          // A paint within the frame then starts at a later millisecond.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      },
      [&](int frame) {
        if (frame == 21 || frame == 22)
          paintedAfter[frame - 21] = access->view().State().frameStart;
        if (frame == 20) wide = Pixels(label);
        if (frame == 21) narrowOverWide = Pixels(label);
        if (frame == 22) narrowFresh = Pixels(label);
      });
  ASSERT_EQ(paintedAfter[0], paintedBefore[0]) << "the map was repainted anyway: nothing is shown";
  ASSERT_NE(paintedAfter[1], paintedBefore[1]) << "the 2D fix did not repaint the map";
  EXPECT_NE(wide, narrowFresh) << "the label drew nothing";
  EXPECT_EQ(narrowOverWide, narrowFresh);
}

// ---- the guidance panel of the shipped skin ----

class GuidancePanel : public FrameTick {
 protected:
  void SetUp() override {
    FrameTick::SetUp();
    std::filesystem::copy(std::string(NIVALO_PROGRAM_DIR) + "/skin", dir.Path("skin"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf",
                               dir.Path("DejaVuSans.ttf"));
    context.screen.menu = u"skin\\menu_240x320.xml";
  }

  // The variables the labels of a navigation panel show, by name, with what they show.
  std::map<std::string, std::string> Shown(NavigationPanel which) {
    std::map<std::string, std::string> shown;
    SkinForm* panel = access->screen().NavigationPanelForm(which);
    if (!panel || !panel->visible) return shown;
    for (const char16_t* name : {u"@STREET_NEXT@", u"@STREET_CURRENT@", u"@DIST_ROUTEPOS@",
                                 u"@DIST_ROUTEFINISH@", u"@TIME_ROUTEREMAIN@",
                                 u"@TIME_ROUTEFINISH@", u"@ROUTESPEED@"})
      for (UiElement* child : panel->Children()) {
        auto* label = dynamic_cast<TextControl*>(child);
        if (label && label->visible && label->Text() == access->screen().FindBuiltInBuffer(name))
          shown[Narrow(name)] = Narrow(label->Text());
      }
    return shown;
  }

  // Before each frame of a drive east along Arbat at 36 km/h: half a second passes and every
  // second frame a fix comes. At `routeFrame` the drive town's D is found and shown, "route
  // here" is taken and the route worker computes the route before the frame goes on.
  void DriveAlongArbatRoutingToD(int frame, int routeFrame) {
    if (frame == 0) UseFakeGps();
    clock.Advance(500);
    const int s = frame / 2;
    if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(s * 10.0, 0, 36, 90, s));
    if (frame != routeFrame) return;
    const GpsFix d = FixAt(2500, -400, 0, 0, 0);
    ASSERT_TRUE(app->ShowPoint(d.longitude, d.latitude));
    UiHandler routeAdd = app->callbacks().Find(u"callBackRouteAdd");
    ASSERT_NE(routeAdd, nullptr);
    routeAdd(nullptr, 0, 0, 0, 0, 0);
    ASSERT_TRUE(testing_support::WaitForRouteJob(*app));
  }
};

// A route planned the program's way (the own position from the receiver, "route here" on the
// route worker, the route-ready step) and driven with fixes along Arbat: the guidance panel
// shows the turn's distance, the street it leads onto, the street driven and the figures of
// the finish.
TEST_F(GuidancePanel, ShowsTheNextStreetAndTheFiguresOfTheRoute) {
  constexpr int kRouteFrame = 6, kFrames = 60;
  std::map<std::string, std::string> guide, status;
  ScreenMode mode = ScreenMode::menusHidden;
  Run(
      kFrames,
      [&](int frame) { DriveAlongArbatRoutingToD(frame, kRouteFrame); },
      [&](int frame) {
        if (frame == kFrames - 1) {
          mode = access->screen().Mode();
          guide = Shown(panelGuide);
          status = Shown(panelStatus);
        }
      });
  EXPECT_EQ(app->navigationMode(), 1u);
  EXPECT_EQ(mode, ScreenMode::guidance);
  EXPECT_TRUE(status.empty()) << "the status panel is shown during guidance";
  // About 290 m along Arbat: 1210 m to the turn into Lesnaya, 2610 m to the finish.
  EXPECT_EQ(guide["@STREET_NEXT@"], "Lesnaya");
  EXPECT_EQ(guide["@STREET_CURRENT@"], "Arbat");
  EXPECT_EQ(guide["@DIST_ROUTEPOS@"], " 1.2 км");
  EXPECT_EQ(guide["@DIST_ROUTEFINISH@"], " 2.6 км");
  EXPECT_EQ(guide["@TIME_ROUTEREMAIN@"], "00:02");  // at the roads' speeds
  EXPECT_EQ(guide["@TIME_ROUTEFINISH@"].size(), 5u) << guide["@TIME_ROUTEFINISH@"];
  EXPECT_EQ(guide["@ROUTESPEED@"], "36");  // the speed the fixes report
}


// The car drives east along Arbat to 700 m and stands there; then "route here" is taken for a
// point on Arbat 500 m behind it. The standing car still faces east: the route leads on east
// (to B, where it turns round) instead of straight back west, and the pointer, stuck to the
// route, goes on facing east while the car stands.
TEST_F(GuidancePanel, ARouteAskedForWhileTheCarStandsStartsTheWayItFaces) {
  StickToRoute();
  constexpr int kStand = 140, kRouteFrame = kStand + 20, kFrames = kRouteFrame + 30;
  std::vector<float> headings;  // after each frame from the request on
  float facing = 0;
  std::map<std::string, std::string> guide;
  Run(
      kFrames,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        const int s = std::min(frame, kStand) / 2;
        if (frame % 2 == 0)
          FakeProvider::Fixes().push_back(FixAt(s * 10.0, 0, frame < kStand ? 36 : 0, 90, frame / 2));
        if (frame != kRouteFrame) return;
        facing = access->view().Tracker().Heading();
        AskForRouteAt(200, 0, u"callBackRouteAdd");
      },
      [&](int frame) {
        if (frame > kRouteFrame) headings.push_back(access->view().Tracker().Heading());
        if (frame == kFrames - 1) guide = Shown(panelGuide);
      });
  ASSERT_TRUE(app->IsGuiding()) << "the route was not guided";
  const ManualRoute* route = access->view().Planner().GetManualRoute();
  ASSERT_NE(route, nullptr);
  ASSERT_GE(route->points.count(), 3u);
  const MapPoint car = At(700, 0);
  EXPECT_NEAR(route->points[0].x, car.x, 30);
  EXPECT_GT(route->points[1].x, route->points[0].x) << "the route starts behind the car";
  // Up to B and back: 800 m on, 1300 m back.
  EXPECT_GT(route->totalLength, 1900u);
  EXPECT_EQ(guide["@DIST_ROUTEFINISH@"], " 2.1 км");
  // East is 0 degrees (counter-clockwise from east).
  EXPECT_NEAR(std::remainder(facing, 360.0f), 0.0f, 20.0f);
  ASSERT_FALSE(headings.empty());
  int turned = 0;
  for (float h : headings) turned += std::fabs(std::remainder(h - facing, 360.0f)) > 20.0f;
  EXPECT_EQ(turned, 0) << "frames after the request whose pointer turned, of "
                       << headings.size() << "; the last faces " << headings.back();
}

// The demo route as the build ships it (a via point at each corner of the drive), driven by a
// receiver along the drive: on Школьная улица the panel names it as the street driven and
// Садовая улица, which the left turn leads onto, as the next street, right up to the turn;
// once the car is on Садовая улица that is the street driven.
TEST_F(GuidancePanel, TheStreetsShownAreTheOneDrivenAndTheOneTurnedOnto) {
  const std::vector<MapPoint> drive = PlanDemoTownRoute();
  ASSERT_FALSE(drive.empty());
  std::filesystem::copy_file(NIVALO_DEMO_ROUTE,
                             dir.Path("lastroute.idx"),
                             std::filesystem::copy_options::overwrite_existing);
  StickToRoute();  // as the shipped settings do
  // The drive goes south along Школьная улица and turns east into Садовая улица between the
  // points turn - 1 and turn, 11 m apart.
  size_t turn = 1;
  while (turn < drive.size() && drive[turn].x == drive.front().x) ++turn;
  ASSERT_LT(turn + 20, drive.size());
  struct Seen {
    size_t point;
    std::string current, next;
  };
  std::vector<Seen> seen;
  const int frames = int(turn + 20) * 2;
  Run(
      frames,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        // A fix a second, 40 km/h; the frames between do the route checks.
        if (frame % 2 == 0) {
          const MapPoint p = drive[size_t(frame / 2)];
          const float course = size_t(frame / 2) < turn ? 180 : 90;
          FakeProvider::Fixes().push_back(testing_support::FixAt::Point(p).Speed(40).Course(course).FixType(3));
        }
      },
      [&](int frame) {
        seen.push_back({size_t(frame / 2), Value(u"@STREET_CURRENT@"), Value(u"@STREET_NEXT@")});
      });
  ASSERT_EQ(app->navigationMode(), 1u) << "the route was not guided";
  int checked = 0;
  for (const Seen& s : seen) {
    SCOPED_TRACE(testing::Message() << "drive point " << s.point << ", turn at " << turn);
    // From 150 m after the start (the route starts on Лесная улица) to the last fixes before
    // the turn (the position matched there may already lie past the corner).
    if (s.point >= 14 && s.point + 3 < turn) {
      EXPECT_EQ(s.current, "Школьная улица");
      EXPECT_EQ(s.next, "Садовая улица");
      ++checked;
    }
    // 90 m into Садовая улица, once the street shown (looked up every 3 s) is new.
    if (s.point >= turn + 8) {
      EXPECT_EQ(s.current, "Садовая улица");
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

// A route from A to C driven to its end ("Вы прибыли"), the car on along Tverskaya, 300 m past
// C, where it stands; the driver shows a point 500 m on along Tverskaya and asks for a route to
// it (Маршрут сюда) or from it (Маршрут отсюда). The route the car arrived at is finished: the
// new one starts at the car, or at the point, and runs nowhere near A or C, and the car on its
// way is not rerouted.
TEST_F(GuidancePanel, AfterArrivalAPointAskedForStartsANewRoute) {
  struct Case {
    const char16_t* command;
    size_t nodes;
    bool guided;  // a route of one point guides nowhere
  };
  for (const Case c : {Case{u"callBackRouteAdd", 2, true}, Case{u"callBackRouteStart", 1, false}}) {
    SCOPED_TRACE(Narrow(c.command));
    ASSERT_TRUE(testing_support::SaveRoute(dir.device() + u"lastroute.idx",
                                           {At(0, 0), At(1500, -400)}));
    StickToRoute();
    // A to B east, B to C south, C on east along Tverskaya.
    const double legs[][3] = {{1500, 1, 0}, {400, 0, -1}, {300, 1, 0}};
    constexpr double kStep = 10, kWay = 2200;
    constexpr int kStand = int(kWay / kStep) * 2, kAskFrame = kStand + 10, kFrames = kAskFrame + 30;
    int endedAt = -1;
    uint32_t rerouteBefore = 0;
    bool rerouteAsked = false;
    Run(
        kFrames,
        [&](int frame) {
          DriveAlongLegs(frame, legs, kWay);
          if (frame == kAskFrame) {
            rerouteBefore = access->lastRerouteTick();
            const GpsFix p = FixAt(2300, -400, 0, 0, 0);
            ASSERT_TRUE(app->ShowPoint(p.longitude, p.latitude));
            UiHandler ask = app->callbacks().Find(c.command);
            ASSERT_NE(ask, nullptr);
            ask(nullptr, 0, 0, 0, 0, 0);
          }
        },
        [&](int frame) {
          EXPECT_TRUE(testing_support::WaitForRouteJob(*app));
          if (endedAt < 0 && app->guidance() == NavigatorApp::Guidance::kEnded) endedAt = frame;
          // A reroute is asked for while the car is off the planned route it is guided on.
          const RouteGuide* guide =
              access->view().Tracker().GuideOn(access->view().Planner().GetManualRoute());
          if (frame > kAskFrame && guide && guide->IsOffRoute()) rerouteAsked = true;
        });
    ASSERT_GE(endedAt, 0) << "the drive did not arrive";
    EXPECT_LT(endedAt, kAskFrame);
    const ManualRoute* route = access->view().Planner().GetManualRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->nodes.size(), c.nodes);
    const MapPoint first{route->nodes.front().position.x, route->nodes.front().position.y};
    EXPECT_EQ(first, c.nodes == 1 ? At(2300, -400) : At(1800, -400));
    if (c.nodes == 2) {
      EXPECT_EQ(route->nodes.back().position.x, At(2300, -400).x);
      EXPECT_NEAR(route->totalLength, 500, 20);
    }
    EXPECT_EQ(app->IsGuiding(), c.guided);
    EXPECT_FALSE(rerouteAsked);
    EXPECT_EQ(access->lastRerouteTick(), rerouteBefore) << "the new route was planned again";
    app.reset();
    std::filesystem::remove(dir.Path("lastroute.idx"));
  }
}

// Metres shown on the screen (" 900 м", " 5.6 км"); -1 for none.
int ShownMetres(const std::string& text) {
  if (text.empty() || text == "<none>") return -1;
  const double value = std::atof(text.c_str());
  return int(text.find("км") != std::string::npos ? value * 1000 : value);
}

// The shipped demo route restored and driven by a receiver, a fix a second: 30 s along
// Школьная улица, then 300 m west over 15 s, out of the town and off every road, 20 s south
// alongside, 15 s back east and on along the route. The reroutes off the roads find nothing
// new, a straight line from the car or a road farther off; whatever they find, the distance
// to the finish shown is one of a way from where the car is: never more than it was where the
// car left the route and the way back to there, never the route counted again from its start
// far behind the car; and the figures shown change with the car, a little at a time.
TEST_F(GuidancePanel, OffEveryRoadTheFiguresAreThoseOfAWayFromTheCar) {
  const std::vector<MapPoint> drive = PlanDemoTownRoute();
  ASSERT_FALSE(drive.empty());
  std::filesystem::copy_file(NIVALO_DEMO_ROUTE, dir.Path("lastroute.idx"),
                             std::filesystem::copy_options::overwrite_existing);
  StickToRoute();
  constexpr size_t kLeave = 30;
  ASSERT_GT(drive.size(), kLeave + 80);
  ASSERT_EQ(drive[kLeave].x, drive.front().x) << "the drive has turned off Школьная улица";
  // Metres to map units at the drive's latitude.
  const double northUnits = 67108864.0 / 40007860.0;
  const double eastUnits =
      northUnits / std::cos(drive[kLeave].y / kUnitsPerDegree * M_PI / 180);
  struct Fix {
    MapPoint at;
    float speed, course;
    double away;  // m, straight from where the car left the route
  };
  std::vector<Fix> fixes;
  for (size_t i = 0; i < kLeave; ++i) fixes.push_back({drive[i], 40, 180, 0});
  const MapPoint off = drive[kLeave];
  auto at = [&](double east, double north) {
    return Fix{{off.x + int32_t(east * eastUnits), off.y + int32_t(north * northUnits)},
               0,
               0,
               std::hypot(east, north)};
  };
  auto add = [&](Fix f, float speed, float course) {
    f.speed = speed;
    f.course = course;
    fixes.push_back(f);
  };
  for (int s = 1; s <= 15; ++s) add(at(-20.0 * s, 0), 72, 270);
  for (int s = 1; s <= 20; ++s) add(at(-300, -11.0 * s), 40, 180);
  for (int s = 1; s <= 15; ++s) add(at(-300 + 20.0 * s, -220), 72, 90);
  const size_t back = fixes.size();
  // On along the route from where the car came back to it.
  size_t join = kLeave;
  while (join < drive.size() && drive[join].y > at(0, -220).at.y) ++join;
  for (size_t i = join; i < join + 50 && i < drive.size(); ++i)
    fixes.push_back({drive[i], 40, drive[i].x == drive.front().x ? 180.0f : 90.0f, 0});
  std::vector<int> finish;  // m after each fix's check, -1 for none
  std::vector<int> next;    // the same, to the next manoeuvre
  int reroutes = 0;
  uint32_t lastReroute = 0;
  Run(
      int(fixes.size()) * 2,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        // A fix a second; the frames between do the route checks.
        if (frame % 2 == 0) {
          const Fix& f = fixes[size_t(frame / 2)];
          FakeProvider::Fixes().push_back(
              testing_support::FixAt::Point(f.at).Speed(f.speed).Course(f.course).FixType(3));
        }
      },
      [&](int frame) {
        // A reroute is planned before the next frame, at any frame pace.
        EXPECT_TRUE(testing_support::WaitForRouteJob(*app));
        if (access->lastRerouteTick() != lastReroute) ++reroutes;
        lastReroute = access->lastRerouteTick();
        if (frame % 2 == 1) finish.push_back(ShownMetres(Value(u"@DIST_ROUTEFINISH@")));
        if (frame % 2 == 1) next.push_back(ShownMetres(Value(u"@DIST_ROUTEPOS@")));
      });
  ASSERT_EQ(app->navigationMode(), 1u) << "the route was not guided";
  ASSERT_EQ(finish.size(), fixes.size());
  EXPECT_GT(reroutes, 2) << "the car was hardly rerouted";
  const int left = finish[kLeave - 1];
  ASSERT_GT(left, 1000) << "no distance to the finish where the car left the route";
  int shown = 0;
  for (size_t i = kLeave; i < back; ++i) {
    SCOPED_TRACE(testing::Message() << "fix " << i << ", " << fixes[i].away << " m away, "
                                    << finish[i] << " m to the finish, " << left
                                    << " m where the car left");
    if (finish[i] < 0) continue;  // a reroute being planned
    ++shown;
    // Rounded to 100 m above a kilometre.
    EXPECT_LE(finish[i], left + int(fixes[i].away) + 150);
  }
  EXPECT_GT(shown, int(back - kLeave) / 2);
  // From one fix to the next the car drives 20 m at most: off the roads a figure shown changes
  // by a step of its rounding at most, also where the car turns parallel to the street after
  // the next manoeuvre.
  for (const std::vector<int>* figures : {&next, &finish}) {
    int last = -1;
    for (size_t i = kLeave; i < back; ++i) {
      if ((*figures)[i] < 0) continue;
      SCOPED_TRACE(testing::Message() << "fix " << i << ": " << next[i]
                                      << " m to the next manoeuvre, " << finish[i]
                                      << " m to the finish");
      if (last >= 0) {
        EXPECT_LE(std::abs((*figures)[i] - last), 100);
      }
      last = (*figures)[i];
    }
  }
}

// The drive town's route restored and driven 300 m along Arbat; then the car leaves it north,
// 2.5 km away from every road, and stands there. The route is planned again from there and
// again, and finds no road: the driver hears that the route is planned again ("Маршрут
// перестраивается"), never that a new one is there ("Маршрут построен").
TEST_F(GuidancePanel, OffEveryRoadAReplanningThatFindsNoRoadSaysNoNewRoute) {
  testing_support::LogCapture log;
  dir.MakeDir("sound");
  std::filesystem::copy(std::string(NIVALO_PROGRAM_DIR) + "/sound/route", dir.Path("sound/route"),
                        std::filesystem::copy_options::recursive);
  const testing_support::PromptEar ear = testing_support::PromptEar::OfFolder(dir.Path(""));
  ASSERT_GT(ear.size(), 40u) << "the build made no prompts";
  setenv("NIVALO_AUDIO", ("wav:" + dir.Path("drive.wav")).c_str(), 1);
  PlanTownRoute();
  StickToRoute();
  // 30 fixes east along Arbat, 125 north at 72 km/h, then standing: a fix every second frame.
  constexpr int kEast = 30, kNorth = 125, kFrames = (kEast + kNorth + 40) * 2;
  Run(
      kFrames,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        if (frame % 2 == 1) return;
        const int s = frame / 2;
        const int north = std::clamp(s - kEast, 0, kNorth);
        FakeProvider::Fixes().push_back(north == 0 ? FixAt(s * 10.0, 0, 36, 90, s)
                                                   : FixAt(kEast * 10.0, north * 20.0,
                                                           north < kNorth ? 72 : 0, 0, s));
      },
      [&](int) { EXPECT_TRUE(testing_support::WaitForRouteJob(*app)); });
  ASSERT_TRUE(SoundPlayer::Instance().WaitIdle(10000));
  unsetenv("NIVALO_AUDIO");
  const std::vector<std::string> heard = ear.Heard(dir.Path("drive.wav"));
  ASSERT_GE(log.Count("Rerouting\n"), 2) << "the route was hardly planned again\n" << log.Text();
  EXPECT_EQ(testing_support::Times(heard, "ReRouting"), 1) << testing_support::Said(heard);
  EXPECT_EQ(testing_support::Times(heard, "RouteIn"), 0)
      << testing_support::Said(heard) << "\n" << log.Text();
}

// 12 fixes at 40 km/h, then the car stops where it is (the receiver reports speed 0 at the
// same place): the speed on the screen drops to 0 with the first standing fix.
TEST_F(GuidancePanel, TheSpeedShownDropsToZeroWhenTheCarStops) {
  std::vector<std::string> speeds;
  Run(
      60,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(1000);
        const int s = std::min(frame, 11);
        FakeProvider::Fixes().push_back(FixAt(s * 11.0, 0, frame <= 11 ? 40 : 0, 90, frame));
      },
      [&](int) { speeds.push_back(Value(u"@SPEED@")); });
  ASSERT_EQ(speeds.size(), 60u);
  EXPECT_EQ(speeds[11], "40");
  for (size_t i = 12; i < speeds.size(); ++i) EXPECT_EQ(speeds[i], "0") << "fix " << i;
}

// A route planned to a shown point and guided, then Ещё, Удалить маршрут; a waypoint shown
// on the map afterwards opens the point tools, whose frames write the route's finish
// distance: with no route there is none, and the status line has no distance or time to show.
TEST_F(GuidancePanel, ADeletedRouteLeavesNoFiguresBehind) {
  constexpr int kRouteFrame = 6, kDeleteFrame = 20, kShowFrame = 24, kFrames = 40;
  std::map<std::string, std::string> guided;
  std::string finishAfterShow, finishAtEnd, timeAtEnd;
  ScreenMode modeAfterShow = ScreenMode::menusHidden;
  auto call = [&](const char16_t* name) {
    UiHandler handler = app->callbacks().Find(name);
    ASSERT_NE(handler, nullptr);
    handler(nullptr, 0, 0, 0, 0, 0);
  };
  Run(
      kFrames,
      [&](int frame) {
        // The route is computed before the delete: its figures exist when it goes.
        DriveAlongArbatRoutingToD(frame, kRouteFrame);
        if (frame == kDeleteFrame) {
          call(u"callBackAdditional");
          call(u"callBackRouteDeleteCurrent");
        }
        if (frame == kShowFrame) {
          // Путевые точки, На карте: the point shown with the point tools.
          const GpsFix w = FixAt(1000, -200, 0, 0, 0);
          app->ShowPosition(w.longitude, w.latitude);
        }
      },
      [&](int frame) {
        if (frame == kDeleteFrame - 1) guided = Shown(panelGuide);
        if (frame == kShowFrame + 5) {
          modeAfterShow = access->screen().Mode();
          finishAfterShow = Value(u"@DIST_ROUTEFINISH@");
        }
        if (frame == kFrames - 1) {
          finishAtEnd = Value(u"@DIST_ROUTEFINISH@");
          timeAtEnd = Value(u"@TIME_ROUTEFINISH@");
        }
      });
  ASSERT_FALSE(guided["@DIST_ROUTEFINISH@"].empty()) << "the route was not guided";
  EXPECT_EQ(modeAfterShow, ScreenMode::pointTools);
  // The status line shows these buffers once the point tools are put away.
  EXPECT_EQ(finishAfterShow, "");
  EXPECT_EQ(finishAtEnd, "");
  EXPECT_EQ(timeAtEnd, "");
}

// A point shown with the point tools, whose frames write the followed route's distance to the
// finish, before any route is planned, or with a route restored but no fix yet to place the
// car on it: there is no distance to show, not "0 м". Each starts the program afresh (a run
// leaves its last position behind).
class PointToolsWithoutGuidance : public GuidancePanel {
 protected:
  void ShowAPointAndExpectNoDistance() {
    ScreenMode mode = ScreenMode::menusHidden;
    std::vector<std::string> finish, next;
    Run(
        20,
        [&](int frame) {
          clock.Advance(500);
          if (frame == 4) {
            const GpsFix w = FixAt(1000, -200, 0, 0, 0);
            app->ShowPosition(w.longitude, w.latitude);
          }
        },
        [&](int frame) {
          if (frame <= 4) return;
          mode = access->screen().Mode();
          finish.push_back(Value(u"@DIST_ROUTEFINISH@"));
          next.push_back(Value(u"@DIST_ROUTEPOS@"));
        });
    EXPECT_EQ(mode, ScreenMode::pointTools);
    EXPECT_FALSE(app->IsGuiding());
    for (size_t i = 0; i < finish.size(); ++i) {
      EXPECT_EQ(finish[i], "") << "frame " << i + 5;
      EXPECT_EQ(next[i], "") << "frame " << i + 5;
    }
  }
};

TEST_F(PointToolsWithoutGuidance, BeforeAnyRouteIsPlanned) { ShowAPointAndExpectNoDistance(); }

TEST_F(PointToolsWithoutGuidance, WithARouteRestoredAndNoFixYet) {
  PlanTownRoute();
  ShowAPointAndExpectNoDistance();
}

// The car drives along Arbat with no route; "route from here" is taken at a point of Arbat ahead
// (a route of that start alone, nothing to follow), and then another point is shown with the
// point tools: the status line shows no distance, not "0 м".
TEST_F(GuidancePanel, AfterARouteOfItsStartAloneAPointShownPutsNoDistanceOnTheStatusLine) {
  constexpr int kStartFrame = 10, kShowFrame = 20, kFrames = 40;
  std::vector<std::string> finish, next;
  ScreenMode mode = ScreenMode::menusHidden;
  Run(
      kFrames,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        const int s = frame / 2;
        if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(s * 10.0, 0, 36, 90, s));
        if (frame == kStartFrame) AskForRouteAt(900, 0, u"callBackRouteStart");
        if (frame == kShowFrame) {
          const GpsFix w = FixAt(1000, -200, 0, 0, 0);
          app->ShowPosition(w.longitude, w.latitude);
        }
      },
      [&](int frame) {
        if (frame <= kShowFrame) return;
        mode = access->screen().Mode();
        finish.push_back(Value(u"@DIST_ROUTEFINISH@"));
        next.push_back(Value(u"@DIST_ROUTEPOS@"));
      });
  const ManualRoute* route = access->view().Planner().GetManualRoute();
  ASSERT_NE(route, nullptr);
  ASSERT_EQ(route->nodes.size(), 1u) << "no route of its start alone";
  EXPECT_EQ(mode, ScreenMode::pointTools);
  EXPECT_FALSE(app->IsGuiding());
  for (size_t i = 0; i < finish.size(); ++i) {
    EXPECT_EQ(finish[i], "") << "frame " << kShowFrame + 1 + int(i);
    EXPECT_EQ(next[i], "") << "frame " << kShowFrame + 1 + int(i);
  }
}

// "Маршрут сюда" from the car standing at C to D, then "Маршрут отсюда" at a point 300 m north
// of C: the route waits for the car at that start, and the status line's arrival time is the
// route's time from there after the clock's now. Half an hour later, the car still standing,
// it is half an hour later too, not the time of the moment the route was planned.
TEST_F(GuidancePanel, TheArrivalTimeOfARouteWaitingAtItsStartMovesWithTheClock) {
  constexpr int kLater = 30, kFrames = 40;
  std::string planned, later;
  Run(
      kFrames,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(500);
        if (frame % 2 == 0) FakeProvider::Fixes().push_back(FixAt(1500, -400, 0, 0, frame / 2));
        if (frame == 8) AskForRouteAt(2500, -400, u"callBackRouteAdd");
        if (frame == 12) AskForRouteAt(1500, -100, u"callBackRouteStart");
        if (frame == kLater) clock.SetLocal({2026, 12, 4, 17, 12, 30, 0, 0});
      },
      [&](int frame) {
        if (frame == 20) {
          ASSERT_EQ(app->guidance(), NavigatorApp::Guidance::kToStart);
          planned = Value(u"@TIME_ROUTEFINISH@");
        }
        if (frame == kFrames - 1) later = Value(u"@TIME_ROUTEFINISH@");
      });
  ASSERT_EQ(app->guidance(), NavigatorApp::Guidance::kToStart);
  auto minutes = [](const std::string& hhmm) {
    int h = -1, m = -1;
    return testing_support::ScanC(hhmm.c_str(), "%d:%d", &h, &m) == 2 ? h * 60 + m : -1;
  };
  ASSERT_GE(minutes(planned), 12 * 60) << planned;
  EXPECT_EQ(minutes(later) - minutes(planned), 30) << planned << " then " << later;
}

// The drive town's route restored and driven along by fixes to 100 m before D, a check between
// fixes, while the clock stands still: the time left and the arrival time the guidance panel
// shows after each check, in minutes (the arrival after the time now, the status line's clock),
// and the lines they were read from.
class RouteTimes : public GuidancePanel {
 protected:
  struct Times {
    int remain, arrival;
  };
  std::vector<Times> DriveAndRead(std::string* seen) {
    PlanTownRoute();
    StickToRoute();
    const double legs[][3] = {{1500, 1, 0}, {400, 0, -1}, {1200, 1, 0}};
    constexpr double kWay = 2800;
    constexpr int kFrames = int(kWay / 10) * 2;
    auto minutes = [](const std::string& text) {
      int h = -1, m = -1;
      return testing_support::ScanC(text.c_str(), "%d:%d", &h, &m) == 2 ? h * 60 + m : -1;
    };
    std::vector<Times> shown;
    Run(
        kFrames, [&](int frame) { DriveAlongLegs(frame, legs, kWay); },
        [&](int frame) {
          if (frame % 2 == 0 || !app->IsGuiding()) return;
          std::map<std::string, std::string> guide = Shown(panelGuide);
          const std::string now = Value(u"@TIME_CURRENT@");
          const int remain = minutes(guide["@TIME_ROUTEREMAIN@"]);
          const int arrival = minutes(guide["@TIME_ROUTEFINISH@"]);
          if (remain < 0 || arrival < 0 || minutes(now) < 0) return;
          *seen += guide["@TIME_ROUTEREMAIN@"] + " left, at " + guide["@TIME_ROUTEFINISH@"] +
                   ", now " + now + "\n";
          shown.push_back({remain, arrival - minutes(now)});
        });
    EXPECT_GT(shown.size(), size_t(kFrames / 4)) << "the route was hardly guided\n" << *seen;
    return shown;
  }
};

// As the car passes the route's segments the time left and the arrival time fall: over the last
// quarter of the drive both are below those of the first (the whole route is some minutes at the
// roads' speeds).
TEST_F(RouteTimes, TheTimeLeftAndTheArrivalTimeFallAsTheCarDrivesOn) {
  std::string seen;
  const std::vector<Times> shown = DriveAndRead(&seen);
  ASSERT_FALSE(shown.empty());
  ASSERT_GE(shown.front().remain, 2) << seen;
  const size_t quarter = shown.size() / 4;
  int firstRemain = INT32_MAX, firstArrival = INT32_MAX, lastRemain = -1, lastArrival = -1;
  for (size_t i = 0; i < quarter; ++i) {
    firstRemain = std::min(firstRemain, shown[i].remain);
    firstArrival = std::min(firstArrival, shown[i].arrival);
    lastRemain = std::max(lastRemain, shown[shown.size() - 1 - i].remain);
    lastArrival = std::max(lastArrival, shown[shown.size() - 1 - i].arrival);
  }
  EXPECT_LT(lastRemain, firstRemain) << seen;
  EXPECT_LT(lastArrival, firstArrival) << seen;
}

// The arrival time shown is the time now and the time left (rounded to the minute either way),
// not the clock's time.
TEST_F(RouteTimes, TheArrivalTimeIsTheTimeNowAndTheTimeLeft) {
  std::string seen;
  const std::vector<Times> shown = DriveAndRead(&seen);
  ASSERT_FALSE(shown.empty());
  ASSERT_GE(shown.front().remain, 2) << seen;
  int apart = 0;
  for (const Times& t : shown) apart += t.arrival != t.remain && t.arrival != t.remain + 1;
  EXPECT_EQ(apart, 0) << "arrival times that are not the time now and the time left\n" << seen;
}

// The drive town's route restored and driven by fixes to its end at D, then on past it: "Вы
// прибыли" ends the guidance and the status line comes back, with the street but without the
// finished route's distance and arrival time, also after the point tools wrote the route's
// distance again. The route stays on the map.
TEST_F(GuidancePanel, AfterArrivalTheStatusLineShowsNoFiguresOfTheFinishedRoute) {
  PlanTownRoute();
  StickToRoute();
  // A, B, C, D and 200 m on past D, where no road goes: east, south, east.
  const double legs[][3] = {{1500, 1, 0}, {400, 0, -1}, {1200, 1, 0}};
  constexpr double kStep = 10, kWay = 3100;
  constexpr int kStand = int(kWay / kStep) * 2, kShowFrame = kStand + 10, kFrames = kShowFrame + 15;
  std::map<std::string, std::string> guided, arrived, atEnd;
  int endedAt = -1;
  Run(
      kFrames,
      [&](int frame) {
        DriveAlongLegs(frame, legs, kWay);
        if (frame == kShowFrame) {
          // A point shown on the map: the point tools' frames write the route's distance.
          const GpsFix w = FixAt(1000, -200, 0, 0, 0);
          app->ShowPosition(w.longitude, w.latitude);
        }
        if (frame == kShowFrame + 5) {
          UiHandler hide = app->callbacks().Find(u"callBackRouteMenuHide");
          ASSERT_NE(hide, nullptr);
          hide(nullptr, 0, 0, 0, 0, 0);
        }
      },
      [&](int frame) {
        if (app->IsGuiding()) guided = Shown(panelGuide);
        if (endedAt < 0 && app->guidance() == NavigatorApp::Guidance::kEnded) endedAt = frame;
        if (frame == kStand) arrived = Shown(panelStatus);
        if (frame == kFrames - 1) atEnd = Shown(panelStatus);
      });
  ASSERT_FALSE(guided["@DIST_ROUTEFINISH@"].empty()) << "the route was not guided";
  ASSERT_GE(endedAt, 0) << "the drive did not arrive";
  EXPECT_LT(endedAt, kStand);
  EXPECT_EQ(access->screen().Mode(), ScreenMode::status);
  for (const auto* shown : {&arrived, &atEnd}) {
    ASSERT_EQ(shown->count("@STREET_CURRENT@"), 1u) << "the status line is not shown";
    ASSERT_EQ(shown->count("@DIST_ROUTEFINISH@") + shown->count("@TIME_ROUTEFINISH@"), 2u);
    EXPECT_EQ(shown->at("@DIST_ROUTEFINISH@"), "");
    EXPECT_EQ(shown->at("@TIME_ROUTEFINISH@"), "");
  }
  EXPECT_EQ(Value(u"@DIST_ROUTEPOS@"), "");
  EXPECT_EQ(Value(u"@TIME_ROUTEREMAIN@"), "");
  ASSERT_NE(access->view().Planner().GetManualRoute(), nullptr);
  EXPECT_GE(access->view().Planner().GetManualRoute()->points.count(), 2u) << "the route is kept";
}

// The receiver's record of a drive off every road (one fix a second, ten frames a second): 30 s
// down Школьная улица, out west away from every road, alongside and back east; fix 80 is on
// Школьная улица again at the corner, and from there the car drives south along the route. The
// check after the first fix that drives along the route finds the car back on it, and that
// frame shows the street and the route's figures: not seconds later, when the position that
// runs on ahead of the fixes past the corner has come back to the road.
TEST_F(GuidancePanel, BackOnTheRouteTheStreetAndFiguresShowAtOnce) {
  const std::vector<MapPoint> drive = PlanDemoTownRoute();
  ASSERT_FALSE(drive.empty());
  std::filesystem::copy_file(NIVALO_DEMO_ROUTE, dir.Path("lastroute.idx"),
                             std::filesystem::copy_options::overwrite_existing);
  StickToRoute();
  std::vector<MapPoint> fixes;
  std::ifstream in(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-off-every-road.txt");
  for (double lat = 0, lon = 0; in >> lat >> lon;)
    fixes.push_back({int32_t(std::lround(lon * kUnitsPerDegree)),
                     int32_t(std::lround(lat * kUnitsPerDegree))});
  ASSERT_EQ(fixes.size(), 131u);
  // The street shown is looked up every few seconds: two seconds standing at the start put
  // the look-ups off the second the car comes back.
  fixes.insert(fixes.begin(), 2, fixes.front());
  constexpr size_t kBack = 82;  // on the road at the corner
  ASSERT_LE(std::abs(fixes[kBack].x - drive.front().x), 2) << "not back on Школьная улица";
  constexpr int kFrames = 10;  // a fix's frames
  const double northUnitsPerMetre = 67108864.0 / 40007860.0;
  const double eastUnitsPerMetre =
      northUnitsPerMetre / std::cos(fixes[0].y / kUnitsPerDegree * M_PI / 180);
  struct Seen {
    bool off;
    std::string street, next, toNext;
  };
  std::vector<Seen> seen;
  Run(
      int(fixes.size()) * kFrames,
      [&](int frame) {
        if (frame == 0) UseFakeGps();
        clock.Advance(1000 / kFrames);
        if (frame % kFrames != 0) return;
        const size_t i = size_t(frame / kFrames);
        const MapPoint a = fixes[i > 0 ? i - 1 : 0], b = fixes[std::max<size_t>(i, 1)];
        const double east = (b.x - a.x) / eastUnitsPerMetre;
        const double north = (b.y - a.y) / northUnitsPerMetre;
        const double course = std::fmod(std::atan2(east, north) * 180 / M_PI + 360, 360);
        FakeProvider::Fixes().push_back(testing_support::FixAt::Point(fixes[i])
                                            .Speed(float(std::hypot(east, north) * 3.6))
                                            .Course(float(course))
                                            .FixType(3));
      },
      [&](int) {
        EXPECT_TRUE(testing_support::WaitForRouteJob(*app));
        const RouteGuide* guide =
            access->view().Tracker().GuideOn(access->view().Planner().GetManualRoute());
        seen.push_back({!guide || guide->IsOffRoute(), Value(u"@STREET_CURRENT@"),
                        Value(u"@STREET_NEXT@"), Value(u"@DIST_ROUTEPOS@")});
      });
  ASSERT_EQ(app->navigationMode(), 1u) << "the route was not guided";
  ASSERT_EQ(seen.size(), fixes.size() * kFrames);
  ASSERT_TRUE(seen[kBack * kFrames - 1].off) << "the car never left the route";
  size_t back = kBack * kFrames;
  while (back < seen.size() && seen[back].off) ++back;
  ASSERT_LT(back, seen.size()) << "never back on the route";
  // The fix at the corner still drives east; the next one drives along the route.
  EXPECT_LE(back, (kBack + 1) * kFrames + 1) << "back on the route at fix " << back / kFrames;
  EXPECT_EQ(seen[back].street, "Школьная улица");
  EXPECT_EQ(seen[back].next, "Садовая улица");
  EXPECT_EQ(seen[back].toNext, "300 м");
}

}  // namespace
}  // namespace nivalo

