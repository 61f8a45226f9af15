// Drives of the real nivalo with a receiver on a pseudo-terminal read through Herald and the
// prompts recorded by the WAV sink: a route restored at start-up is guided from the first fix,
// also when the receiver starts cold; leaving the route asks for a new one with one rerouting
// prompt; a route through a via point is built once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/geo_format.h"
#include "navigator/program/program_run.h"
#include "navigator/program/screen_text.h"
#include "navigator/program/user_run.h"
#include "platform/png_file.h"
#include "routing/serial/serial_test_support.h"
#include "support/nmea_sentence.h"
#include "support/prompts_heard.h"
#include "support/saved_route.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::FormatC;
using program_test::InOrder;
using program_test::kUnitsPerDegree;
using program_test::RunResult;
using program_test::Sentences;
using program_test::Slurp;
using program_test::TapScript;
using program_test::Town;
using program_test::UserRun;
using testing_support::HeardPhrase;
using testing_support::PromptEar;
using testing_support::Said;
using testing_support::Times;

// RMC and GGA of a receiver that has no position yet, `second` seconds after 08:00 UTC.
std::string NoFixSentences(int second) {
  const std::string time =
      FormatC("%02d%02d%02d", 8 + second / 3600, second / 60 % 60, second % 60);
  return testing_support::NmeaSentence("GPRMC," + time + ",V,,,,,,,171226,,") +
         testing_support::NmeaSentence("GPGGA," + time + ",,,,,0,00,,,M,,M,,");
}

// A receiver's fix: where, how fast (knots) and which way (degrees from north).
struct Fix {
  double x, y, knots, course;
};

// Map units a metre north and east at the latitude of `at`.
double UnitsPerMetreY() { return kUnitsPerDegree * 180.0 / (M_PI * kEarthRadius); }
double UnitsPerMetreX(MapPoint at) {
  return UnitsPerMetreY() / std::cos(at.y / kUnitsPerDegree * M_PI / 180.0);
}

// The fixes of a car driving `way` at 36 km/h, one a receiver second (10 m on; `metres` on, a
// receiver at 10 fixes a second gives 1), its corners rounded; the last is its end.
std::vector<Fix> Along(const std::vector<MapPoint>& way, double metres = 10) {
  const double unitsPerMetreY = UnitsPerMetreY(), unitsPerMetreX = UnitsPerMetreX(way.front());
  std::vector<Fix> fixes;
  size_t leg = 0;
  double x = way.front().x, y = way.front().y;
  double course = 90;
  while (leg + 1 < way.size()) {
    double left = metres;
    while (left > 0 && leg + 1 < way.size()) {
      const double dx = (way[leg + 1].x - x) / unitsPerMetreX;
      const double dy = (way[leg + 1].y - y) / unitsPerMetreY;
      const double d = std::hypot(dx, dy);
      if (d > 0) course = std::fmod(std::atan2(dx, dy) * 180.0 / M_PI + 360.0, 360.0);
      if (d <= left) {
        x = way[leg + 1].x;
        y = way[leg + 1].y;
        left -= d;
        ++leg;
      } else {
        x += dx / d * left * unitsPerMetreX;
        y += dy / d * left * unitsPerMetreY;
        left = 0;
      }
    }
    fixes.push_back({x, y, 19.4, course});  // knots: 36 km/h
  }
  if (fixes.empty()) fixes.push_back({x, y, 0, course});
  return fixes;
}

// The fixes of a receiver's record, one "latitude longitude" a line, a second apart.
std::vector<Fix> Recorded(const std::string& path) {
  std::vector<MapPoint> points;
  std::istringstream lines(Slurp(path));
  std::string line;
  while (std::getline(lines, line)) {
    double lat = 0, lon = 0;
    if (program_test::ScanC(line.c_str(), "%lf %lf", &lat, &lon) == 2)
      points.push_back({int32_t(std::lround(lon * kUnitsPerDegree)),
                        int32_t(std::lround(lat * kUnitsPerDegree))});
  }
  std::vector<Fix> fixes;
  if (points.empty()) return fixes;
  const double unitsPerMetreY = UnitsPerMetreY(), unitsPerMetreX = UnitsPerMetreX(points[0]);
  for (size_t i = 0; i < points.size(); ++i) {
    const MapPoint from = points[i > 0 ? i - 1 : 0];
    const MapPoint to = points[std::max<size_t>(i, 1) % points.size()];
    const double dx = (to.x - from.x) / unitsPerMetreX, dy = (to.y - from.y) / unitsPerMetreY;
    const double course = std::fmod(std::atan2(dx, dy) * 180.0 / M_PI + 360.0, 360.0);
    fixes.push_back({double(points[i].x), double(points[i].y), std::hypot(dx, dy) * 3600.0 / 1852.0,
                     course});
  }
  return fixes;
}

// A receiver on "COM3:" that sends a sentence pair every 50 ms, each a receiver second later,
// without a position until `ready` holds (or 20 s passed); then its fixes, one every `pace`
// (50 ms by default), each a receiver second later (or `fixTime` later: a 10 Hz receiver's
// fixes are a tenth of a second apart, its times with two decimals), and after the last it
// stands there.
class RouteReceiver {
 public:
  // No position until `ready`; then the car drives its first `standAfter` fixes (none by
  // default), stands where the last of them left it (or at its first fix) until `go` (none: at
  // once) and drives on.
  RouteReceiver(std::vector<Fix> fixes, std::function<bool()> ready,
                std::chrono::milliseconds pace = std::chrono::milliseconds(50),
                std::function<bool()> go = {}, size_t standAfter = 0,
                std::chrono::milliseconds fixTime = std::chrono::seconds(1))
      : pace_(pace), fixTime_(fixTime), line_(3),
        thread_([this, fixes = std::move(fixes), ready, go, standAfter] {
          Drive(fixes, ready, go, standAfter);
        }) {}
  // A car driving `way` at 36 km/h from its start.
  RouteReceiver(const std::vector<MapPoint>& way, std::function<bool()> ready,
                std::chrono::milliseconds pace = std::chrono::milliseconds(50),
                std::function<bool()> go = {})
      : RouteReceiver(Along(way), std::move(ready), pace, std::move(go)) {}
  ~RouteReceiver() {
    stop_ = true;
    thread_.join();
  }
  // The receiver has reached the end of its way and stands there.
  bool Arrived() const { return arrived_; }
  // The fixes sent so far (the standing ones after the last not counted).
  int Sent() const { return sent_; }
  std::chrono::milliseconds pace() const { return pace_; }

 private:
  void Drive(const std::vector<Fix>& fixes, const std::function<bool()>& ready,
             const std::function<bool()>& go, size_t standAfter) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int second = 0;
    // Quickly, whatever the pace of the fixes: the program looks for the receiver meanwhile.
    while (!stop_ && !ready() && std::chrono::steady_clock::now() < giveUp)
      Send(NoFixSentences(second++), std::chrono::milliseconds(50));
    int64_t ms = int64_t(second) * 1000;
    auto fixAt = [&](const Fix& f, double knots) {
      const int64_t s = ms / 1000;
      const std::string time =
          fixTime_.count() % 1000 == 0
              ? FormatC("%02d%02d%02d", int(8 + s / 3600), int(s / 60 % 60), int(s % 60))
              : FormatC("%02d%02d%02d.%02d", int(8 + s / 3600), int(s / 60 % 60), int(s % 60),
                        int(ms % 1000 / 10));
      ms += fixTime_.count();
      return program_test::SentencesAt(f.x, f.y, time, knots, f.course);
    };
    for (size_t i = 0; !stop_; ++i) {
      if (i == standAfter && go) {
        const Fix& at = fixes[std::min(i > 0 ? i - 1 : 0, fixes.size() - 1)];
        if (i > 0) giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stop_ && !go() && std::chrono::steady_clock::now() < giveUp)
          Send(fixAt(at, 0), pace_);
      }
      const Fix& f = fixes[std::min(i, fixes.size() - 1)];
      Send(fixAt(f, i < fixes.size() ? f.knots : 0), pace_);
      if (i < fixes.size()) sent_ = int(i + 1);
      if (i + 1 >= fixes.size()) arrived_ = true;
    }
  }
  void Send(const std::string& sentences, std::chrono::milliseconds pause) {
    // A full line drops the sentences, as a receiver nobody reads does.
    line_.Offer(sentences);
    std::this_thread::sleep_for(pause);
  }

  const std::chrono::milliseconds pace_, fixTime_;
  serial_test::FakeReceiver line_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> arrived_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

