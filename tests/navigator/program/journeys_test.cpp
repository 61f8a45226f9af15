// A driver's journeys through the shipped skin, run by the real nivalo on a copy of the program
// folder at a portrait and a landscape size: every tap lands on the button the skin's menu file
// places for that size, found by the command it binds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "navigator/program/journey.h"
#include "routing/manual_route.h"
#include "platform/png_file.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::Journey;
using program_test::KeepArtefact;
using program_test::Point;
using program_test::RouteNodes;
using program_test::RoutePixels;
using program_test::Script;
using program_test::Size;
using program_test::Skin;
using program_test::Slurp;
using program_test::StatusTextPixels;
using program_test::WaypointNames;

constexpr Size kSizes[] = {{480, 640}, {800, 480}, {240, 320}};

// Every journey runs at each screen size, each size a test of its own.
class NivaloJourney : public ::testing::TestWithParam<Size> {};
INSTANTIATE_TEST_SUITE_P(Sizes, NivaloJourney, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& info) { return info.param.Name(); });

// (c) A waypoint added on the map is renamed with a name typed on the rename form's keypad;
// renaming without typing, or cancelling, keeps the name; a second waypoint is deleted. At exit
// the waypoint file holds the one renamed waypoint.
TEST_P(NivaloJourney, AWaypointIsAddedRenamedWithATypedNameAndAnotherDeleted) {
  const Size size = GetParam();
  Journey run(size);
  const Skin& skin = run.skin();
  const Point first = run.Map(0.5, 0.45), second = run.Map(0.3, 0.3);
  Script script(15);
  // A tap on the map offers the point tools; the waypoint goes where the tap was.
  script.Tap(first);
  script.Tap(skin.Button("pointtools", "callBackWayPoint"));
  script.Hold(first);
  script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
  // Д (3), и (4), м (5), а (2): each letter the first of its key and no key twice in a row, so
  // the name does not hang on how far apart the presses land (stepping through a key's letters
  // within a second is the keypad's unit test).
  for (int key : {3, 4, 5, 2})
    script.Tap(skin.Button("wpt_rename", "callBackPhoneKey_" + std::to_string(key)));
  script.Tap(skin.Button("wpt_rename", "callBackWptRename"));
  // Nothing typed: the name stays.
  script.Hold(first);
  script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
  script.Tap(skin.Button("wpt_rename", "callBackWptRename"));
  // Typed and cancelled: the name stays.
  script.Hold(first);
  script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
  script.Tap(skin.Button("wpt_rename", "callBackPhoneKey_5"));
  script.Tap(skin.Button("wpt_rename", "callBackNavigation"));
  // A second waypoint, deleted.
  script.Tap(second);
  script.Tap(skin.Button("pointtools", "callBackWayPoint"));
  script.Hold(second);
  script.Tap(skin.Button("waypointpanel", "callBackWptDelete"));
  ASSERT_TRUE(run.Play(script));
  const std::string file = Slurp(run.Path("waypoints.wpt"));
  EXPECT_EQ(WaypointNames(file), std::vector<std::string>{"Дима"}) << file << run.Log();
  run.KeepLastPicture("waypoint");
}

