// The real nivalo executable on a temporary program folder: start-up, frames, exit, files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "platform/png_file.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

const char kScreenXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<screens>
  <resolution name="480x640">
    <menu>menu.xml</menu>
    <splashscreen>splash.png</splashscreen>
    <textcoord>0, 300, 480, 320</textcoord>
    <pointer>pointer.png</pointer>
    <squareage>9</squareage>
    <squarecount>3.5</squarecount>
  </resolution>
</screens>
)";

const char kConfigXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<config><vehicle>5</vehicle><mapdirectory>Maps\</mapdirectory><dayskin>day.skn</dayskin>
<nightskin>night.skn</nightskin><maporientation>2</maporientation>
<navigation><scale>2.5</scale><axy>30</axy><viewpos>37.6, 55.7</viewpos><maxfps>20</maxfps></navigation></config>
)";

struct RunResult {
  int status = -1;  // exit status, -1 when killed by a signal
  std::string out;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A program folder with the executable, the font, the screen description and the settings.
class ProgramFolder {
 public:
  ProgramFolder() {
    fs::copy_file(NIVALO_PROGRAM_DIR "/nivalo", folder_.Path("nivalo"));
    fs::copy_file(NIVALO_FONT, folder_.Path("DejaVuSans.ttf"));
    // The map's background colour is the skin's.
    fs::copy_file(NIVALO_SOURCE_DIR "/data/day.skn", folder_.Path("day.skn"));
    folder_.WriteFile("screen.xml", kScreenXml);
    folder_.WriteFile("config.xml", kConfigXml);
    folder_.MakeDir("Maps");
    folder_.MakeDir("snap");
  }
  void CopyPlugins() {
    fs::copy(NIVALO_PROGRAM_DIR "/Plugins", folder_.Path("Plugins"), fs::copy_options::recursive);
  }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  const TempFolder& folder() const { return folder_; }
  std::string Log() const { return Slurp(folder_.Path("tracer.txt")); }

