// Whole runs of the real nivalo on a copy of the program folder the build makes, driven like a
// user drives it: taps on the skin's own buttons, a GPS receiver on a pseudo-terminal read
// through the shipped NMEA plug-in, and the files, log lines and pictures the runs leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "app/geo_format.h"
#include "navigator/program/program_run.h"
#include "navigator/program/user_run.h"
#include "ndmwrite/demo_town.h"
#include "platform/png_file.h"
#include "routing/manual_route.h"
#include "routing/serial/serial_test_support.h"
#include "support/c_locale.h"
#include "support/nmea_sentence.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::DefaultProgramFolder;
using program_test::InOrder;
using program_test::KeepArtefact;
using program_test::RouteNodes;
using program_test::RoutePixels;
using program_test::RunResult;
using program_test::Slurp;
using testing_support::FormatC;
using testing_support::ScanC;

using program_test::ButtonOf;
using program_test::kUnitsPerDegree;
using program_test::KeyOf;
using program_test::ScreenPoint;
using program_test::Sentences;
using program_test::TapScript;
using program_test::Town;
using program_test::UserRun;

// A receiver on "COM3:" that reports a fix every 50 ms, each a receiver second later: it stands
// at `start` until `go` holds, then drives east 10 m a fix along the street it stands on.
class DrivingReceiver {
 public:
  DrivingReceiver(MapPoint start, std::function<bool()> go)
      : line_(3), thread_([this, start, go] { Drive(start, go); }) {}
  ~DrivingReceiver() {
    stop_ = true;
    thread_.join();
  }
  // The positions sent so far, in degrees (longitude, latitude).
  std::vector<std::pair<double, double>> Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  void Drive(MapPoint start, const std::function<bool()>& go) {
    const double lat = start.y / kUnitsPerDegree * M_PI / 180.0;
    const double unitsPer10m = 10.0 / (kEarthRadius * std::cos(lat)) * 180.0 / M_PI * kUnitsPerDegree;
    double east = start.x;
    bool driving = false;
    for (int second = 0; !stop_; ++second) {
      driving = driving || go();
      if (driving) east += unitsPer10m;
      // A full line drops the fix, as a receiver nobody reads does.
      line_.Offer(Sentences(east, start.y, second, driving ? 19.4 : 0.0, 90.0));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.emplace_back(east / kUnitsPerDegree, start.y / kUnitsPerDegree);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  serial_test::FakeReceiver line_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<double, double>> sent_;
  std::thread thread_;
};

// Found with the keypad screens and shown on the map, house 5 of Садовая улица in Нивальск
// becomes the end of a route from the demo drive's position: computed on roads, saved as
// lastroute.idx and painted.
TEST(NivaloUserRun, AnAddressFoundWithThePhoneKeypadBecomesTheRoutesEnd) {
  UserRun run;
  const TapScript script = run.RouteToHouse();
  RunResult r = run.Run(script.frame() + 45);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  EXPECT_TRUE(InOrder(
      log, {"Demo mode", "Start-up done", "ManualRoute_AddNode", "Autoroute - Start",
            "Autoroute - find 1", "finish RouteFromNodeX: 1", "Main loop ended with status 0x0"}));

  // The route's last node is the house, reached along roads.
  const std::vector<RouteNode> nodes = RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u);
  const MapPoint house = Town().House(u"Садовая улица", u"5");
  EXPECT_NEAR(nodes.back().position.x, house.x, 2);
  EXPECT_NEAR(nodes.back().position.y, house.y, 2);
  EXPECT_EQ(nodes.back().legState, 1u);
  EXPECT_GT(nodes.back().length, 100.0f);

  // The map shows the route (its end, where the house meets its road, in the route's colour);
  // the frames of the search did not.
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_GE(shots.size(), 3u);
  EXPECT_GT(RoutePixels(shots.back()), 50u) << shots.back();
  EXPECT_EQ(RoutePixels(shots[shots.size() / 3]), 0u) << shots[shots.size() / 3];
  KeepArtefact(shots.back(), "nivalo_route_to_address.png");
}

// The receiver's starting point: Садовая улица, 200 units east of its western end, where
// Школьная улица crosses it.
MapPoint ReceiverStart(const Town& town) {
  return {town.Street(u"Школьная улица").point.x + 200, town.Street(u"Садовая улица").point.y};
}

// A receiver on "COM3:" read through Herald gives the route's start; the route to house 5 of
// Почтовая улица turns north into that street, the car drives on east along Садовая улица, and
// the program reroutes from where the car has got to.
TEST(NivaloUserRun, AReceiverOnAComPortIsFollowedAndLeavingTheRouteReroutes) {
  UserRun run;
  run.UseReceiverOnPort3();
  const Town town;
  const std::string lastRoute = run.Path("lastroute.idx");
  // The car waits at the start until the route is there.
  DrivingReceiver receiver(ReceiverStart(town), [&] { return fs::exists(lastRoute); });
  const TapScript script = run.RouteToHouse({"П", "О", "Ч"});
  // Five seconds of frames after the route is asked for: the car is off it within two.
  RunResult r = run.Run(script.frame() + 150);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(log.find("Demo mode"), std::string::npos);
  EXPECT_TRUE(InOrder(log, {"Open GPS...", "COM3 at 4800 bps", "Start-up done",
                            "from gpsNone to gpsSignal", "ManualRoute_AddNode", "Rerouting",
                            "Finish rerouting", "Main loop ended with status 0x0"}));

  // The saved route starts where the car left the route, past the turn, and still ends at the
  // house.
  const std::vector<RouteNode> nodes = RouteNodes(lastRoute);
  ASSERT_GE(nodes.size(), 2u);
  const int32_t turn = town.Street(u"Почтовая улица").point.x;
  EXPECT_GT(nodes.front().position.x, turn + 100);
  EXPECT_NEAR(nodes.front().position.y, town.Street(u"Садовая улица").point.y, 100);
  const MapPoint house = town.House(u"Почтовая улица", u"5");
  EXPECT_NEAR(nodes.back().position.x, house.x, 2);
  EXPECT_NEAR(nodes.back().position.y, house.y, 2);
  EXPECT_EQ(nodes.back().legState, 1u);
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  KeepArtefact(shots.back(), "nivalo_reroute.png");
}

// The skin's track button switches recording on and then off again; trailkeep writes the
// receiver's fixes in between into a new track file in the folder its settings name
// ("Tracks\", which the program folder does not have yet).
TEST(NivaloUserRun, TheTrackButtonRecordsTheReceiversFixesIntoATrackFile) {
  UserRun run;
  run.UseReceiverOnPort3();
  const Town town;
  const MapPoint start = ReceiverStart(town);
  DrivingReceiver receiver(start, [] { return true; });
  const ScreenPoint track = run.Button("navigationscreen", "callBackStartTracking");
  TapScript script(15);
  script.Tap(track);
  script.Wait(30);
  script.Tap(track);
  script.Wait(20);
  run.SetInput(script.text());
  RunResult r = run.Run(script.frame());
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  EXPECT_TRUE(InOrder(log, {"COM3 at 4800 bps", "Start-up done", "Activate tracker plugins",
                            "Dectivate tracker plugins", "Main loop ended with status 0x0"}));
  // Switched off again, the setting is saved so.
  AppSettings saved;
  ASSERT_EQ(saved.Load(run.folder().device() + u"config.xml"), 1);
  EXPECT_EQ(saved.savetrack, 0);

  std::vector<fs::path> files;
  if (fs::is_directory(run.Path("Tracks")))
    for (const auto& e : fs::directory_iterator(run.Path("Tracks"))) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << "one track file for one recording\n" << log;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  EXPECT_EQ(ScanC(files[0].filename().c_str(), "%4d-%2d-%2d_%2d-%2d-%2d.plt", &year, &month, &day,
                  &hour, &minute, &second),
            6)
      << files[0];

  std::istringstream lines(Slurp(files[0]));
  std::string line;
  const char* const header[] = {"OziExplorer Track Point File Version 2.1\r", "WGS 84\r",
                                "Altitude is in Feet\r", "Reserved 3\r"};
  for (const char* expected : header) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, expected);
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("0,2, 255,", 0), 0u) << line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "0\r");

  // The points are the receiver's, in the order it drove them: along Садовая улица, east.
  const std::vector<std::pair<double, double>> sent = receiver.Sent();
  int points = 0;
  double lastLon = 0;
  while (std::getline(lines, line)) {
    double lat = 0, lon = 0;
    int segment = -1;
    ASSERT_EQ(ScanC(line.c_str(), "%lf,%lf,%d,", &lat, &lon, &segment), 3) << line;
    EXPECT_EQ(segment, points == 0 ? 1 : 0) << line;
    // The fix holds single-precision degrees (a few 1e-6 here); the fixes lie 10 m (1.6e-4)
    // apart.
    EXPECT_NEAR(lat, start.y / kUnitsPerDegree, 2e-5) << line;
    EXPECT_GT(lon, lastLon) << line;
    lastLon = lon;
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const auto& p) {
      return std::abs(p.first - lon) < 2e-5;
    })) << line;
    ++points;
  }
  // About a second's worth of fixes: recorded only while switched on.
  EXPECT_GE(points, 5);
  EXPECT_LT(size_t(points), sent.size() / 2);
}