// A waypoint file that GPSBabel wrote, with a "*" inside a name, and an editor saved again (a
// byte-order mark in front, no line end after the last line). A waypoint added on the map is
// saved at exit beside the file's own: the line the reader cannot take is kept as it stands.
TEST(NivaloJourneyFiles, AWaypointAddedToAFileOfTheFieldIsSavedAndNothingOfTheFileLost) {
  Journey run(kSizes[0]);
  const std::string star =
      "1,Star*Name,55.770000,37.630000,,0,1,3,0,65535,Star*Name,0,0,0,100,6,0,17\r\n";
  run.folder().WriteFile(
      "waypoints.wpt",
      "\xEF\xBB\xBFOziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n" +
          star + "2,Колодец,55.780000,37.640000,,0,1,3,0,65535,Колодец,0,0,0,-777,6,0,17");
  const Point place = run.Map(0.5, 0.45);
  Script script(15);
  script.Tap(place);
  script.Tap(run.skin().Button("pointtools", "callBackWayPoint"));
  ASSERT_TRUE(run.Play(script));
  const std::string file = Slurp(run.Path("waypoints.wpt"));
  // The file's own header; only the byte-order mark is not written back.
  EXPECT_EQ(file.rfind("OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\n", 0), 0u) << file;
  EXPECT_NE(file.find("\n" + star), std::string::npos) << file << run.Log();
  EXPECT_EQ(WaypointNames(file), (std::vector<std::string>{"Star*Name", "Колодец", "1"}))
      << file << run.Log();
  EXPECT_NE(run.Log().find("waypoints.wpt: skipped lines are kept as they stand and written back"),
            std::string::npos)
      << run.Log();
}

// The white pixels (captions) inside a rectangle of a snapshot.
int CaptionPixels(const std::string& png, const std::vector<int>& r) {
  platform::RgbImage image;
  EXPECT_TRUE(platform::ReadPngRgb(png, image)) << png;
  int n = 0;
  for (int y = r[1]; y <= r[3] && y < image.height; ++y)
    for (int x = r[0]; x <= r[2] && x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      n += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return n;
}

// (a) An address found with the keypad, then one tap on "Маршрут сюда": a route from the own
// position (the demo drive's) to the house, computed on roads, followed with guidance.
TEST_P(NivaloJourney, AFoundAddressIsRoutedToFromTheOwnPositionWithOneTap) {
  const Size size = GetParam();
  Journey run(size, Journey::kDemoDrive);
  const Script script = run.RouteToHouse();
  ASSERT_TRUE(run.Play(script, 60));
  const std::string log = run.Log();
  EXPECT_TRUE(program_test::InOrder(log, {"ManualRoute_AddNode", "finish RouteFromNodeX: 1"})) << log;
  // (The demo drive's start-up has no route yet.)
  EXPECT_EQ(log.find("no route to follow", log.find("ManualRoute_AddNode")), std::string::npos) << log;
  const std::vector<RouteNode> nodes = RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u) << "from the position to the house";
  EXPECT_EQ(nodes.back().legState, 1u);
  EXPECT_GT(nodes.back().length, 100.0f);
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  EXPECT_GT(RoutePixels(shots.back()), 50u) << shots.back();
  run.KeepLastPicture("route_here");
}

// На карте: the found house is shown from above, north up, where the point tools leave the map
// free: the point highlight lies above them.
TEST_P(NivaloJourney, AFoundAddressIsShownClearOfThePointTools) {
  const Size size = GetParam();
  Journey run(size, Journey::kDemoDrive);
  Script script(5);
  run.FindHouse(script);
  script.Wait(10);
  ASSERT_TRUE(run.Play(script, 10));
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  // The highlight's ring (00BAFF) is seen whole, above the point tools. It pulses with the
  // clock, so the last frames together show it at its widest whatever the frame rate.
  int widest = 0;
  for (size_t i = shots.size() > 10 ? shots.size() - 10 : 0; i < shots.size(); ++i) {
    platform::RgbImage image;
    ASSERT_TRUE(platform::ReadPngRgb(shots[i], image));
    int ring = 0, lowest = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        if (p[0] < 16 && std::abs(p[1] - 186) < 8 && p[2] > 240) ++ring, lowest = std::max(lowest, y);
      }
    widest = std::max(widest, ring);
    EXPECT_LT(lowest, run.skin().Top("pointtools")) << shots[i];
  }
  EXPECT_GT(widest, 200) << shots.back();
  run.KeepLastPicture("found");
}