int Count(const std::string& log, const std::string& line) {
  int n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

// The default program folder with the receiver on port 3 and the prompts recorded.
class DriveRun : public UserRun {
 public:
  DriveRun() : ear_(PromptEar::OfFolder(Path(""))) {
    UseReceiverOnPort3();
    EXPECT_GT(ear_.size(), 40u) << "the program folder has no prompts";
    RecordSound(Path("prompts.wav"));
  }
  // The route of an earlier run, from `from` to `to`, as start-up finds it.
  void SaveLastRoute(MapPoint from, MapPoint to) const {
    ASSERT_TRUE(testing_support::SaveRoute(folder().device() + u"lastroute.idx", {from, to}));
  }
  // The prompts played so far, in order.
  std::vector<std::string> Heard() const { return ear_.Heard(Path("prompts.wav")); }
  bool LogSays(const std::string& line) const { return Log().find(line) != std::string::npos; }
  // Runs until `done` holds (or `limit` passed), then ends the program as a desktop does, so
  // that the run lasts as long as the drive whatever the frame rate.
  RunResult RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(90)) const {
    const pid_t pid = Start(1 << 30);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(done()) << "the run did not get there in time";
    kill(pid, SIGTERM);
    RunResult r;
    r.status = Wait(pid);
    r.out = Slurp(Path("stdout.txt"));
    return r;
  }
  // Runs until the receiver has sent its last position and for longer than the reroute
  // interval after it, so that a reroute the drive's end would cause has come; `watch` looks
  // on meanwhile, about every 50 ms.
  RunResult RunPastTheDrive(const RouteReceiver& receiver,
                            std::chrono::milliseconds limit = std::chrono::seconds(90),
                            const std::function<void()>& watch = {}) const {
    std::chrono::steady_clock::time_point arrived{};
    return RunUntil(
        [&] {
          if (watch) watch();
          if (!receiver.Arrived()) return false;
          const auto now = std::chrono::steady_clock::now();
          if (arrived == std::chrono::steady_clock::time_point{}) arrived = now;
          return now - arrived > std::chrono::seconds(6);
        },
        limit);
  }

  // A trip planned from elsewhere: Маршрут отсюда at Молодёжная улица 6, then Маршрут сюда at
  // Полевая улица 1.
  void TapATripFromElsewhere(TapScript& script) const {
    FindHouse(script, {"М", "О", "Л", "О"}, {"6"});
    script.Wait(4);
    script.Tap(Button("pointtools", "callBackRouteStart"));
    script.Wait(30);
    FindHouse(script, {"П", "О", "Л", "Е"}, {"1"});
    script.Wait(4);
    script.Tap(Button("pointtools", "callBackRouteAdd"));
  }

 private:
  PromptEar ear_;
};

// The route used below: from where Школьная улица crosses Садовая улица, east along Садовая
// улица, north into Почтовая улица up to Центральная улица.
struct TownRoute {
  explicit TownRoute(const Town& town)
      : start{town.Street(u"Школьная улица").point.x + 200, town.Street(u"Садовая улица").point.y},
        corner{town.Street(u"Почтовая улица").point.x, start.y},
        end{corner.x, town.Street(u"Центральная улица").point.y} {}
  MapPoint start, corner, end;
};

// The route of the last run is restored at start-up, before the receiver has a position; once
// it has one, the route is guided: its prompts are spoken and, at its end, it is finished and
// forgotten, and the status line that comes back shows no distance or arrival time of it while
// the car drives on. A cold start (a receiver that first reports no position) changes nothing.
TEST(NivaloGuidanceDrive, ARestoredRouteIsGuidedFromTheFirstFix) {
  struct Case {
    const char* name;
    bool cold;  // no position until the restored route is ready
  };
  for (const Case c : {Case{"receiver with a position", false}, Case{"cold start", true}}) {
    SCOPED_TRACE(c.name);
    DriveRun run;
    const TownRoute route{Town()};
    run.SaveLastRoute(route.start, route.end);
    const MapPoint beyond{route.end.x, route.end.y + 100};
    // The car stands at the start until the route is ready: driving on meanwhile, a slow
    // start-up would let it pass the turn before guidance begins, and the turn is not spoken.
    RouteReceiver receiver({route.start, route.corner, route.end, beyond},
                           [&] { return !c.cold || run.LogSays("Route ready"); },
                           std::chrono::milliseconds(50),
                           [&] { return run.LogSays("Route ready"); });
    // Until the car is past the route's end, the finished route is forgotten and the arrival
    // has been spoken.
    RunResult r = run.RunUntil([&] {
      return receiver.Arrived() && !fs::exists(run.Path("lastroute.idx")) &&
             Times(run.Heard(), "Finish") > 0;
    });
    ASSERT_EQ(r.status, 0) << r.out << run.Log();
    const std::string log = run.Log();
    const std::vector<std::string> heard = run.Heard();
    EXPECT_TRUE(InOrder(log, {"Load route from file", "Main loop ended with status 0x0"}));
    EXPECT_TRUE(run.LogSays("from gpsNone to gpsSignal")) << log;
    // Guided to its end: the turn was spoken, the arrival once and last, and the finished route
    // was deleted.
    EXPECT_GE(Times(heard, "TurnLeft"), 1) << Said(heard) << "\n" << log;
    EXPECT_EQ(Times(heard, "Finish"), 1) << Said(heard) << "\n" << log;
    ASSERT_FALSE(heard.empty()) << log;
    EXPECT_EQ(heard.back(), "Finish") << Said(heard);
    EXPECT_FALSE(fs::exists(run.Path("lastroute.idx"))) << log;
    // At most the receiver's first fixes, before the position settles, may look off the route.
    EXPECT_LE(Times(heard, "ReRouting"), 1) << Said(heard) << "\n" << log;
    // The frame that finished the route is presented before the program takes the exit
    // request: the last picture is that frame's or a later one. Its status line is on its plate
    // (F4F4EE as the display shows it), with no text where the figures were.
    const std::vector<std::string> shots = run.Snapshots();
    ASSERT_FALSE(shots.empty());
    const std::vector<int> line = run.Label("statuspanel", "@DIST_ROUTEFINISH@");
    const int plate = (line[2] - line[0] + 1) * (line[3] - line[1] + 1) / 2;
    EXPECT_GT(program_test::PixelsNear(shots.back(), line, {247, 247, 239}, 2), plate)
        << "no status line in " << shots.back();
    for (const char* figure : {"@DIST_ROUTEFINISH@", "@TIME_ROUTEFINISH@"})
      EXPECT_LT(program_test::StatusTextPixels(shots.back(), run.Label("statuspanel", figure)), 40)
          << figure << " in " << shots.back();
    program_test::KeepArtefact(shots.back(),
                               std::string("arrived_") + (c.cold ? "cold" : "warm") + ".png");
  }
}

// The resident memory of a running process in MB, -1 when it cannot be read.
long ResidentMegabytes(pid_t pid) {
  std::istringstream status(Slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    long kb = 0;
    if (program_test::ScanC(line.c_str(), "VmRSS: %ld", &kb) == 1) return kb / 1024;
  }
  return -1;
}