// A program killed while it records (as a power cut or a crash ends it) leaves a track of whole
// point lines, the last one as whole as the others.
TEST(NivaloUserRun, AProgramKilledWhileRecordingLeavesWholePointLines) {
  UserRun run;
  run.UseReceiverOnPort3();
  const Town town;
  DrivingReceiver receiver(ReceiverStart(town), [] { return true; });
  TapScript script(15);
  script.Tap(run.Button("navigationscreen", "callBackStartTracking"));
  run.SetInput(script.text());
  const pid_t pid = run.Start(script.frame() + 100000);
  ASSERT_GT(pid, 0);
  // Killed once the track holds a few points, while the program goes on recording.
  const std::string header = "\r\n0\r\n";
  std::string text;
  fs::path file;
  for (int wait = 0; wait < 2400; ++wait) {
    if (fs::is_directory(run.Path("Tracks")))
      for (const auto& e : fs::directory_iterator(run.Path("Tracks"))) file = e.path();
    text = file.empty() ? "" : Slurp(file);
    const size_t body = text.find(header);
    if (body != std::string::npos &&
        std::count(text.begin() + long(body + header.size()), text.end(), '\n') >= 5)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  const int status = program_test::WaitForStatus(pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  text = Slurp(file);
  const size_t body = text.find(header);
  ASSERT_NE(body, std::string::npos) << "no track header in " << file << ": " << text.size() << " bytes";
  std::istringstream lines(text.substr(body + header.size()));
  int points = 0;
  for (std::string line; std::getline(lines, line); ++points) {
    SCOPED_TRACE(line);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');  // a whole line, its end written with it
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 10);
  }
  EXPECT_GE(points, 5);
}

}  // namespace
}  // namespace nivalo
