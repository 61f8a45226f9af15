// The real nivalo, headless, on a copy of the default program folder: the demo track drives
// through the demo town and what is said on the way reaches the WAV sink.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "navigator/navigator_app.h"
#include "platform/headless_display.h"
#include "platform/text.h"
#include "support/c_locale.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;

const double kUnitsPerDegree = double(1u << 26) / 360.0;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// At 30 frames a second: the drive turns from its first street after about 87 s, and the camera
// ahead on the next street is announced right after the turn.
constexpr int kFramesPastFirstTurn = 3000;
// The first turn's announcements come in the first minute of the drive.
constexpr int kFramesForTheFirstPrompts = 2000;

// The default program folder without one of its two prompt folders, so that whatever sound is
// recorded comes from the other.
class DemoRun {
 public:
  explicit DemoRun(const char* withoutPrompts) {
    fs::copy(NIVALO_PROGRAM_DIR, folder_.Path("nivalo"), fs::copy_options::recursive);
    for (const char* leftover : {"tracer.txt", "nivalo.lock", "lastroute.idx"})
      fs::remove(folder_.Path("nivalo/") + leftover);
    fs::remove_all(folder_.Path("nivalo/sound/") + withoutPrompts);
  }

  int Run(int frames) const {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("NIVALO_DISPLAY", "headless", 1);
      setenv("NIVALO_FRAMES", std::to_string(frames).c_str(), 1);
      setenv("NIVALO_AUDIO", ("wav:" + Wav()).c_str(), 1);
      unsetenv("NIVALO_SNAPSHOT");
      unsetenv("NIVALO_INPUT");
      if (!freopen(folder_.Path("stdout.txt").c_str(), "w", stdout)) _exit(126);
      const std::string exe = folder_.Path("nivalo/nivalo");
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Computes the route from the demo track's first point to its last with the program's own
  // route work and leaves it as lastroute.idx, the route that start-up restores.
  void SaveDemoRoute() const {
    std::vector<MapPoint> track;
    std::istringstream plt(Slurp(folder_.Path("nivalo/demo.plt")));
    std::string line;
    for (int i = 0; std::getline(plt, line); ++i) {
      double lat = 0, lon = 0;
      if (i >= 6 && testing_support::ScanC(line.c_str(), "%lf,%lf", &lat, &lon) == 2)
        track.push_back({int32_t(lon * kUnitsPerDegree), int32_t(lat * kUnitsPerDegree)});
    }
    ASSERT_GE(track.size(), 2u);
    AppSettings settings;
    ASSERT_EQ(settings.Load(folder_.device() + u"nivalo\\config.xml"), 1);
    ProgramContext context;
    context.programFolder = folder_.device() + u"nivalo\\";
    context.programFolderA = platform::Utf16ToUtf8(context.programFolder);
    context.screenWidth = 480;
    context.screenHeight = 640;
    context.settings = &settings;
    platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(480, 640)};
    AppStartupParams params;
    params.title = u"demo route";
    params.framesPerSecond = 0;
    params.width = 480;
    params.height = 640;
    setenv("NIVALO_FRAMES", "1", 1);
    NavigatorApp app(&window, nullptr, params, context);
    ASSERT_EQ(app.Run(), 0);
    unsetenv("NIVALO_FRAMES");
    // The route goes through the track's corners, so that the track stays on it.
    std::vector<MapPoint> corners{track.front()};
    for (size_t i = 1; i + 1 < track.size(); ++i) {
      const MapPoint a = track[i - 1], b = track[i], c = track[i + 1];
      const bool straight = int64_t(b.x - a.x) * (c.y - b.y) == int64_t(b.y - a.y) * (c.x - b.x);
      if (!straight && (corners.size() < 2 || std::abs(b.x - corners.back().x) +
                                                      std::abs(b.y - corners.back().y) > 200))
        corners.push_back(b);
    }
    corners.push_back(track.back());
    NavigatorApp::RouteProcedure procedure = &NavigatorApp::RouteStartThread;
    for (const MapPoint& at : corners) {
      app.selectedPoint[0] = at.x;
      app.selectedPoint[1] = at.y;
      app.LaunchRouteWorker(procedure);
      while (app.IsRouteWorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      app.CollectRouteWork();
      procedure = &NavigatorApp::RouteAddThread;
    }
    ASSERT_TRUE(fs::exists(folder_.Path("nivalo/lastroute.idx")));
  }

  std::string Wav() const { return folder_.Path("drive.wav"); }
  std::string Log() const { return Slurp(folder_.Path("nivalo/tracer.txt")); }
  // Bytes of sound recorded (the WAV file less its 44-byte head), 0 without a file.
  size_t SoundBytes() const {
    const std::string wav = Slurp(Wav());
    return wav.size() > 44 ? wav.size() - 44 : 0;
  }

 private:
  testing_support::TempFolder folder_;
};

// Waits for the speed cameras: start-up gives the map view no camera set yet, so speedcam.txt is
// not read and no camera is announced.
TEST(DemoDrive, TheCameraAheadIsAnnouncedThroughTheWavSink) {
  DemoRun run("route");
  ASSERT_EQ(run.Run(kFramesPastFirstTurn), 0) << run.Log();
  const std::string log = run.Log();
  EXPECT_NE(log.find("Demo mode"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: cannot open"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: skipped damaged"), std::string::npos) << log;
  // A camera warning with its speed limit is a few words: more than a second of sound.
  EXPECT_GT(run.SoundBytes(), 16000u) << log;
}

// The demo track driven along the route start-up restores, with guidance and its prompts.
// Waits for the guidance of a computed or restored route: the map view follows it without
// starting its guidance (the route's progress is not set up after the computation), so no
// manoeuvre is known and nothing is said.
TEST(DemoDrive, TheRoutePromptsAreSpokenThroughTheWavSink) {
  DemoRun run("Warn");
  run.SaveDemoRoute();
  if (HasFatalFailure()) return;
  ASSERT_EQ(run.Run(kFramesForTheFirstPrompts), 0) << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(log.find("Sound: cannot open"), std::string::npos) << log;
  // The route's first prompts: several words, a few seconds of sound.
  EXPECT_GT(run.SoundBytes(), 2 * 16000u) << log;
}

}  // namespace
}  // namespace nivalo