  // Starts nivalo headless; the caller waits for it.
  pid_t Start(int frames, const char* display = "headless") const {
    std::string out = folder_.Path("stdout.txt");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("NIVALO_DISPLAY", display, 1);
      setenv("NIVALO_FRAMES", std::to_string(frames).c_str(), 1);
      setenv("NIVALO_SNAPSHOT", folder_.Path("snap").c_str(), 1);
      setenv("NIVALO_AUDIO", "null", 1);
      unsetenv("NIVALO_INPUT");
      // The X and GL libraries that SDL loads and unloads again leave allocations that the leak
      // checker cannot attribute; the headless runs keep the leak check of the program's own.
      if (std::string(display) == "sdl") setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      if (!freopen(out.c_str(), "a", stdout)) _exit(126);
      std::string exe = folder_.Path("nivalo");
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  RunResult Run(int frames, const char* display = "headless") const {
    RunResult r;
    r.status = Wait(Start(frames, display));
    r.out = Slurp(folder_.Path("stdout.txt"));
    return r;
  }

 private:
  TempFolder folder_;
};

// The lines of `log` contain `expected` in this order.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = log.find(line, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\"\n" << log;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

TEST(NivaloProgram, StartsRunsFramesAndSavesSettings) {
  ProgramFolder p;
  p.CopyPlugins();
  RunResult r = p.Run(30);
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  EXPECT_NE(r.out.find("Selected menu: menu.xml"), std::string::npos) << r.out;
  EXPECT_TRUE(InOrder(p.Log(),
                      {"Nivalo v.0.9.6", "OEM: ", "Platform: ", "Free memory ", "Disk free ",
                       "Resolution: 480x640", "Loading plugins...", "Plugins loaded: 2",
                       "Loading plugins done", "Run main loop", "Loading fonts", "Loading maps",
                       "Loading tracks", "Loading waypoints", "Loading speedcam",
                       "Try to load demo track...", "Detect coords source...", "Loading menu",
                       "Init search keyboard", "Loading typesdesc.xml", "Loading Guide",
                       "Loading favorites", "Start-up done", "Main loop ended with status 0x0",
                       "Exit"}));
  // The settings read at start-up are written back at exit.
  AppSettings saved;
  ASSERT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1);
  EXPECT_EQ(saved.vehicle, 5);
  EXPECT_EQ(saved.maporientation, 2);
  EXPECT_EQ(saved.dayskin, u"day.skn");
  EXPECT_FLOAT_EQ(saved.scale, 2.5f);
  // Frames were presented: the snapshots have the screen's size and something drawn.
  std::vector<std::string> shots;
  for (const auto& e : fs::directory_iterator(p.Path("snap"))) shots.push_back(e.path());
  ASSERT_FALSE(shots.empty());
  std::sort(shots.begin(), shots.end());
  platform::RgbImage image;
  ASSERT_TRUE(platform::ReadPngRgb(shots.back(), image));
  EXPECT_EQ(image.width, 480);
  EXPECT_EQ(image.height, 640);
  // The frame is painted (background and text), not left as the splash's black.
  size_t dark = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    if (image.rgb[i] < 64 && image.rgb[i + 1] < 64 && image.rgb[i + 2] < 64) ++dark;
  EXPECT_GT(dark, 0u);
  EXPECT_LT(dark, image.rgb.size() / 3 / 10);
  const char* keep = std::getenv("NIVALO_TEST_ARTEFACTS");
  std::string artefacts = keep ? keep : NIVALO_ARTEFACT_DIR;
  fs::create_directories(artefacts);
  fs::copy_file(shots.back(), artefacts + "/nivalo_headless.png",
                fs::copy_options::overwrite_existing);
}

// Damaged or missing data files: each is said in the log and the program still runs and exits
// cleanly.
TEST(NivaloProgram, DamagedOrMissingFilesAreReportedAndTheRunGoesOn) {
  struct Case {
    const char* name;
    void (*damage)(const ProgramFolder&);
    const char* message;
  };
  const Case cases[] = {
      {"no maps", [](const ProgramFolder& p) { fs::remove_all(p.Path("Maps")); }, "Map folder: "},
      {"no font", [](const ProgramFolder& p) { fs::remove(p.Path("DejaVuSans.ttf")); },
       "DejaVuSans.ttf cannot be loaded"},
      {"no screen.xml", [](const ProgramFolder& p) { fs::remove(p.Path("screen.xml")); },
       "screen.xml cannot be read"},
      {"bad screen.xml",
       [](const ProgramFolder& p) { p.folder().WriteFile("screen.xml", "<screens><resolution"); },
       "screen.xml cannot be read"},
      {"bad config.xml",
       [](const ProgramFolder& p) { p.folder().WriteFile("config.xml", "<config><vehicle>5</con"); },
       "config.xml cannot be read"},
      {"no plug-ins", [](const ProgramFolder&) {}, "Plugins loaded: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder p;
    c.damage(p);
    RunResult r = p.Run(5);
    EXPECT_EQ(r.status, 0) << r.out << p.Log();
    std::string log = p.Log();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_NE(log.find("Start-up done"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(p.Path("config.xml")));
  }
}

TEST(NivaloProgram, ASecondInstanceLeavesAndTheFirstStays) {
  ProgramFolder p;
  pid_t first = p.Start(150);  // five seconds of frames
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.Log().find("Start-up done") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(p.Log().find("Start-up done"), std::string::npos) << p.Log();
  std::string logBefore = p.Log();

  RunResult second = p.Run(5);
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("Nivalo is running already"), std::string::npos) << second.out;
  EXPECT_EQ(kill(first, 0), 0) << "the first instance ended";
  // The second wrote nothing into the first's log.
  EXPECT_EQ(p.Log().compare(0, logBefore.size(), logBefore), 0);

  EXPECT_EQ(ProgramFolder::Wait(first), 0);
  EXPECT_NE(p.Log().find("Main loop ended with status 0x0"), std::string::npos);
}

// Under a display server (xvfb-run in CI) the same start opens the SDL2 window.
TEST(NivaloProgram, OpensTheSdlWindowUnderADisplayServer) {
  const char* x = std::getenv("DISPLAY");
  if (!x || !*x) GTEST_SKIP() << "no display server (DISPLAY is unset); run under xvfb-run";
  ProgramFolder p;
  RunResult r = p.Run(30, "sdl");
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  EXPECT_NE(p.Log().find("Start-up done"), std::string::npos) << p.Log();
  // The window's last picture, read back from the window when it closed, is kept.
  platform::RgbImage image;
  ASSERT_TRUE(platform::ReadPngRgb(p.Path("snap/window.png"), image));
  EXPECT_EQ(image.width, 480);
  EXPECT_EQ(image.height, 640);
  const char* keep = std::getenv("NIVALO_TEST_ARTEFACTS");
  std::string artefacts = keep ? keep : NIVALO_ARTEFACT_DIR;
  fs::create_directories(artefacts);
  fs::copy_file(p.Path("snap/window.png"), artefacts + "/nivalo_sdl_window.png",
                fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace nivalo