// (b) A route to a found house, then a point tapped on the map and Маршрут сюда again: the
// house becomes a via point and the route goes on to the tapped point, built once, without
// rerouting over and over.
TEST_P(NivaloJourney, APointTappedOnTheMapExtendsTheRouteThroughTheHouse) {
  const Size size = GetParam();
  Journey run(size, Journey::kDemoDrive);
  // Below the guidance panel, which covers the top of a landscape screen.
  ASSERT_TRUE(run.Play(run.RouteToHouseThen(run.Map(0.3, 0.55), "callBackRouteAdd"), 60));
  const std::vector<RouteNode> nodes = RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 3u) << "the position, the house, the tapped point";
  const double apart = std::hypot(double(nodes[2].position.x - nodes[1].position.x),
                                  double(nodes[2].position.y - nodes[1].position.y));
  EXPECT_GT(apart, 20.0) << "the tapped point is not the house";
  const std::string log = run.Log();
  const size_t second = log.rfind("ManualRoute_AddNode");
  size_t reroutes = 0;
  for (size_t at = log.find("Rerouting", second); at != std::string::npos; at = log.find("Rerouting", at + 1)) ++reroutes;
  EXPECT_LE(reroutes, 1u) << log.substr(second);
  run.KeepLastPicture("via");
}

// (b') A route to a found house, then a point tapped on the map and Маршрут отсюда: the point
// goes before the route with a leg to its old start. The car is not at that new start, so the
// route is not guided from where the car is (which would count the new leg as driven): it is
// shown whole, the new leg with it, and waits for the car at its start.
TEST_P(NivaloJourney, ARouteFromATappedPointShowsItsNewFirstLeg) {
  const Size size = GetParam();
  Journey run(size, Journey::kDemoDrive);
  const Point start = run.Map(0.3, 0.55);
  ASSERT_TRUE(run.Play(run.RouteToHouseThen(start, "callBackRouteStart"), 60));
  const std::vector<RouteNode> nodes = RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 3u) << "the tapped point, the position, the house";
  EXPECT_EQ(nodes[1].legState, 1u) << "a leg from the tapped point to the old start";
  const std::string log = run.Log();
  EXPECT_TRUE(program_test::InOrder(log, {"ManualRoute_New", "Route ready: guided once"})) << log;
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  // The new leg begins where the point was tapped.
  EXPECT_GT(RoutePixels(shots.back(), {start.x - 30, start.y - 30, start.x + 30, start.y + 30}),
            20u)
      << shots.back();
  run.KeepLastPicture("route_from_here");
}