// A receiver of 10 fixes a second (fix times a tenth of a second apart, with two decimals, as
// 5-20 Hz receivers give them) is followed as one of a fix a second: in real time at 36 km/h, a
// restored route 200 m east along Садовая улица and north into Почтовая улица is guided to its
// end, the turn spoken and the arrival once and last, the finished route forgotten, with no
// time off the route. The program's memory stays that of a drive, and it ends soon after
// SIGTERM.
TEST(NivaloGuidanceDrive, ATenHertzReceiverIsFollowedAsAOneHertzOne) {
  struct Case {
    const char* name;
    double metres;  // a fix on
    std::chrono::milliseconds time;  // receiver time between fixes
  };
  for (const Case c : {Case{"1 Hz", 10, std::chrono::milliseconds(1000)},
                       Case{"10 Hz", 1, std::chrono::milliseconds(100)}}) {
    SCOPED_TRACE(c.name);
    DriveRun run;
    const Town town;
    const MapPoint corner{town.Street(u"Почтовая улица").point.x,
                          town.Street(u"Садовая улица").point.y};
    const double unitsPerMetreY = UnitsPerMetreY(), unitsPerMetreX = UnitsPerMetreX(corner);
    const MapPoint start{corner.x - int32_t(std::lround(200 * unitsPerMetreX)), corner.y};
    const MapPoint end{corner.x, corner.y + int32_t(std::lround(150 * unitsPerMetreY))};
    const MapPoint beyond{corner.x, corner.y + int32_t(std::lround(200 * unitsPerMetreY))};
    ASSERT_GT(start.x, town.Street(u"Школьная улица").point.x);
    ASSERT_LT(beyond.y, town.Street(u"Центральная улица").point.y);
    run.SaveLastRoute(start, end);
    // The car stands at the start until the route is ready, then drives in real time.
    RouteReceiver receiver(Along({start, corner, end, beyond}, c.metres),
                           [&] { return run.LogSays("Route ready"); }, c.time,
                           [&] { return run.LogSays("Route ready"); }, 0, c.time);
    const pid_t pid = run.Start(1 << 30);
    ASSERT_GT(pid, 0);
    long peak = 0;
    bool over = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (std::chrono::steady_clock::now() < limit) {
      if (receiver.Arrived() && !fs::exists(run.Path("lastroute.idx")) &&
          Times(run.Heard(), "Finish") > 0)
        break;
      peak = std::max(peak, ResidentMegabytes(pid));
      // A drive takes some tens of MB (some hundreds in a sanitizer build).
      if (peak > 1024) {
        over = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (over) {
      kill(pid, SIGKILL);
      run.Wait(pid);
      FAIL() << "the program's memory reached " << peak << " MB\n" << run.Log();
    }
    EXPECT_TRUE(receiver.Arrived()) << "the receiver did not get to the end of its way";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(program_test::WaitForProcess(pid, std::chrono::seconds(30)), 0)
        << "the program did not end within 30 s of SIGTERM\n" << run.Log();
    const std::string log = run.Log();
    const std::vector<std::string> heard = run.Heard();
    EXPECT_TRUE(InOrder(log, {"Load route from file", "Route ready",
                              "Signal 15: the program ends as its exit command ends it",
                              "Main loop ended with status 0x0"}))
        << log;
    EXPECT_GE(Times(heard, "TurnLeft"), 1) << Said(heard) << "\n" << log;
    EXPECT_EQ(Times(heard, "Finish"), 1) << Said(heard) << "\n" << log;
    ASSERT_FALSE(heard.empty()) << log;
    EXPECT_EQ(heard.back(), "Finish") << Said(heard);
    EXPECT_FALSE(fs::exists(run.Path("lastroute.idx"))) << log;
    EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
    EXPECT_EQ(Count(log, "Rerouting\n"), 0) << log;
  }
}

// A wrong turn: the car turns south instead of north and stops 420 m down the street. It is off
// the route until a route is built from where it is (on a street of the route's corner no new
// route is built, and the reroute is tried again every five seconds); the rerouting prompt is
// queued once for that time off the route, at any frame rate.
TEST(NivaloGuidanceDrive, OneTimeOffTheRouteQueuesOneReroutingPrompt) {
  DriveRun run;
  const TownRoute route{Town()};
  run.SaveLastRoute(route.start, route.end);
  const MapPoint wrong{route.corner.x, route.corner.y - 700};
  // Guided from the car's first position: the receiver has none until the route is ready.
  RouteReceiver receiver({route.start, route.corner, wrong},
                         [&] { return run.LogSays("Route ready"); });
  // Until the car has stood at its end for longer than the reroute interval. Where the car is
  // when the first reroute runs depends on the frame rate: from far enough down the street a
  // route is built from there, and the car, standing on it, is not off the route again.
  std::chrono::steady_clock::time_point arrived{};
  RunResult r = run.RunUntil([&] {
    if (!receiver.Arrived() || !run.LogSays("Rerouting\n")) return false;
    const auto now = std::chrono::steady_clock::now();
    if (arrived == std::chrono::steady_clock::time_point{}) arrived = now;
    return now - arrived > std::chrono::seconds(7);
  });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  const std::vector<std::string> heard = run.Heard();
  EXPECT_TRUE(InOrder(log, {"Load route from file", "Rerouting", "Main loop ended with status 0x0"}));
  EXPECT_EQ(Times(heard, "ReRouting"), 1) << Said(heard) << "\n" << log;
}

// Off the road network and back: along Садовая улица, 250 m to the left inside the block,
// alongside across Почтовая улица, back inside the next block and on along the route. The way
// keeps 100 m from the streets it does not cross, so the car is never stuck to one that runs its
// way. The route is planned again while the car is away; the rerouting prompt is queued once.
// The receiver sends a fix about every frame (as at a slow frame rate), one every many frames
// (a fast one), and one a second in real time, as a real receiver does. A frame that takes a fix
// checks no route, so the receiver leaves frames between its fixes at any frame rate the program
// keeps up.
TEST(NivaloGuidanceDrive, AnExcursionOffTheRoadsQueuesOneReroutingPrompt) {
  for (const int pace : {150, 300, 1000}) {
    SCOPED_TRACE("a fix every " + std::to_string(pace) + " ms");
    DriveRun run;
    const Town town;
    const MapPoint start{town.Street(u"Школьная улица").point.x + 200,
                         town.Street(u"Садовая улица").point.y};
    const MapPoint end{town.Street(u"Полевая улица").point.x, start.y};
    run.SaveLastRoute(start, end);
    // Metres east and north of the start.
    const double unitsPerMetreY = UnitsPerMetreY(), unitsPerMetreX = UnitsPerMetreX(start);
    auto at = [&](double east, double north) {
      return MapPoint{start.x + int32_t(std::lround(east * unitsPerMetreX)),
                      start.y + int32_t(std::lround(north * unitsPerMetreY))};
    };
    const MapPoint leave = at(40, 0), away = at(90, 250), alongside = at(300, 250),
                   back = at(350, 0);
    // Почтовая улица lies between the two blocks.
    const int32_t street = town.Street(u"Почтовая улица").point.x;
    ASSERT_TRUE(away.x + 90 * unitsPerMetreX < street && street < alongside.x - 90 * unitsPerMetreX);
    ASSERT_GT(end.x, at(650, 0).x);
    RouteReceiver receiver({start, leave, away, alongside, back, at(450, 0)},
                           [&] { return run.LogSays("Route ready"); },
                           std::chrono::milliseconds(pace));
    // Until the car has stood back on the route for longer than the reroute interval: some 90
    // fixes.
    RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(90) + 100 * receiver.pace());
    ASSERT_EQ(r.status, 0) << r.out << run.Log();
    const std::string log = run.Log();
    const std::vector<std::string> heard = run.Heard();
    EXPECT_TRUE(InOrder(log, {"Load route from file", "Rerouting", "Main loop ended with status 0x0"}));
    EXPECT_EQ(Times(heard, "ReRouting"), 1) << Said(heard) << "\n" << log;
  }
}

// The demo route as the build ships it, guided from a car on Садовая улица, which leaves the
// route to the left: 300 m out into the block, a block's width alongside (across Молодёжная
// улица), back to Садовая улица inside the next block and on along the route. Off the route the
// car keeps 100 m from the streets it does not cross, so it is never stuck to one. The route is
// planned again while the car is away, more than once; the driver hears that it is rerouted
// once, and that a new route is there once, for that one time off the route.
TEST(NivaloGuidanceDrive, OneTimeOffTheDemoRouteGivesOneReroutingAndOneNewRoutePrompt) {
  const std::vector<MapPoint> drive = ndm::BuildDemoTown().drive;
  ASSERT_GT(drive.size(), 130u);
  // On Садовая улица, driving east.
  const MapPoint on = drive[100], leave = drive[120];
  ASSERT_EQ(on.y, leave.y);
  ASSERT_GT(leave.x, on.x);
  const double unitsPerMetreY = UnitsPerMetreY(), unitsPerMetreX = UnitsPerMetreX(on);
  auto at = [&](double east, double north) {
    return MapPoint{leave.x + int32_t(std::lround(east * unitsPerMetreX)),
                    leave.y + int32_t(std::lround(north * unitsPerMetreY))};
  };
  for (const int pace : {150, 300}) {
    SCOPED_TRACE("a fix every " + std::to_string(pace) + " ms");
    DriveRun run;
    std::filesystem::copy_file(NIVALO_DEMO_ROUTE, run.Path("lastroute.idx"));
    RouteReceiver receiver({on, leave, at(0, 300), at(270, 300), at(270, 0), at(520, 0)},
                           [&] { return run.LogSays("Route ready"); },
                           std::chrono::milliseconds(pace));
    // Until the car has driven on along the route for longer than the reroute interval.
    RunResult r = run.RunPastTheDrive(receiver);
    ASSERT_EQ(r.status, 0) << r.out << run.Log();
    const std::string log = run.Log();
    const std::vector<std::string> heard = run.Heard();
    EXPECT_GE(Count(log, "Rerouting\n"), 2) << log;
    EXPECT_EQ(Times(heard, "ReRouting"), 1) << Said(heard) << "\n" << log;
    EXPECT_EQ(Times(heard, "RouteIn"), 1) << Said(heard) << "\n" << log;
  }
}

// Metres between two map points.
double MetresApart(MapPoint a, MapPoint b) {
  return std::hypot((b.x - a.x) / UnitsPerMetreX(a), (b.y - a.y) / UnitsPerMetreY());
}

// A shown distance in metres ("900 м", "5.6 км"), -1 for none.
double ShownMetres(const std::string& text) {
  double value = 0;
  char unit[8] = {};
  if (program_test::ScanC(text.c_str(), "%lf %7s", &value, unit) != 2) return -1;
  return std::string(unit) == "км" ? value * 1000 : value;
}

// Where each fix's frames begin among the snapshots. Marked while the run goes (only the files
// are counted, at any pace of the program and of this test), read after it: the frames of fix n
// (n fixes sent) are those presented while it was the newest.
class FixFrames {
 public:
  FixFrames(const DriveRun& run, const RouteReceiver& receiver, int watched)
      : run_(run), receiver_(receiver), watched_(watched), first_(size_t(watched) + 1, 0) {}
  // About every 50 ms while the run goes.
  void Mark() {
    const int fix = receiver_.Sent();
    if (fix <= marked_ || fix > watched_) return;
    const size_t frames = run_.Snapshots().size();
    for (int f = marked_ + 1; f <= fix; ++f) first_[size_t(f)] = frames;
    marked_ = fix;
  }
  bool WatchedToTheEnd() const { return marked_ >= watched_; }
  // The first frame of fix n, and the one after its last (n < watched).
  size_t First(int fix) const { return first_[size_t(fix)]; }
  size_t End(int fix) const { return first_[size_t(fix) + 1]; }

 private:
  const DriveRun& run_;
  const RouteReceiver& receiver_;
  const int watched_;
  std::vector<size_t> first_;
  int marked_ = -1;
};

// What a label of the guidance panel shows in each frame of fixes from..to, one line a fix.
std::vector<std::vector<std::string>> ShownPerFix(const std::vector<std::string>& shots,
                                                  const FixFrames& frames, int from, int to,
                                                  const program_test::LabelReader& reader,
                                                  const std::vector<int>& at) {
  std::vector<std::vector<std::string>> shown;
  for (int fix = from; fix <= to; ++fix) {
    shown.emplace_back();
    for (size_t i = frames.First(fix); i < std::min(frames.End(fix), shots.size()); ++i) {
      platform::RgbImage frame;
      if (platform::ReadPngRgb(shots[i], frame)) shown.back().push_back(reader.Read(frame, at));
    }
  }
  return shown;
}

std::string Listed(const std::vector<std::vector<std::string>>& shown, int from) {
  std::string text;
  for (size_t i = 0; i < shown.size(); ++i) {
    text += std::to_string(from + int(i)) + ":";
    for (const std::string& s : shown[i]) text += " " + s;
    text += "\n";
  }
  return text;
}

// The receiver's record of a drive on the demo route as the build ships it, one fix a second in
// real time: 30 s down Школьная улица, 300 m west out of the town and away from every road over
// 15 s, 20 s alongside, 15 s back and 50 s on along the route. While the car is off the roads
// the route is planned again and again and finds no road; the figures shown meanwhile (the way
// to the next manoeuvre in the guidance panel, the route's length on the status line) are those
// of a way from where the car is: they change with the car a little at a time, never count the
// demo route from its start behind the car (900 м to its first turn, 5.6 км in all), and do not
// flip from one planning to the next. The driver hears once that the route is planned again,
// and never that a new one is there: no replanning finds a road. Off the roads the picture
// moves with the car between fixes as on the road, not once a fix; back on Школьная улица at
// the 80th fix, the street is named within 2 s.
TEST(NivaloGuidanceDrive, OffEveryRoadTheFiguresShownFollowTheCar) {
  DriveRun run;
  fs::copy_file(NIVALO_DEMO_ROUTE, run.Path("lastroute.idx"));
  const std::vector<Fix> fixes =
      Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-off-every-road.txt");
  ASSERT_EQ(fixes.size(), 131u);
  // Off the roads from the 33rd fix to the 78th: read from the 40th to the 70th, while the
  // frames shown are surely of a car away from every road.
  constexpr int kAway = 40, kBack = 70, kOnTheRoad = 80, kWatched = kOnTheRoad + 3;
  const std::vector<MapPoint> road = ndm::BuildDemoTown().drive;
  const MapPoint farthest{int32_t(fixes[55].x), int32_t(fixes[55].y)};
  for (const MapPoint& p : road) ASSERT_GT(MetresApart(p, farthest), 250.0);
  const program_test::LabelReader next(run.Path("DejaVuSans.ttf"), 32, 0x202020,
                                       program_test::DistanceTexts());
  const program_test::LabelReader total(run.Path("DejaVuSans.ttf"), 18, 0xFFFFFF,
                                        program_test::DistanceTexts());
  const std::vector<int> nextAt = run.Label("guidepanel", "@DIST_ROUTEPOS@");
  const std::vector<int> totalAt = run.Label("guidepanel", "@DIST_ROUTEFINISH@");
  const program_test::LabelReader street(run.Path("DejaVuSans.ttf"), 18, 0xFFFFFF,
                                         {u"Школьная улица"});
  const std::vector<int> streetAt = run.Label("guidepanel", "@STREET_CURRENT@");
  struct Shown {
    int fix;  // the receiver's fixes sent when the frame was presented
    std::string next, total;
  };
  std::vector<Shown> shown;
  RouteReceiver receiver(fixes, [&] { return run.LogSays("Route ready"); },
                         std::chrono::milliseconds(1000));
  FixFrames firstFrame(run, receiver, kWatched);
  RunResult r =
      run.RunPastTheDrive(receiver, std::chrono::seconds(240), [&] { firstFrame.Mark(); });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  ASSERT_TRUE(firstFrame.WatchedToTheEnd()) << "the drive was not watched to its end";
  // Two frames a fix: its first and the one halfway to the next fix's.
  const std::vector<std::string> shots = run.Snapshots();
  for (int fix = kAway; fix <= kBack; ++fix) {
    const size_t from = firstFrame.First(fix);
    const size_t to = std::min(firstFrame.End(fix), shots.size());
    if (from >= to) continue;  // no frame presented while it was the newest
    for (const size_t i : {from, from + (to - from) / 2}) {
      platform::RgbImage frame;
      if (!platform::ReadPngRgb(shots[i], frame)) continue;
      shown.push_back({fix, next.Read(frame, nextAt), total.Read(frame, totalAt)});
      if (to - from < 2) break;
    }
  }
  std::string seen;
  for (const Shown& s : shown)
    seen += std::to_string(s.fix) + ": " + s.next + " / " + s.total + "\n";
  ASSERT_GE(shown.size(), 30u) << seen;
  // A figure may be blank in a frame; each one shown is one of a distance.
  std::vector<double> toNext, toEnd;
  int unread = 0, fromTheStart = 0, jumps = 0;
  for (const Shown& s : shown) {
    unread += s.next == "?" || s.total == "?";
    fromTheStart += s.next == "900 м" || s.total == "5.6 км";
    if (ShownMetres(s.next) >= 0) toNext.push_back(ShownMetres(s.next));
    if (ShownMetres(s.total) >= 0) toEnd.push_back(ShownMetres(s.total));
  }
  // Half a fix apart the car has moved 10 m: a figure changes by a step of its rounding at most.
  for (const std::vector<double>* figures : {&toNext, &toEnd})
    for (size_t i = 1; i < figures->size(); ++i)
      jumps += std::fabs((*figures)[i] - (*figures)[i - 1]) > 200.0;
  EXPECT_EQ(unread, 0) << "frames whose figures are no distance\n" << seen;
  EXPECT_EQ(fromTheStart, 0) << "frames counting the demo route from its start\n" << seen;
  EXPECT_EQ(jumps, 0) << "figures that jump from one frame looked at to the next\n" << seen;
  EXPECT_GE(toNext.size(), shown.size() / 2) << seen;
  EXPECT_GE(toEnd.size(), shown.size() / 2) << seen;
  // A frame is presented when the picture changed: a fix off the roads whose frames are far
  // fewer than the others' is a picture that stood still while the car drove on.
  std::vector<size_t> framesOfFix;
  for (int fix = kAway; fix <= kBack; ++fix)
    framesOfFix.push_back(firstFrame.End(fix) - firstFrame.First(fix));
  std::vector<size_t> sorted = framesOfFix;
  std::sort(sorted.begin(), sorted.end());
  const size_t median = sorted[sorted.size() / 2];
  std::string frames;
  int still = 0;
  for (size_t i = 0; i < framesOfFix.size(); ++i) {
    frames += std::to_string(kAway + int(i)) + ": " + std::to_string(framesOfFix[i]) + "\n";
    still += framesOfFix[i] * 3 < median;
  }
  EXPECT_GE(median, 4u) << "too few frames to judge\n" << frames;
  EXPECT_EQ(still, 0) << "fixes whose picture stood still\n" << frames;
  // Back on the route the street shows at once: in the first frame 2 s after the 80th fix.
  const size_t twoSecondsOn = firstFrame.First(kOnTheRoad + 2);
  ASSERT_LT(twoSecondsOn, shots.size());
  platform::RgbImage frame;
  ASSERT_TRUE(platform::ReadPngRgb(shots[twoSecondsOn], frame));
  EXPECT_EQ(street.Read(frame, streetAt), "Школьная улица");
  const std::vector<std::string> heard = run.Heard();
  EXPECT_GE(Count(run.Log(), "Rerouting\n"), 2) << run.Log();
  EXPECT_EQ(Times(heard, "ReRouting"), 1) << Said(heard);
  EXPECT_EQ(Times(heard, "RouteIn"), 0) << Said(heard);
}

// A route up Почтовая улица, restored at start-up and driven to its end ("Вы прибыли") at one
// fix a second; the car drives on for a minute, into Садовая улица and east along it past
// Молодёжная улица. Then the driver finds Молодёжная улица 6 (back at the corner and up that
// street, some 200 m away) and takes Маршрут сюда: the finished route is done with, and the new
// one runs from the car to the house, not from the finished route's start through its end.
// Nothing is planned again: the driver hears neither "Маршрут перестраивается" nor "Маршрут
// построен".
TEST(NivaloGuidanceDrive, AfterArrivalARouteHereStartsFromTheCar) {
  DriveRun run;
  // The tap comes at a frame number: the frames come as fast as the program draws them.
  run.SaveNoSnapshots();
  const Town town;
  const MapPoint corner{town.Street(u"Почтовая улица").point.x,
                        town.Street(u"Садовая улица").point.y};
  const double unitsPerMetreY = UnitsPerMetreY(), unitsPerMetreX = UnitsPerMetreX(corner);
  auto at = [&](double east, double north) {
    return MapPoint{corner.x + int32_t(std::lround(east * unitsPerMetreX)),
                    corner.y + int32_t(std::lround(north * unitsPerMetreY))};
  };
  const MapPoint start = at(0, -200), end = at(0, -80), stand = at(470, 0);
  const MapPoint house = town.House(u"Молодёжная улица", u"6");
  run.SaveLastRoute(start, end);
  RouteReceiver receiver({start, end, corner, stand}, [&] { return run.LogSays("Route ready"); },
                         std::chrono::milliseconds(1000));
  // 67 fixes from the route's start: the frames, 30 a second at most, reach 2600 some 20 s after
  // the car stands.
  TapScript script(2600);
  run.FindHouse(script, {"М", "О", "Л", "О"}, {"6"});
  script.Wait(4);
  script.Tap(run.Button("pointtools", "callBackRouteAdd"));
  run.SetInput(script.text());
  bool tappedBeforeTheCarStood = false;
  int stage = 0;  // 1 arrived and standing, 2 the new route saved
  std::chrono::steady_clock::time_point saved{};
  RunResult r = run.RunUntil(
      [&] {
        // The restored route is made of nodes too, before it is ready.
        const std::string log = run.Log();
        const size_t ready = log.find("Route ready");
        const bool asked = ready != std::string::npos &&
                           log.find("ManualRoute_", ready) != std::string::npos;
        if (stage == 0) {
          tappedBeforeTheCarStood = asked;
          if (asked || !receiver.Arrived() || Times(run.Heard(), "Finish") == 0 ||
              fs::exists(run.Path("lastroute.idx")))
            return asked;
          stage = 1;
        }
        if (stage == 1) {
          if (!asked || !fs::exists(run.Path("lastroute.idx"))) return false;
          stage = 2;
          saved = std::chrono::steady_clock::now();
        }
        // Longer than the reroute interval.
        return std::chrono::steady_clock::now() - saved > std::chrono::seconds(7);
      },
      std::chrono::seconds(280));
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  ASSERT_FALSE(tappedBeforeTheCarStood) << "the tap came before the car stood" << run.Log();
  ASSERT_EQ(stage, 2) << run.Log();
  // From the car to the house: two nodes, some 460 m (on east the way the standing car faces,
  // round at Полевая улица, back to the corner, up Молодёжная улица); through the finished
  // route's end it would be three and some 500 m more.
  const std::vector<RouteNode> nodes = program_test::RouteNodes(run.Path("lastroute.idx"));
  ASSERT_FALSE(nodes.empty());
  std::string listed = "the route's nodes, from the corner of Почтовая and Садовая:\n";
  float length = 0;
  for (const RouteNode& n : nodes) {
    const MapPoint p{n.position.x, n.position.y};
    listed += FormatC("  %.0f m east, %.0f m north, %.0f m from the node before\n",
                      (p.x - corner.x) / unitsPerMetreX, (p.y - corner.y) / unitsPerMetreY,
                      n.length);
    length += n.length;
  }
  const std::string log = run.Log();
  for (const RouteNode& n : nodes)
    EXPECT_GT(MetresApart({n.position.x, n.position.y}, end), 40.0)
        << "through the finished route's end\n" << listed << log;
  EXPECT_EQ(nodes.size(), 2u) << listed;
  EXPECT_LT(MetresApart({nodes.front().position.x, nodes.front().position.y}, stand), 30.0)
      << listed;
  EXPECT_NEAR(nodes.back().position.x, house.x, 2) << listed;
  EXPECT_NEAR(nodes.back().position.y, house.y, 2) << listed;
  EXPECT_LT(length, 600.0f) << listed;
  // Nothing planned again after the arrival.
  const std::vector<std::string> heard = run.Heard();
  const auto arrival = std::find(heard.begin(), heard.end(), "Finish");
  ASSERT_NE(arrival, heard.end()) << Said(heard);
  const std::vector<std::string> after(arrival + 1, heard.end());
  EXPECT_EQ(Times(after, "ReRouting"), 0) << Said(heard) << "\n" << listed << log;
  EXPECT_EQ(Times(after, "RouteIn"), 0) << Said(heard);
}

// The car drives south on Школьная улица at one fix a second and stands 66 m past Центральная
// улица; the driver finds Центральная улица 7 (east along Центральная, behind the car) and takes
// Маршрут сюда. The standing car still faces south: the route starts that way and comes round
// to the house, so once the car drives on south it is on its route, and nothing is planned again:
// the driver hears no "Маршрут перестраивается" and the log shows no reroute.
TEST(NivaloGuidanceDrive, ARouteAskedForWhileTheCarStandsStartsTheWayItFaces) {
  DriveRun run;
  run.SaveNoSnapshots();
  const Town town;
  const MapPoint crossing{town.Street(u"Школьная улица").point.x,
                          town.Street(u"Центральная улица").point.y};
  const double unitsPerMetreY = UnitsPerMetreY();
  auto south = [&](double metres) {
    return MapPoint{crossing.x, crossing.y - int32_t(std::lround(metres * unitsPerMetreY))};
  };
  const MapPoint house = town.House(u"Центральная улица", u"7");
  ASSERT_GT(house.x, crossing.x) << "the house is not east of Школьная улица";
  // From 64 m north of the crossing to 66 m south of it (13 fixes), standing there until the
  // route is ready, then 120 m on south.
  std::vector<Fix> fixes = Along({south(-64), south(66), south(186)});
  const size_t stand = 13;
  ASSERT_LT(MetresApart({int32_t(fixes[stand - 1].x), int32_t(fixes[stand - 1].y)}, south(66)),
            5.0);
  // The car drives on two seconds after the new route was saved (it is guided by then).
  std::chrono::steady_clock::time_point saved{};
  auto routeReady = [&] {
    if (saved == std::chrono::steady_clock::time_point{}) {
      if (!fs::exists(run.Path("lastroute.idx"))) return false;
      saved = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - saved > std::chrono::seconds(2);
  };
  RouteReceiver receiver(fixes, [] { return true; }, std::chrono::milliseconds(1000), routeReady,
                         stand);
  // The frames, 30 a second at most, reach 600 some 20 s after start-up: the car stands.
  TapScript script(600);
  run.FindHouse(script, {"Ц", "Е"}, {"7"});
  script.Wait(4);
  script.Tap(run.Button("pointtools", "callBackRouteAdd"));
  run.SetInput(script.text());
  int sentWhenAsked = -1;
  RunResult r = run.RunPastTheDrive(
      receiver, std::chrono::seconds(180), [&] {
        if (sentWhenAsked < 0 && run.LogSays("ManualRoute_AddNode")) sentWhenAsked = receiver.Sent();
      });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  ASSERT_EQ(sentWhenAsked, int(stand)) << "the route was not asked for while the car stood\n" << log;
  // The route runs from the car to the house.
  const std::vector<RouteNode> nodes = program_test::RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u) << log;
  EXPECT_LT(MetresApart({nodes.front().position.x, nodes.front().position.y}, south(66)), 30.0);
  EXPECT_NEAR(nodes.back().position.x, house.x, 2);
  EXPECT_NEAR(nodes.back().position.y, house.y, 2);
  // Driving on, the car is on its route.
  EXPECT_EQ(Count(log, "Rerouting"), 0) << log;
  const std::vector<std::string> heard = run.Heard();
  EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
}

// No route yet and the car standing inside a block of Нивальск, 130 m from the nearest street:
// a route is started at Набережная улица 5 ("Маршрут отсюда") and led on to Лесная улица 12
// ("Маршрут сюда"). The route is built once, from the start the driver chose: the car is away
// from it, so it is shown whole and waits for the car there. Nothing is planned again: no
// rerouting prompt and no route-built prompt for the whole run.
TEST(NivaloGuidanceDrive, AViaPointGivesOneRouteBuilt) {
  DriveRun run;
  const Town town;
  const MapPoint car{town.Street(u"Школьная улица").point.x + 400,
                     town.Street(u"Садовая улица").point.y + 400};
  RouteReceiver receiver({car}, [] { return true; });
  TapScript script(15);
  run.FindHouse(script, {"Н", "А"}, {"5"});
  script.Wait(4);
  script.Tap(run.Button("pointtools", "callBackRouteStart"));
  script.Wait(30);
  run.FindHouse(script, {"Л", "Е"}, {"1", "2"});
  script.Wait(4);
  script.Tap(run.Button("pointtools", "callBackRouteAdd"));
  run.SetInput(script.text());
  // Fifteen seconds after the route was built: three reroutes' time.
  std::chrono::steady_clock::time_point built{};
  RunResult r = run.RunUntil([&] {
    if (!run.LogSays("Route ready: guided once")) return false;
    const auto now = std::chrono::steady_clock::now();
    if (built == std::chrono::steady_clock::time_point{}) built = now;
    return now - built > std::chrono::seconds(15);
  });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  const std::vector<std::string> heard = run.Heard();
  EXPECT_TRUE(InOrder(log, {"Start-up done", "ManualRoute_New", "ManualRoute_AddNode",
                            "Route ready: guided once", "Main loop ended with status 0x0"}));
  EXPECT_EQ(Count(log, "ManualRoute_AddNode"), 1) << log;
  EXPECT_EQ(Count(log, "Rerouting\n"), 0) << log;
  EXPECT_EQ(Times(heard, "RouteIn"), 0) << Said(heard) << "\n" << log;
  EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
  const std::vector<RouteNode> nodes = program_test::RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u) << log;
  EXPECT_LT(MetresApart({nodes.front().position.x, nodes.front().position.y},
                        town.House(u"Набережная улица", u"5")),
            40.0)
      << log;
}

