// Running the real nivalo executable on a temporary program folder: headless, a frame limit,
// scripted input, PNG snapshots of the presented frames, the null sound output.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "navigator/program/program_process.h"
#include "platform/png_file.h"
#include "routing/manual_route.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace program_test {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int status = -1;  // exit status, -1 when killed by a signal
  std::string out;
};

// The lines of `log` contain `expected` in this order.
inline ::testing::AssertionResult InOrder(const std::string& log,
                                          const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = log.find(line, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\"\n"
                                           << log;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// Keeps a copy of a picture for a person to look at ($NIVALO_TEST_ARTEFACTS, else the build's
// artefact folder).
inline void KeepArtefact(const std::string& picture, const std::string& name) {
  const char* keep = std::getenv("NIVALO_TEST_ARTEFACTS");
  std::string artefacts = keep ? keep : NIVALO_ARTEFACT_DIR;
  std::filesystem::create_directories(artefacts);
  std::filesystem::copy_file(picture, artefacts + "/" + name,
                             std::filesystem::copy_options::overwrite_existing);
}

// A temporary program folder that the executable runs in. Its snapshots go to "snap/".
class ProgramRun {
 public:
  ProgramRun() { folder_.MakeDir("snap"); }

  std::string Path(const std::string& name) const { return folder_.Path(name); }
  const testing_support::TempFolder& folder() const { return folder_; }
  std::string Log() const { return Slurp(folder_.Path("tracer.txt")); }
  // The snapshots in the order they were presented.
  std::vector<std::string> Snapshots() const {
    std::vector<std::string> shots;
    for (const auto& e : std::filesystem::directory_iterator(folder_.Path("snap")))
      if (e.path().extension() == ".png") shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    return shots;
  }
  // Runs from now on take their input from this script (see platform/input_source.h).
  void SetInput(const std::string& script) {
    input_ = script;
    folder_.WriteFile("input.txt", script);
  }

  // Runs from now on record their prompts into this WAV file (else no sound).
  void RecordSound(const std::string& wav) { audio_ = "wav:" + wav; }
  // Runs from now on save no snapshots: their frames come as fast as the program draws them.
  void SaveNoSnapshots() { snapshots_ = false; }

  // Starts nivalo headless; the caller waits for it.
  pid_t Start(int frames, const char* display = "headless") const {
    ChildEnvironment env;
    env.Set("NIVALO_DISPLAY", display);
    env.Set("NIVALO_FRAMES", std::to_string(frames));
    if (snapshots_)
      env.Set("NIVALO_SNAPSHOT", folder_.Path("snap"));
    else
      env.Unset("NIVALO_SNAPSHOT");
    env.Set("NIVALO_AUDIO", audio_);
    // Without a configured rate the program scans COM1..10, and the machine's own serial ports
    // (/dev/ttyS*) would each take seconds of probing; a run's receiver comes from the test.
    for (int port = 1; port <= 10; ++port)
      env.Default("NIVALO_COM" + std::to_string(port), "/nonexistent/no-receiver");
    if (input_.empty())
      env.Unset("NIVALO_INPUT");
    else
      env.Set("NIVALO_INPUT", folder_.Path("input.txt"));
    // The X and GL libraries that SDL loads and unloads again leave allocations that the leak
    // checker cannot attribute; the headless runs keep the leak check of the program's own.
    if (std::string(display) == "sdl") env.Set("ASAN_OPTIONS", "detect_leaks=0");
    return StartProcess(folder_.Path("nivalo"), env, folder_.Path("stdout.txt"), true,
                        stderr_ ? folder_.Path("stderr.txt") : std::string(), runAs_);
  }
  // Runs from now on write their standard error to "stderr.txt" (Stderr()).
  void CaptureStderr() { stderr_ = true; }
  std::string Stderr() const { return Slurp(folder_.Path("stderr.txt")); }
  // Runs from now on run as the user `uid` (the folder must be open to it).
  void RunAs(uid_t uid) { runAs_ = uid; }
  static int Wait(pid_t pid) { return WaitForProcess(pid); }
  RunResult Run(int frames, const char* display = "headless") const {
    RunResult r;
    r.status = Wait(Start(frames, display));
    r.out = Slurp(folder_.Path("stdout.txt"));
    return r;
  }

 private:
  testing_support::TempFolder folder_;
  std::string input_;
  std::string audio_ = "null";
  bool snapshots_ = true;
  bool stderr_ = false;
  uid_t runAs_ = uid_t(-1);
};

// A copy of the program folder the build makes: the executable, the plug-ins, the default
// settings, the skin, the demo town with its demo track, the prompts. What runs of the build's
// folder left there (the log, the caches, the last route, saved collections) is not copied.
class DefaultProgramFolder : public ProgramRun {
 public:
  DefaultProgramFolder() {
    namespace fs = std::filesystem;
    static const char* const kLeftByRuns[] = {"tracer.txt",    "nivalo.lock",   "lastroute.idx",
                                              "address.idx",   "globadj.idx",   "~search~.tmp",
                                              "favorites.xml", "waypoints.wpt", "peers.xml",
                                              "Tracks",        "snap",          "stdout.txt"};
    const fs::path from = NIVALO_PROGRAM_DIR;
    for (auto e = fs::recursive_directory_iterator(from); e != fs::recursive_directory_iterator();
         ++e) {
      const std::string name = e->path().filename();
      if (std::find(std::begin(kLeftByRuns), std::end(kLeftByRuns), name) !=
          std::end(kLeftByRuns)) {
        if (e->is_directory()) e.disable_recursion_pending();
        continue;
      }
      const fs::path to = fs::path(folder().native()) / fs::relative(e->path(), from);
      if (e->is_directory())
        fs::create_directories(to);
      else
        fs::copy_file(e->path(), to, fs::copy_options::overwrite_existing);
    }
  }
};

// Pixels of the followed route's colour (the day skin's routecolor C800C8) in a snapshot, or in
// the rectangle left, top, right, bottom of it.
inline size_t RoutePixels(const std::string& png, const std::vector<int>& r = {}) {
  platform::RgbImage image;
  EXPECT_TRUE(platform::ReadPngRgb(png, image)) << png;
  const int left = r.empty() ? 0 : std::max(r[0], 0), top = r.empty() ? 0 : std::max(r[1], 0);
  const int right = r.empty() ? image.width - 1 : std::min(r[2], image.width - 1);
  const int bottom = r.empty() ? image.height - 1 : std::min(r[3], image.height - 1);
  size_t n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      n += std::abs(p[0] - 204) < 8 && p[1] < 12 && std::abs(p[2] - 204) < 8;
    }
  return n;
}

// Pixels within `tolerance` of the colour `rgb` in each channel, inside the rectangle left, top,
// right, bottom of a snapshot.
inline int PixelsNear(const std::string& png, const std::vector<int>& r,
                      const std::vector<int>& rgb, int tolerance) {
  platform::RgbImage image;
  EXPECT_TRUE(platform::ReadPngRgb(png, image)) << png;
  int n = 0;
  for (int y = std::max(r[1], 0); y <= r[3] && y < image.height; ++y)
    for (int x = std::max(r[0], 0); x <= r[2] && x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      n += std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
           std::abs(p[2] - rgb[2]) <= tolerance;
    }
  return n;
}

// The pixels of the status line's text colour (202020; the map's own labels are 141414) inside
// a rectangle of a snapshot.
inline int StatusTextPixels(const std::string& png, const std::vector<int>& r) {
  return PixelsNear(png, r, {32, 32, 32}, 2);
}

// The nodes of a route file.
inline std::vector<RouteNode> RouteNodes(const std::string& path) {
  const std::string bytes = Slurp(path);
  std::vector<RouteNode> nodes;
  EXPECT_TRUE(
      ManualRoute::ParseFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nodes))
      << path;
  return nodes;
}

}  // namespace program_test

}  // namespace nivalo