// (d) A waypoint put on the map goes to the favourites; Меню, Избранное, its row shows it on
// the map and Маршрут сюда routes there from the own position.
// The favourites file the user starts with holds nothing but its declaration: nothing to keep,
// so the favourite added is saved in it.
TEST_P(NivaloJourney, AFavouriteIsAddedAndRoutedTo) {
  const Size size = GetParam();
  Journey run(size, Journey::kDemoDrive);
  run.folder().WriteFile("favorites.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  const Skin& skin = run.skin();
  const Point place = run.Map(0.3, 0.3);
  Script script(15);
  script.Tap(place);  // the map stops following the drive and offers the point tools
  script.Tap(skin.Button("pointtools", "callBackWayPoint"));
  script.Hold(place);
  script.Tap(skin.Button("waypointpanel", "callBackAddToFavorites"));
  script.Tap(skin.Button("navigation", "callBackMainMenu"));
  script.Tap(skin.Button("main", "callBackShowForm(favorites)"));
  script.Tap(skin.Button("favorites", "callBackFvr(1)"));
  script.Tap(skin.Button("pointtools", "callBackRouteAdd"));
  ASSERT_TRUE(run.Play(script, 60));
  // The favourite is the waypoint, and the route ends there.
  std::istringstream lines(Slurp(run.Path("waypoints.wpt")));
  std::string line;
  for (int n = 0; n < 5; ++n) std::getline(lines, line);
  double lat = 0, lon = 0;
  std::vector<std::string> fields;
  std::stringstream split(line);
  for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
  ASSERT_GE(fields.size(), 4u) << line;
  lat = std::stod(fields[2]);
  lon = std::stod(fields[3]);
  // favorites.xml is UTF-16: its ASCII characters are every other byte.
  std::string favourites;
  for (char c : Slurp(run.Path("favorites.xml")))
    if (c != '\0') favourites += c;
  EXPECT_NE(favourites.find("lat=\"" + fields[2].substr(0, 6)), std::string::npos) << favourites << line;
  EXPECT_EQ(run.Log().find("favorites.xml cannot be read"), std::string::npos) << run.Log();
  const std::vector<RouteNode> nodes = RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_NEAR(nodes.back().position.x, lon * kUnitsPerDegree, 3);
  EXPECT_NEAR(nodes.back().position.y, lat * kUnitsPerDegree, 3);
  EXPECT_EQ(nodes.back().legState, 1u);
  run.KeepLastPicture("favourite");
}

// (f) Ещё, Удалить маршрут: the route goes from the map, from the status line and from the
// program folder.
TEST_P(NivaloJourney, ADeletedRouteLeavesTheMap) {
  const Size size = GetParam();
  Journey run(size, Journey::kDemoDrive);
  const Skin& skin = run.skin();
  Script script = run.RouteToHouse();
  script.Wait(40);
  script.Tap(skin.Button("navigation", "callBackAdditional"));
  script.Tap(skin.Button("additionalmenu", "callBackRouteDeleteCurrent"));
  ASSERT_TRUE(run.Play(script, 30));
  EXPECT_FALSE(fs::exists(run.Path("lastroute.idx")));
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(RoutePixels(shots.back()), 0u) << shots.back();
  // The status line's distance and arrival time are empty: shown, their glyphs give some
  // 190 pixels of the label colour; a street name of the map under them gives a few.
  int text = 0;
  for (const char* value : {"@DIST_ROUTEFINISH@", "@TIME_ROUTEFINISH@"})
    text += StatusTextPixels(shots.back(), skin.RectOfText("statuspanel", value));
  EXPECT_LT(text, 40) << shots.back();
  run.KeepLastPicture("route_deleted");
}

// Ещё, then Наклон − held: the tilted view reaches 2-D in a few seconds, and Наклон + held
// tilts it back; the view's tilt is saved at exit.
TEST_P(NivaloJourney, HoldingTheTiltButtonsReaches2DAndBackInAFewSeconds) {
  const Size size = GetParam();
  for (bool back : {false, true}) {
    Journey run(size);
    const Skin& skin = run.skin();
    Script script(15);
    script.Tap(skin.Button("navigation", "callBackAdditional"));
    script.Hold(skin.Button("additionalmenu", "callBackChangeVA(2)"), 90);
    if (back) script.Hold(skin.Button("additionalmenu", "callBackChangeVA(1)"), 90);
    ASSERT_TRUE(run.Play(script));
    AppSettings saved;
    ASSERT_EQ(saved.Load(run.folder().device() + u"config.xml"), 1);
    if (back) EXPECT_GT(saved.ayz + saved.ayzuser, 40.0f);
    else EXPECT_FLOAT_EQ(saved.ayz + saved.ayzuser, 0.0f) << "2-D";
  }
}

// (e) Меню, Модули: the plug-ins screen lists the two plug-ins the program loads, one a row, and
// a row opens the plug-in's information.
TEST_P(NivaloJourney, ThePluginsScreenListsBothPlugins) {
  const Size size = GetParam();
  std::string list, info;
  std::vector<int> rows[3];
  for (bool openInfo : {false, true}) {
    Journey run(size);
    const Skin& skin = run.skin();
    for (int k = 0; k < 3; ++k) rows[k] = skin.Rect("plugins", "callBackPlgInfo(" + std::to_string(k + 1) + ")");
    Script script(15);
    script.Tap(skin.Button("navigation", "callBackMainMenu"));
    script.Tap(skin.Button("main", "callBackShowForm(plugins)"));
    if (openInfo) script.Tap(skin.Button("plugins", "callBackPlgInfo(1)"));
    ASSERT_TRUE(run.Play(script));
    const std::vector<std::string> shots = run.Snapshots();
    ASSERT_FALSE(shots.empty());
    const std::string kept = std::string("nivalo_journey_") + (openInfo ? "plugin_info_" : "plugins_") + size.Name() + ".png";
    KeepArtefact(shots.back(), kept);
    (openInfo ? info : list) = std::string(NIVALO_ARTEFACT_DIR) + "/" + kept;
    if (const char* keep = std::getenv("NIVALO_TEST_ARTEFACTS")) (openInfo ? info : list) = std::string(keep) + "/" + kept;
  }
  // Rows 1 and 2 carry the names, row 3 nothing; the information form shows other texts.
  EXPECT_GT(CaptionPixels(list, rows[0]), 20) << list;
  EXPECT_GT(CaptionPixels(list, rows[1]), 20) << list;
  EXPECT_EQ(CaptionPixels(list, rows[2]), 0) << list;
  EXPECT_EQ(CaptionPixels(info, rows[2]) > 0 || CaptionPixels(info, rows[0]) != CaptionPixels(list, rows[0]), true)
      << info;
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// What another program writes to the user's files while the program runs stays: a waypoint it
// appends to waypoints.wpt is there beside the one the user adds by taps (the user's merged into
// the file as it is now, and said), and a favourite it adds to favorites.xml is there after a run
// in which the user added none. Without the taps nothing is written at all.
TEST(NivaloUserFiles, WhatAnotherProgramWritesWhileTheProgramRunsStays) {
  const std::string header =
      "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\nReserved 3\n";
  const std::string kremlin =
      "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,"
      "17\n";
  const std::string other =
      "2,FromOtherProgram,55.710000,37.610000,46357.5,0,1,3,0,65535,added elsewhere,0,0,0,-777,6,"
      "0,17\n";
  const auto favourites = [](const std::string& pois) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n" + pois + "</favorites>\n";
  };
  const std::string home = "<poi lat=\"55.75\" lon=\"37.6\"><caption>Home</caption></poi>\n";
  const std::string theirs = "<poi lat=\"55.7\" lon=\"37.5\"><caption>Theirs</caption></poi>\n";
  for (const bool taps : {true, false}) {
    SCOPED_TRACE(taps ? "a waypoint added by taps" : "a plain run");
    Journey run(Size{480, 640});
    const Skin& skin = run.skin();
    run.folder().WriteFile("waypoints.wpt", header + kremlin);
    run.folder().WriteFile("favorites.xml", favourites(home));
    // Well after start-up (five seconds of frames), so the other program's writes may come
    // before or after the taps, but before the exit.
    Script script(150);
    if (taps) {
      script.Tap(run.Map(0.5, 0.45));
      script.Tap(skin.Button("pointtools", "callBackWayPoint"));
    }
    script.Wait(15);
    script.Tap(skin.Button("navigation", "callBackMainMenu"));
    script.Tap(skin.Button("main", "callBackExit"));
    const pid_t pid = run.StartPastStartUp(script);
    std::ofstream(run.Path("waypoints.wpt"), std::ios::binary | std::ios::app) << other;
    run.folder().WriteFile("favorites.xml", favourites(home + theirs));
    EXPECT_EQ(program_test::ProgramRun::Wait(pid), 0) << run.Log();
    const std::string file = Slurp(run.Path("waypoints.wpt"));
    if (taps) {
      EXPECT_EQ(WaypointNames(file), (std::vector<std::string>{"Kremlin", "FromOtherProgram", "1"}))
          << file << run.Log();
      EXPECT_EQ(file.find(header + kremlin + other), 0u) << file;
      EXPECT_NE(run.Log().find("waypoints.wpt was changed by another program while this one ran: "
                               "1 added merged into it"),
                std::string::npos)
          << run.Log();
    } else {
      EXPECT_EQ(file, header + kremlin + other);
    }
    EXPECT_EQ(Slurp(run.Path("favorites.xml")), favourites(home + theirs));
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

const std::string kUserHeader =
    "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
const std::string kUserKremlin =
    "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,"
    "17\r\n";
const std::string kUserFavourites =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n"
    "<poi lat=\"55.75\" lon=\"37.6\"><caption>Home</caption></poi>\n</favorites>\n";

// A place tapped on the map made a waypoint and then a favourite, and Меню, Выход; from `first`.
Script WaypointAndFavouriteThenExit(const Journey& run, int first) {
  const Skin& skin = run.skin();
  const Point place = run.Map(0.5, 0.45);
  Script script(first);
  script.Tap(place);
  script.Tap(skin.Button("pointtools", "callBackWayPoint"));
  script.Hold(place);
  script.Tap(skin.Button("waypointpanel", "callBackAddToFavorites"));
  script.Wait(15);
  script.Tap(skin.Button("navigation", "callBackMainMenu"));
  script.Tap(skin.Button("main", "callBackExit"));
  return script;
}

// The program folder stops taking files after start-up (a write-protected card, a card the
// kernel remounted read-only): the user's waypoint and favourite cannot be saved at exit, and
// each file is named, with the system's reason, in the log and on standard error. Root passes
// every folder's permissions, so as root the program runs as nobody.
TEST(NivaloUserFiles, AFileThatCannotBeSavedAtExitIsNamed) {
  namespace fs = std::filesystem;
  Journey run(Size{480, 640});
  run.folder().WriteFile("waypoints.wpt", kUserHeader + kUserKremlin);
  run.folder().WriteFile("favorites.xml", kUserFavourites);
  const Script script = WaypointAndFavouriteThenExit(run, 150);
  run.CaptureStderr();
  const std::string folder = run.Path("");
  if (::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    run.RunAs(kNobody);
  }
  const pid_t pid = run.StartPastStartUp(script);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const int status = program_test::ProgramRun::Wait(pid);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(status, 0) << run.Log();
  EXPECT_EQ(Slurp(run.Path("waypoints.wpt")), kUserHeader + kUserKremlin);
  EXPECT_EQ(Slurp(run.Path("favorites.xml")), kUserFavourites);
  for (const char* file : {"waypoints.wpt", "favorites.xml"}) {
    const std::string said =
        std::string(file) + " could not be written (Permission denied): this run's changes to "
                            "it are not saved";
    EXPECT_NE(run.Log().find(said), std::string::npos) << run.Log();
    EXPECT_NE(run.Stderr().find(said), std::string::npos) << run.Stderr();
  }
}

// waypoints.wpt and favorites.xml are symbolic links to the files on a card: the user's waypoint
// and favourite are saved in the card's files, and the links stay links. The waypoint's line
// ends in CRLF, as the file's own lines do.
TEST(NivaloUserFiles, ListsThatAreSymbolicLinksAreSavedWhereTheyPoint) {
  namespace fs = std::filesystem;
  Journey run(Size{480, 640});
  run.folder().MakeDir("card");
  run.folder().WriteFile("card/waypoints.wpt", kUserHeader + kUserKremlin);
  run.folder().WriteFile("card/favorites.xml", kUserFavourites);
  fs::create_symlink("card/waypoints.wpt", run.Path("waypoints.wpt"));
  fs::create_symlink(run.Path("card/favorites.xml"), run.Path("favorites.xml"));
  ASSERT_TRUE(run.Play(WaypointAndFavouriteThenExit(run, 15), 300));
  EXPECT_TRUE(fs::is_symlink(run.Path("waypoints.wpt")));
  EXPECT_TRUE(fs::is_symlink(run.Path("favorites.xml")));
  const std::string waypoints = Slurp(run.Path("card/waypoints.wpt"));
  EXPECT_EQ(WaypointNames(waypoints).size(), 2u) << waypoints << run.Log();
  EXPECT_EQ(waypoints.find(kUserHeader + kUserKremlin), 0u) << waypoints;
  // The user's line ends as the file's own lines do.
  for (size_t at = waypoints.find('\n'); at != std::string::npos; at = waypoints.find('\n', at + 1))
    EXPECT_EQ(waypoints[at - 1], '\r') << waypoints;
  std::string favourites;  // UTF-16: its ASCII characters are every other byte
  for (char c : Slurp(run.Path("card/favorites.xml")))
    if (c != '\0') favourites += c;
  EXPECT_NE(favourites.find("<caption>Home</caption>"), std::string::npos) << favourites;
  size_t pois = 0;
  for (size_t at = favourites.find("<poi "); at != std::string::npos;
       at = favourites.find("<poi ", at + 1))
    ++pois;
  EXPECT_EQ(pois, 2u) << favourites;
  for (const auto& e : fs::directory_iterator(run.Path("card")))
    EXPECT_TRUE(e.path().filename() == "waypoints.wpt" || e.path().filename() == "favorites.xml")
        << e.path();
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// Another program appends a waypoint to waypoints.wpt every few milliseconds while the user adds
// one (and a favourite) and leaves, taking the file's lock for each append as a cooperating
// program does (and appending to the file the name holds once it has the lock), or taking the
// lock on the file it opened and appending to that whatever the name holds by then, as a
// common appender does: none of its appends is lost to the exit's merge (those made to the file
// the merge replaced are passed on to the new one), and the user's waypoint is there too.
TEST(NivaloUserFiles, AProgramAppendingUnderTheLockLosesNothingToTheExitsMerge) {
  for (const bool looksAgain : {true, false}) {
    SCOPED_TRACE(looksAgain ? "an appender that looks again" : "an appender that does not");
    Journey run(Size{480, 640});
    run.folder().WriteFile("waypoints.wpt", kUserHeader + kUserKremlin);
    const pid_t pid = run.StartPastStartUp(WaypointAndFavouriteThenExit(run, 150));
    const std::string path = run.Path("waypoints.wpt");
    std::atomic<bool> stop{false};
    int appends = 0;
    std::thread other([&] {
      while (!stop) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) break;
        struct stat locked, named;
        if (::flock(fd, LOCK_EX) != 0 ||
            (looksAgain && (::fstat(fd, &locked) != 0 || ::stat(path.c_str(), &named) != 0 ||
                            locked.st_ino != named.st_ino))) {
          ::close(fd);  // a new file took the name meanwhile: that one is appended to
          continue;
        }
        const std::string line = "OTHER" + std::to_string(++appends);
        const std::string text = std::to_string(appends + 1) + "," + line +
                                 ",55.71,37.61,46357.5,0,1,3,0,65535,elsewhere,0,0,0,-777,6,0,17\r\n";
        EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const int status = program_test::ProgramRun::Wait(pid);
    // Until the appends in flight at the exit are done.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    other.join();
    EXPECT_EQ(status, 0) << run.Log();
    const std::vector<std::string> names = WaypointNames(Slurp(path));
    std::vector<std::string> missing;
    for (int k = 1; k <= appends; ++k)
      if (std::find(names.begin(), names.end(), "OTHER" + std::to_string(k)) == names.end())
        missing.push_back("OTHER" + std::to_string(k));
    EXPECT_GT(appends, 100);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << appends << " lost, the first "
                                 << missing.front() << "\n" << run.Log();
    EXPECT_EQ(names.size(), size_t(appends) + 2) << "the user's waypoint is not there";
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

std::string OtherWaypoint(int k) {
  return std::to_string(k + 1) + ",OTHER" + std::to_string(k) + ",55.7" + std::to_string(k) +
         "0000,37.610000,46357.5,0,1,3,0,65535,elsewhere,0,0,0,-777,6,0,17\r\n";
}

// Another program writes waypoints.wpt as the README asks (lock, look again, read, write a new
// file, rename it over the name, unlock) while the exit waits for the lock: it puts a new file
// in the list's place and locks that before it lets the old one go, and, still holding the
// lock, works on and puts another in its place. The exit, having waited, looks again and waits
// for the lock on the file the name holds: none of the other program's waypoints is lost, nor
// the user's.
TEST(NivaloUserFiles, AWriterThatFollowsTheLockProtocolLosesNothingToTheExit) {
  Journey run(Size{480, 640});
  run.folder().WriteFile("waypoints.wpt", kUserHeader + kUserKremlin);
  const std::string path = run.Path("waypoints.wpt");
  const int first = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(first >= 0 && ::flock(first, LOCK_EX) == 0);
  const pid_t pid = run.StartPastStartUp(WaypointAndFavouriteThenExit(run, 150));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (run.Log().find("Main loop ended") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(run.Log().find("Main loop ended"), std::string::npos) << run.Log();
  // The settings and the favourites are saved first, in a few milliseconds; then the exit
  // waits for this lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string second = kUserHeader + kUserKremlin + OtherWaypoint(1);
  run.folder().WriteFile("other.tmp", second);
  const int next = ::open(run.Path("other.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(next >= 0 && ::flock(next, LOCK_EX) == 0);
  ASSERT_EQ(::rename(run.Path("other.tmp").c_str(), path.c_str()), 0);
  ::close(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // its work under the lock
  run.folder().WriteFile("other.tmp", second + OtherWaypoint(2));
  ASSERT_EQ(::rename(run.Path("other.tmp").c_str(), path.c_str()), 0);
  ::close(next);
  EXPECT_EQ(program_test::ProgramRun::Wait(pid), 0) << run.Log();
  const std::vector<std::string> names = WaypointNames(Slurp(path));
  ASSERT_EQ(names.size(), 4u) << Slurp(path) << run.Log();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Kremlin", "OTHER1", "OTHER2"}))
      << Slurp(path);
}

// Another program holds the lock of every list through the whole run: the exit waits for them
// once, all together, not once for each changed list, and then writes each changed list
// without its lock, naming it in the log and on standard error.
TEST(NivaloUserFiles, ListsLockedElsewhereAreWaitedForOnceAndNamedWhenWrittenWithoutTheLock) {
  Journey run(Size{480, 640});
  run.folder().WriteFile("waypoints.wpt", kUserHeader + kUserKremlin);
  run.folder().WriteFile("favorites.xml", kUserFavourites);
  run.folder().WriteFile("peers.xml", "<?xml version=\"1.0\"?>\n<peers></peers>\n");
  std::vector<int> held;
  for (const char* list : {"waypoints.wpt", "favorites.xml", "peers.xml", "config.xml"}) {
    held.push_back(::open(run.Path(list).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.back() >= 0 && ::flock(held.back(), LOCK_EX) == 0) << list;
  }
  run.CaptureStderr();
  const pid_t pid = run.StartPastStartUp(WaypointAndFavouriteThenExit(run, 150));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (run.Log().find("Main loop ended") == std::string::npos && ::kill(pid, 0) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(run.Log().find("Main loop ended"), std::string::npos) << "no end of the main loop\n"
                                                                  << run.Log();
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(program_test::ProgramRun::Wait(pid), 0) << run.Log();
  const auto exit = std::chrono::steady_clock::now() - ended;
  for (int fd : held) ::close(fd);
  // One wait of 3 s in all; the two changed lists waited for one after another take 6.
  EXPECT_LT(exit, std::chrono::milliseconds(6000)) << run.Log();
  for (const std::string list : {"waypoints.wpt", "favorites.xml"}) {
    const std::string said = list + " stayed locked by another program: this run's changes to "
                                    "it are written without the lock\n";
    const std::string log = run.Log();
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said)) << "named more than once\n" << log;
    EXPECT_NE(run.Stderr().find(said), std::string::npos) << run.Stderr();
  }
  EXPECT_EQ(run.Log().find("peers.xml stayed locked"), std::string::npos) << "not changed";
  EXPECT_EQ(WaypointNames(Slurp(run.Path("waypoints.wpt"))).size(), 2u);
}

}  // namespace
}  // namespace nivalo