// A trip planned from elsewhere, at one fix a second in real time: while the car drives east
// along Садовая улица, the driver finds Молодёжная улица 6 (north of Садовая), takes Маршрут
// отсюда, then finds a house on Полевая улица and takes Маршрут сюда. The route runs from the
// house on Молодёжная, where the car is not: it keeps that start, is shown whole with its own
// figures, and nothing is planned again: no "Маршрут перестраивается", no "Маршрут построен".
TEST(NivaloGuidanceDrive, ARoutePlannedFromElsewhereKeepsItsStart) {
  DriveRun run;
  const Town town;
  const MapPoint from = town.House(u"Молодёжная улица", u"6");
  ASSERT_GT(from.y, town.Street(u"Садовая улица").point.y);
  const std::vector<Fix> fixes =
      Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-along-sadovaya.txt");
  ASSERT_EQ(fixes.size(), 105u);
  TapScript script(15);
  run.TapATripFromElsewhere(script);
  run.SetInput(script.text());
  // The car drives on once the route to the second house is asked for, for 40 s: longer than
  // the reroute interval many times over.
  RouteReceiver receiver(std::vector<Fix>(fixes.begin(), fixes.begin() + 40), [] { return true; },
                         std::chrono::milliseconds(1000),
                         [&] { return run.LogSays("ManualRoute_AddNode"); });
  RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(150));
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  const std::vector<std::string> heard = run.Heard();
  EXPECT_TRUE(InOrder(log, {"ManualRoute_New", "Route ready: no route to follow",
                            "ManualRoute_AddNode", "Main loop ended with status 0x0"}))
      << log;
  EXPECT_EQ(Count(log, "Rerouting\n"), 0) << log;
  EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
  EXPECT_EQ(Times(heard, "RouteIn"), 0) << Said(heard) << "\n" << log;
  // The route kept its start at the house the driver chose.
  const std::vector<RouteNode> nodes = program_test::RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u) << log;
  EXPECT_LT(MetresApart({nodes.front().position.x, nodes.front().position.y}, from), 40.0) << log;
}

