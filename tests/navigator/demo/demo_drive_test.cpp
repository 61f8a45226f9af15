// The real nivalo, headless, on a copy of the default program folder: the demo track drives
// through the demo town, along the route that the folder ships, and what is said on the way
// reaches the WAV sink.
//
// The demo plays one track point a second in real time, so each run keeps only the stretch of
// the shipped track that it needs: the same points, the same route, the same code, less waiting.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "navigator/program/program_process.h"
#include "platform/png_file.h"
#include "support/c_locale.h"
#include "support/prompts_heard.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a track file: six header lines, then one point a line.
struct TrackText {
  std::vector<std::string> header, points;
};

TrackText ReadTrack(const std::string& path) {
  TrackText t;
  std::istringstream in(Slurp(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (t.header.size() < 6)
      t.header.push_back(line);
    else if (!line.empty())
      t.points.push_back(line);
  }
  return t;
}

// The index of the last point before the track's first turn (a change of direction of more than
// 20 degrees).
size_t FirstTurn(const TrackText& track) {
  std::vector<std::pair<double, double>> p;
  for (const std::string& line : track.points) {
    double lat = 0, lon = 0;
    if (testing_support::ScanC(line.c_str(), "%lf,%lf", &lat, &lon) == 2) p.emplace_back(lon, lat);
  }
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    const double x1 = p[i].first - p[i - 1].first, y1 = p[i].second - p[i - 1].second;
    const double x2 = p[i + 1].first - p[i].first, y2 = p[i + 1].second - p[i].second;
    if (std::fabs(std::atan2(x1 * y2 - y1 * x2, x1 * x2 + y1 * y2)) > 20.0 * M_PI / 180.0) return i;
  }
  return p.size();
}

// The panel of the next manoeuvre's arrow at the left of the navigation screen (480 x 640), under
// the status line and the route's figures: a blue square while a route is followed.
bool ShowsManoeuvreArrow(const platform::RgbImage& frame) {
  if (frame.width != 480 || frame.height != 640) return false;
  int blue = 0, total = 0;
  for (int y = 96; y < 184; ++y) {
    for (int x = 8; x < 97; ++x, ++total) {
      const uint8_t* p = &frame.rgb[size_t(y * frame.width + x) * 3];
      if (p[2] > 150 && p[0] < 100) ++blue;
    }
  }
  return blue * 2 > total;
}

// A copy of the default program folder, run headless with the WAV sink and frame snapshots.
class DemoRun {
 public:
  DemoRun() {
    fs::copy(NIVALO_PROGRAM_DIR, folder_.Path("nivalo"), fs::copy_options::recursive);
    for (const char* leftover : {"tracer.txt", "nivalo.lock"}) fs::remove(folder_.Path("nivalo/") + leftover);
    fs::copy_file(NIVALO_DEMO_ROUTE, folder_.Path("nivalo/lastroute.idx"),
                  fs::copy_options::overwrite_existing);
    fs::create_directories(folder_.Path("snapshots"));
    ear_ = std::make_unique<testing_support::PromptEar>(
        testing_support::PromptEar::OfFolder(folder_.Path("nivalo")));
  }

  // Whatever sound is recorded then comes from the other prompt folder.
  void WithoutPrompts(const char* group) { fs::remove_all(folder_.Path("nivalo/sound/") + group); }
  void WithoutRoute() { fs::remove(folder_.Path("nivalo/lastroute.idx")); }
  bool HasRoute() const { return fs::exists(folder_.Path("nivalo/lastroute.idx")); }

  TrackText Track() const { return ReadTrack(folder_.Path("nivalo/demo.plt")); }
  // Keeps `count` points of the demo track from point `first` on.
  void KeepTrack(const TrackText& track, size_t first, size_t count) const {
    ASSERT_LT(first + count, track.points.size());
    std::ofstream out(folder_.Path("nivalo/demo.plt"), std::ios::binary | std::ios::trunc);
    for (const std::string& line : track.header) out << line << "\r\n";
    for (size_t i = first; i < first + count; ++i) out << track.points[i] << "\r\n";
  }