// The demo route as the build ships it, restored at start-up and guided from a car on its first
// street at one fix a second in real time; some 20 s into the drive the driver takes Ещё,
// Обратный маршрут. The reversed route begins at the old destination, kilometres away: it is
// shown whole from there and waits for the car, as a route from a chosen start does. Nothing is
// planned again for a car that is on no route to follow: no "Маршрут перестраивается", no
// replanning.
TEST(NivaloGuidanceDrive, ARouteReversedWhileDrivenWaitsAtItsNewStart) {
  DriveRun run;
  run.SaveNoSnapshots();
  fs::copy_file(NIVALO_DEMO_ROUTE, run.Path("lastroute.idx"));
  const std::vector<Fix> fixes =
      Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-demo-first-90.txt");
  ASSERT_EQ(fixes.size(), 90u);
  const std::vector<RouteNode> demo = program_test::RouteNodes(NIVALO_DEMO_ROUTE);
  ASSERT_GE(demo.size(), 2u);
  // The frames, 30 a second at most, reach 540 some 18 s after start-up.
  TapScript script(540);
  script.Tap(run.Button("navigationscreen", "callBackAdditional"));
  script.Wait(27);
  script.Tap(run.Button("additionalmenu", "callBackRouteReverce"));
  run.SetInput(script.text());
  // The restore and the reversal each build the route from its nodes.
  auto reversed = [&] { return Count(run.Log(), "ManualRoute_New") >= 2; };
  // On a slow machine the taps come later: the car waits on the route after 20 fixes until the
  // route is reversed, then drives on for 30 s, six reroute intervals.
  RouteReceiver receiver(std::vector<Fix>(fixes.begin(), fixes.begin() + 50),
                         [&] { return run.LogSays("Route ready"); },
                         std::chrono::milliseconds(1000), reversed, 20);
  int sentWhenReversed = -1;
  RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(240), [&] {
    if (sentWhenReversed < 0 && reversed()) sentWhenReversed = receiver.Sent();
  });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  ASSERT_GT(sentWhenReversed, 5) << "the route was not reversed while the car drove\n" << log;
  EXPECT_TRUE(InOrder(log, {"Load route from file", " ManualRoute_New",
                            "Route ready: guided once the position reaches its start",
                            "Main loop ended with status 0x0"}))
      << log;
  EXPECT_EQ(Count(log, "Rerouting\n"), 0) << log;
  const std::vector<std::string> heard = run.Heard();
  EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
  // The reversed route runs from the old destination back to the old start.
  const std::vector<RouteNode> nodes = program_test::RouteNodes(run.Path("lastroute.idx"));
  ASSERT_GE(nodes.size(), 2u) << log;
  EXPECT_LT(MetresApart({nodes.back().position.x, nodes.back().position.y},
                        {demo.front().position.x, demo.front().position.y}),
            40.0)
      << log;
  EXPECT_LT(MetresApart({nodes.front().position.x, nodes.front().position.y},
                        {demo.back().position.x, demo.back().position.y}),
            40.0)
      << log;
}

// At one fix a second in real time, east along Садовая улица: the driver picks a point on the
// map a little ahead and takes Маршрут сюда; the car drives there and stands ("Вы прибыли").
// Standing at the route's end the driver takes Ещё, Обратный маршрут, and the car drives back
// the way it came. The way back starts where the car stands: it is guided as any route from the
// car, to its own arrival.
TEST(NivaloGuidanceDrive, ARouteReversedAfterItsArrivalIsGuidedBack) {
  DriveRun run;
  run.SaveNoSnapshots();
  const std::vector<Fix> fixes = Recorded(
      NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-reverse-after-arrival.txt");
  ASSERT_EQ(fixes.size(), 71u);
  // The frames, 30 a second at most, reach 240 some 10 s into the drive, and 1020 some 36 s
  // into it, with the car standing at the route's end.
  TapScript script(240);
  script.Tap({240, 355});  // on the street ahead of the car
  script.Wait(27);
  script.Tap(run.Button("pointtools", "callBackRouteAdd"));
  script.Wait(1020 - script.frame());
  script.Tap(run.Button("navigationscreen", "callBackAdditional"));
  script.Wait(27);
  script.Tap(run.Button("additionalmenu", "callBackRouteReverce"));
  run.SetInput(script.text());
  // The car stands at the route's end from the 26th fix to the 47th; on a slow machine, whose
  // taps come later, it stands on at the 40th until the route is reversed.
  auto reversed = [&] { return run.LogSays(" ManualRoute_New"); };
  RouteReceiver receiver(fixes, [] { return true; }, std::chrono::milliseconds(1000), reversed,
                         40);
  // Standing when the route was reversed, after it had been arrived at.
  int sentWhenReversed = -1;
  bool arrivedBefore = false;
  RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(240), [&] {
    if (sentWhenReversed >= 0 || !reversed()) return;
    sentWhenReversed = receiver.Sent();
    arrivedBefore = Times(run.Heard(), "Finish") == 1;
  });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  const std::vector<std::string> heard = run.Heard();
  ASSERT_TRUE(arrivedBefore) << Said(heard) << "\n" << log;
  ASSERT_GT(sentWhenReversed, 25) << log;
  ASSERT_LE(sentWhenReversed, 47) << log;
  // Guided back to its end: the arrival is spoken again.
  EXPECT_EQ(Times(heard, "Finish"), 2) << Said(heard) << "\n" << log;
  EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
}

// A trip planned from elsewhere keeps its start whatever comes after it, at one fix a second in
// real time along Садовая улица: Маршрут отсюда at Молодёжная улица 6, then Маршрут сюда to a
// house on Полевая улица, and then one more destination (Лесная улица 12) with Маршрут сюда; or
// the same trip while the demo route, restored at start-up, is followed. The car stands on
// Садовая until the last destination is asked for and drives on for 40 s, longer than the
// reroute interval many times over. The route keeps the start the driver chose: it is shown
// whole from there and waits for the car, and nothing is planned again: no "Маршрут
// перестраивается", no "Маршрут построен".
TEST(NivaloGuidanceDrive, ARoutePlannedFromElsewhereKeepsItsStartWhateverFollows) {
  struct Case {
    const char* name;
    bool followed;     // the demo route is restored and followed when the trip is planned
    bool thirdPoint;   // one more destination after the first
  };
  for (const Case c : {Case{"a third destination", false, true},
                       Case{"while a route is followed", true, false}}) {
    SCOPED_TRACE(c.name);
    DriveRun run;
    run.SaveNoSnapshots();
    if (c.followed) fs::copy_file(NIVALO_DEMO_ROUTE, run.Path("lastroute.idx"));
    const size_t followedNodes =
        c.followed ? program_test::RouteNodes(run.Path("lastroute.idx")).size() : 0;
    const Town town;
    const MapPoint from = town.House(u"Молодёжная улица", u"6");
    const std::vector<Fix> fixes =
        Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-along-sadovaya.txt");
    ASSERT_EQ(fixes.size(), 105u);
    TapScript script(15);
    run.TapATripFromElsewhere(script);
    if (c.thirdPoint) {
      script.Wait(30);
      run.FindHouse(script, {"Л", "Е"}, {"1", "2"});
      script.Wait(4);
      script.Tap(run.Button("pointtools", "callBackRouteAdd"));
    }
    run.SetInput(script.text());
    const int asked = c.thirdPoint ? 2 : 1;
    // The destinations asked for after the start (a restored route is built of nodes too).
    auto added = [](const std::string& log) {
      const size_t start = log.find("Set start node for route");
      return start == std::string::npos ? 0 : Count(log.substr(start), "ManualRoute_AddNode");
    };
    RouteReceiver receiver(std::vector<Fix>(fixes.begin(), fixes.begin() + 40), [] { return true; },
                           std::chrono::milliseconds(1000),
                           [&] { return added(run.Log()) >= asked; });
    RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(180));
    ASSERT_EQ(r.status, 0) << r.out << run.Log();
    const std::string log = run.Log();
    const std::vector<std::string> heard = run.Heard();
    // Each destination asked for leaves the route waiting at its start.
    const size_t last = log.rfind("ManualRoute_AddNode");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_EQ(added(log), asked) << log;
    EXPECT_NE(log.find("Route ready: guided once the position reaches its start", last),
              std::string::npos)
        << log;
    EXPECT_EQ(Count(log, "Rerouting\n"), 0) << log;
    EXPECT_EQ(Times(heard, "ReRouting"), 0) << Said(heard) << "\n" << log;
    EXPECT_EQ(Times(heard, "RouteIn"), 0) << Said(heard) << "\n" << log;
    // The route kept its start at the house the driver chose.
    const std::vector<RouteNode> nodes = program_test::RouteNodes(run.Path("lastroute.idx"));
    ASSERT_FALSE(nodes.empty()) << log;
    // The start, then the followed route's nodes and the destinations.
    EXPECT_EQ(nodes.size(), followedNodes + 1 + size_t(asked)) << log;
    EXPECT_LT(MetresApart({nodes.front().position.x, nodes.front().position.y}, from), 40.0)
        << log;
  }
}