  // Runs until `done` holds (or `limit` passed), then ends the program as a desktop does: the
  // demo drives in real time, so the run ends where the drive is, whatever the frame rate.
  int RunUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(90)) const {
    program_test::ChildEnvironment env;
    env.Set("NIVALO_DISPLAY", "headless");
    env.Set("NIVALO_FRAMES", std::to_string(1 << 30));
    env.Set("NIVALO_AUDIO", "wav:" + Wav());
    env.Set("NIVALO_SNAPSHOT", folder_.Path("snapshots"));
    env.Unset("NIVALO_INPUT");
    const pid_t pid = program_test::StartProcess(folder_.Path("nivalo/nivalo"), env,
                                                 folder_.Path("stdout.txt"), false);
    const auto end = std::chrono::steady_clock::now() + limit;
    // Asked once a round: the newest snapshot may be half written when it is asked again.
    bool reached = false;
    while (!(reached = done()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(reached) << "the drive did not get there in time";
    kill(pid, SIGTERM);
    return program_test::WaitForProcess(pid);
  }

  std::string Wav() const { return folder_.Path("drive.wav"); }
  std::string Log() const { return Slurp(folder_.Path("nivalo/tracer.txt")); }
  // The prompts played so far, in order (the prompts of the folder as the run began).
  std::vector<std::string> Heard() const { return ear_->Heard(Wav()); }
  // The last frame presented.
  platform::RgbImage LastFrame() const {
    std::string last;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_.Path("snapshots")))
      if (e.path().extension() == ".png" && e.path().string() > last) last = e.path().string();
    platform::RgbImage image;
    if (!last.empty()) platform::ReadPngRgb(last, image);
    return image;
  }

 private:
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::PromptEar> ear_;
};

// The folder as built: start-up restores the route of the demo drive, the drive follows it with
// guidance and the approach to the first turn is spoken. The drive joins the shipped track
// 40 s (about 440 m) before its first turn: guidance has to find it there on the route.
TEST(DemoDrive, TheShippedRouteGuidesTheDriveAndItsPromptsAreSpoken) {
  DemoRun run;
  ASSERT_TRUE(run.HasRoute()) << "the build writes lastroute.idx into the program folder";
  run.WithoutPrompts("Warn");
  const TrackText track = run.Track();
  const size_t turn = FirstTurn(track);
  ASSERT_LT(turn, track.points.size());
  ASSERT_GT(turn, 40u);
  // "After N metres turn left", the first thing said.
  auto approach = [](const std::vector<std::string>& heard) {
    return heard.size() >= 4 && heard[0] == "After" && heard[2] == "Meters" &&
           heard[3] == "TurnLeft";
  };
  run.KeepTrack(track, turn - 40, 50);
  if (HasFatalFailure()) return;
  // The turn's announcement comes some 10 s into this drive and lasts 4 s; the run ends once it
  // is spoken and the arrow of that turn is on the screen.
  ASSERT_EQ(run.RunUntil([&] {
    return approach(run.Heard()) && ShowsManoeuvreArrow(run.LastFrame());
  }),
            0)
      << run.Log();
  const std::string log = run.Log();
  EXPECT_NE(log.find("Demo mode"), std::string::npos) << log;
  EXPECT_NE(log.find("Load route from file"), std::string::npos) << log;
  EXPECT_EQ(log.find("Rerouting"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: cannot open"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: skipped damaged"), std::string::npos) << log;
  // The approach is spoken before anything else.
  EXPECT_TRUE(approach(run.Heard())) << testing_support::Said(run.Heard());
  EXPECT_TRUE(ShowsManoeuvreArrow(run.LastFrame()));
}

// Without a route the drive shows no manoeuvre, and the speed camera on the street after the
// first turn is announced right after the turn.
TEST(DemoDrive, WithoutARouteTheCameraAheadIsAnnounced) {
  DemoRun run;
  run.WithoutRoute();
  run.WithoutPrompts("route");
  const TrackText track = run.Track();
  const size_t turn = FirstTurn(track);
  ASSERT_LT(turn, track.points.size());
  run.KeepTrack(track, turn - 5, 20);
  if (HasFatalFailure()) return;
  const std::vector<std::string> warning = {"camera", "limit", "40kmph"};
  ASSERT_EQ(run.RunUntil([&] { return testing_support::HeardPhrase(run.Heard(), warning); }), 0)
      << run.Log();
  const std::string log = run.Log();
  EXPECT_NE(log.find("Demo mode"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: cannot open"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: skipped damaged"), std::string::npos) << log;
  // A camera warning with its speed limit, once.
  EXPECT_EQ(run.Heard(), warning) << testing_support::Said(run.Heard());
  const platform::RgbImage frame = run.LastFrame();
  EXPECT_EQ(frame.width, 480);
  EXPECT_FALSE(ShowsManoeuvreArrow(frame));
}

}  // namespace
}  // namespace nivalo