// A receiver on "COM3:" that reports a car standing at `at` (speed 0) until `ready` holds (or
// two minutes passed) and ten fixes more, then 12 fixes driving east at 40 km/h (11 m a fix, one every 150 ms), then
// the car standing where it stopped, speed 0, a fix every 50 ms.
class StoppingReceiver {
 public:
  StoppingReceiver(MapPoint at, std::function<bool()> ready)
      : line_(3), thread_([this, at, ready] { Drive(at, ready); }) {}
  ~StoppingReceiver() {
    stop_ = true;
    thread_.join();
  }
  // The car has stopped: the standing fixes are being sent.
  bool Stopped() const { return stopped_; }

 private:
  void Drive(MapPoint at, const std::function<bool()>& ready) {
    const double unitsPerMetreX = UnitsPerMetreX(at);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int second = 0, after = 0;
    while (!stop_ && after < 10 && std::chrono::steady_clock::now() < giveUp) {
      if (ready()) ++after;
      Send(Sentences(at.x, at.y, second++, 0, 90), 50);
    }
    double x = at.x;
    for (int i = 0; i < 12 && !stop_; ++i) {
      x += 11 * unitsPerMetreX;
      Send(Sentences(x, at.y, second++, 21.6, 90), 150);  // 21.6 knots: 40 km/h
    }
    stopped_ = true;
    while (!stop_) Send(Sentences(x, at.y, second++, 0, 90), 50);
  }
  void Send(const std::string& sentences, int ms) {
    line_.Offer(sentences);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  serial_test::FakeReceiver line_;
  std::atomic<bool> stop_{false}, stopped_{false};
  std::thread thread_;
};

// The white text pixels of the top line's speed (the skin's @SPEED@ label) in a snapshot.
int SpeedTextPixels(const std::string& menu, const std::string& png) {
  const size_t label = menu.find("<text>@SPEED@</text>");
  EXPECT_NE(label, std::string::npos);
  if (label == std::string::npos) return -1;
  int left = 0, top = 0, right = 0, bottom = 0;
  EXPECT_EQ(program_test::ScanC(menu.c_str() + menu.rfind("<coord>", label), "<coord>%d, %d, %d, %d",
                                &left, &top, &right, &bottom),
            4);
  // -1 for a picture not (yet wholly) written.
  platform::RgbImage image;
  if (!platform::ReadPngRgb(png, image)) return -1;
  int n = 0;
  for (int y = top; y <= bottom && y < image.height; ++y)
    for (int x = left; x <= right && x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      n += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return n;
}

// A car that drives at 40 km/h and stops: the receiver keeps reporting it where it stands with
// speed 0, and the top line's speed goes back to what it showed before the car moved (0).
TEST(NivaloGuidanceDrive, TheTopLineSpeedDropsToZeroWhenTheCarStops) {
  DriveRun run;
  const TownRoute route{Town()};
  StoppingReceiver receiver(route.start, [&] { return run.LogSays("from gpsNone to gpsSignal"); });
  const std::string menu = Slurp(run.Path("skin/menu_480x640.xml"));
  // The speed's pixels in the presented frames so far: before the first fix the speed is
  // empty, the first fix shows the standing car's 0 (`standing`), the drive a wider 40.
  int standing = 0, widest = 0;
  size_t seen = 0;
  auto look = [&] {
    const std::vector<std::string> shots = run.Snapshots();
    // The newest may be half written: it is looked at on a later turn.
    for (; seen + 1 < shots.size(); ++seen) {
      const int n = SpeedTextPixels(menu, shots[seen]);
      if (standing == 0 && n > 0) standing = n;
      widest = std::max(widest, n);
    }
    return shots.size() >= 2 ? SpeedTextPixels(menu, shots[shots.size() - 2]) : -1;
  };
  auto waitFor = [](const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  // The run lasts until the car has stopped and the frames, after showing the drive's speed,
  // show the standing car's again (or, when they never do, some seconds more); it is then
  // ended as a user ends it.
  const pid_t pid = run.Start(30 * 600);
  ASSERT_GT(pid, 0);
  // A start-up on a busy machine may take a minute before the program reads its receiver.
  const bool stopped = waitFor([&] { return receiver.Stopped(); }, 125);
  waitFor(
      [&] {
        const int now = look();
        return standing > 0 && widest > standing && now == standing;
      },
      20);
  kill(pid, SIGTERM);
  ASSERT_EQ(run.Wait(pid), 0) << run.Log();
  ASSERT_TRUE(stopped) << "the receiver never got to drive" << run.Log();
  ASSERT_TRUE(run.LogSays("from gpsNone to gpsSignal")) << "the program never took a fix" << run.Log();
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_GE(shots.size(), 3u);
  look();
  widest = std::max(widest, SpeedTextPixels(menu, shots.back()));
  ASSERT_GT(standing, 0) << "no speed shown";
  ASSERT_GT(widest, standing) << "the drive's speed was never shown";
  EXPECT_EQ(SpeedTextPixels(menu, shots.back()), standing) << shots.back() << "\n" << run.Log();
  program_test::KeepArtefact(shots.back(), "nivalo_drive_stopped.png");
}

// The demo route as the build ships it, and a receiver's record of a car driving it at one fix a
// second in real time, from 30 s before the left turn onto Садовая улица (the record's 119th
// fix). The shown position runs ahead of the fixes: it is put on the corner a fix before the
// car gets there, and the pointer turns and the street changes then. Once the pointer is there
// the figures are those of the next manoeuvre: no "0 м" to the turn behind, not even for half a
// second.
TEST(NivaloGuidanceDrive, AtATurnTheNextManoeuvreIsShownOnceThePositionIsThere) {
  DriveRun run;
  fs::copy_file(NIVALO_DEMO_ROUTE, run.Path("lastroute.idx"));
  const std::vector<Fix> record =
      Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-two-excursions.txt");
  ASSERT_EQ(record.size(), 151u);
  const std::vector<Fix> fixes(record.begin() + 118, record.end());
  // The fix that first moves the car east along Садовая улица: the car has turned. It is fix
  // turned + 1 of those sent; the record ends four fixes later.
  int turned = 0;
  while (turned < int(fixes.size()) && !(fixes[size_t(turned)].course > 45 &&
                                         fixes[size_t(turned)].course < 135))
    ++turned;
  ASSERT_LE(turned + 4, int(fixes.size())) << "the record does not turn east";
  const int from = turned - 3, to = turned + 3;
  RouteReceiver receiver(fixes, [&] { return run.LogSays("Route ready"); },
                         std::chrono::milliseconds(1000));
  FixFrames frames(run, receiver, to + 1);
  RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(120), [&] { frames.Mark(); });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  ASSERT_TRUE(frames.WatchedToTheEnd()) << "the drive was not watched to its end";
  const program_test::LabelReader next(run.Path("DejaVuSans.ttf"), 32, 0x202020,
                                       program_test::DistanceTexts());
  const std::vector<std::vector<std::string>> shown = ShownPerFix(
      run.Snapshots(), frames, from, to, next, run.Label("guidepanel", "@DIST_ROUTEPOS@"));
  const std::string seen = Listed(shown, from);
  // The frames of "0 м", wherever they fall between the fixes, against a fix's frames.
  std::vector<size_t> perFix;
  int zero = 0, onwards = 0;
  for (const std::vector<std::string>& fix : shown) {
    perFix.push_back(fix.size());
    for (const std::string& t : fix) {
      zero += t == "0 м";
      onwards += ShownMetres(t) >= 1000;
    }
  }
  std::sort(perFix.begin(), perFix.end());
  const size_t median = perFix[perFix.size() / 2];
  ASSERT_GE(median, 4u) << "too few frames to judge\n" << seen;
  EXPECT_LT(size_t(zero) * 2, median) << "0 m to the turn for half a second or more\n" << seen;
  EXPECT_GT(onwards, 0) << "the manoeuvre after the turn was never shown\n" << seen;
}

// The car drives south on Школьная улица at one fix a second (a receiver's record) and stands
// 66 m past Центральная улица while the driver finds Центральная улица 7 (by taps recorded for
// the 480x640 screen) and takes Маршрут сюда; it stays until the route is saved, then drives on
// south and east along Садовая улица, on past Почтовая улица, where the route turns left. From
// 20 m past that corner on, no frame shows "0 м" to the turn not taken, and from 30 m on the
// street line names Садовая улица, where the car is, not Почтовая.
TEST(NivaloGuidanceDrive, PastATurnNotTakenTheFiguresAndTheStreetAreThoseOfTheCar) {
  DriveRun run;
  const Town town;
  const std::vector<Fix> fixes =
      Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-missed-turn.txt");
  ASSERT_EQ(fixes.size(), 161u);
  run.SetInput(Slurp(NIVALO_SOURCE_DIR "/tests/navigator/program/data/cen7-taps.txt"));
  // The first fix east of Почтовая улица; the record ends 11 fixes later.
  const int32_t postal = town.Street(u"Почтовая улица").point.x;
  size_t past = 0;
  while (past < fixes.size() && !(fixes[past].x > postal)) ++past;
  ASSERT_LE(past + 10, fixes.size()) << "the record does not pass Почтовая улица";
  // Fixes sent: the one past the corner is fix past + 1, 20 m past it two more.
  const int from = int(past) + 3, named = int(past) + 4, to = int(past) + 9;
  std::chrono::steady_clock::time_point saved{};
  auto routeSaved = [&] {
    if (saved == std::chrono::steady_clock::time_point{}) {
      if (!fs::exists(run.Path("lastroute.idx"))) return false;
      saved = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - saved > std::chrono::seconds(2);
  };
  // The record stands from its 54th fix to its 93rd.
  RouteReceiver receiver(fixes, [] { return true; }, std::chrono::milliseconds(1000), routeSaved,
                         93);
  FixFrames frames(run, receiver, to + 1);
  RunResult r = run.RunPastTheDrive(receiver, std::chrono::seconds(240), [&] { frames.Mark(); });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  ASSERT_TRUE(run.LogSays("ManualRoute_AddNode")) << "no route was asked for\n" << run.Log();
  ASSERT_TRUE(frames.WatchedToTheEnd()) << "the drive was not watched to its end";
  const std::vector<std::string> shots = run.Snapshots();
  const program_test::LabelReader next(run.Path("DejaVuSans.ttf"), 32, 0x202020,
                                       program_test::DistanceTexts());
  const program_test::LabelReader street(run.Path("DejaVuSans.ttf"), 18, 0xFFFFFF,
                                         {u"Садовая улица", u"Почтовая улица"});
  const auto figures =
      ShownPerFix(shots, frames, from, to, next, run.Label("guidepanel", "@DIST_ROUTEPOS@"));
  const auto streets =
      ShownPerFix(shots, frames, named, to, street, run.Label("guidepanel", "@STREET_CURRENT@"));
  int zero = 0, elsewhere = 0;
  for (const auto& fix : figures) zero += int(std::count(fix.begin(), fix.end(), "0 м"));
  for (const auto& fix : streets) elsewhere += int(std::count_if(fix.begin(), fix.end(), [](const std::string& t) {
    return t != "Садовая улица";
  }));
  EXPECT_EQ(zero, 0) << "frames with 0 m to the turn not taken\n" << Listed(figures, from);
  EXPECT_EQ(elsewhere, 0) << "frames naming another street than Садовая улица\n"
                          << Listed(streets, named);
}

// Where the compass shows north in a frame of the 480x640 screen: the rows its red needle's
// pixels lie on, on average, less the row of its centre (the skin's compascoord). Negative: north
// up, the map turned the way the car drives north; positive: north down. None without a needle.
std::optional<double> CompassNorth(const DriveRun& run, const std::string& png) {
  const std::string screens = Slurp(run.Path("screen.xml"));
  const size_t block = screens.find("<resolution name=\"480x640\">");
  int cx = 0, cy = 0;
  if (block == std::string::npos ||
      program_test::ScanC(screens.c_str() + screens.find("<compascoord>", block),
                          "<compascoord>%d, %d", &cx, &cy) != 2)
    return std::nullopt;
  platform::RgbImage image;
  if (!platform::ReadPngRgb(png, image)) return std::nullopt;
  double rows = 0;
  int n = 0;
  for (int y = std::max(cy - 24, 0); y <= std::min(cy + 24, image.height - 1); ++y)
    for (int x = std::max(cx - 24, 0); x <= std::min(cx + 24, image.width - 1); ++x) {
      const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      if (p[0] > 180 && p[1] < 90 && p[2] < 90) rows += y, ++n;
    }
  if (n < 10) return std::nullopt;
  return rows / n - cy;
}

// The car drives south on Школьная улица at one fix a second (a receiver's record) and stands
// 66 m past Центральная улица while the driver finds Центральная улица 7 and takes Маршрут сюда
// (the same taps as above); the route is saved, and the car drives back north (then east along
// Центральная). The map turns with the car: while it stands, the way it faces (south) is up;
// from the second fix north on, north is up, not 4-5 s later when the route is planned again.
TEST(NivaloGuidanceDrive, ACarThatStoodAndDrivesBackTurnsWithItsFirstFixes) {
  DriveRun run;
  const std::vector<Fix> fixes =
      Recorded(NIVALO_SOURCE_DIR "/tests/navigator/program/data/receiver-standing-then-back.txt");
  ASSERT_EQ(fixes.size(), 211u);
  run.SetInput(Slurp(NIVALO_SOURCE_DIR "/tests/navigator/program/data/cen7-taps.txt"));
  std::chrono::steady_clock::time_point saved{};
  auto routeSaved = [&] {
    if (saved == std::chrono::steady_clock::time_point{}) {
      if (!fs::exists(run.Path("lastroute.idx"))) return false;
      saved = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - saved > std::chrono::seconds(2);
  };
  // The record stands from its 54th fix to its 93rd; the 94th is the first north.
  constexpr int kStand = 93, kWatched = kStand + 7;
  ASSERT_GT(fixes[kStand].y, fixes[kStand - 1].y);
  RouteReceiver receiver(fixes, [] { return true; }, std::chrono::milliseconds(1000), routeSaved,
                         kStand);
  FixFrames frames(run, receiver, kWatched);
  RunResult r = run.RunUntil(
      [&] {
        frames.Mark();
        return frames.WatchedToTheEnd();
      },
      std::chrono::seconds(240));
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  ASSERT_TRUE(run.LogSays("ManualRoute_AddNode")) << "no route was asked for\n" << run.Log();
  const std::vector<std::string> shots = run.Snapshots();
  std::string seen;
  int south = 0, wrong = 0;
  // The standing car's first frame of the record's last standing fix (a car standing still
  // presents few frames), and the last frame of each fix north: the map has turned as far as
  // that fix turns it.
  for (int fix = kStand; fix < kWatched; ++fix) {
    const size_t last = std::min(frames.End(fix), shots.size());
    if (frames.First(fix) >= last) continue;
    const std::optional<double> north =
        CompassNorth(run, shots[fix == kStand ? frames.First(fix) : last - 1]);
    seen += std::to_string(fix) + ": " + (north ? std::to_string(*north) : "none") + "\n";
    if (fix == kStand) south += north && *north > 2;
    if (fix > kStand + 1) wrong += !north || *north > -2;
  }
  EXPECT_EQ(south, 1) << "the standing car did not face south\n" << seen;
  EXPECT_EQ(wrong, 0) << "frames of the car driving north with north not up\n" << seen;
}

// The demo route as the build ships it, restored at start-up, and the car on the demo drive from
// its first point, down Школьная улица: the first turn spoken is the left turn onto Садовая
// улица ahead, announced at a distance, never a turn at 0 m behind the car.
TEST(NivaloGuidanceDrive, TheRestoredDemoRouteAnnouncesNoTurnAtItsStart) {
  DriveRun run;
  std::filesystem::copy_file(NIVALO_DEMO_ROUTE, run.Path("lastroute.idx"));
  const std::vector<MapPoint> drive = ndm::BuildDemoTown().drive;
  ASSERT_GT(drive.size(), 60u);
  RouteReceiver receiver(std::vector<MapPoint>(drive.begin(), drive.begin() + 30),
                         [&] { return run.LogSays("Route ready"); }, std::chrono::milliseconds(250));
  RunResult r = run.RunUntil([&] { return receiver.Arrived(); });
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::string log = run.Log();
  const std::vector<std::string> heard = run.Heard();
  EXPECT_EQ(Times(heard, "TurnLeft"), 0) << Said(heard) << "\n" << log;
  EXPECT_EQ(Times(heard, "TurnRight"), 0) << Said(heard) << "\n" << log;
}

}  // namespace
}  // namespace nivalo
