// The real nivalo executable as a desktop or a frame buffer treats it: ended by a signal, run on
// a screen size that screen.xml does not list, turned and tilted with the right mouse button,
// minimised where no window manager takes the window away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app_settings.h"
#include "navigator/program/journey.h"
#include "navigator/program/program_run.h"
#include "navigator/program/user_run.h"
#include "support/c_locale.h"
// Last: it brings Xlib's macros.
#include "support/window_manager.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::DefaultProgramFolder;
using program_test::RunResult;
using testing_support::WindowManagerStandIn;

// Waits up to `seconds` for `text` in the run's log.
bool LogShows(const DefaultProgramFolder& p, const std::string& text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (p.Log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(NivaloWindowRun, TermAndIntEndTheRunAsTheExitCommandDoesAndTheSettingsAreSaved) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    DefaultProgramFolder p;
    // Written at exit only: the settings of this run are what the exit step saved.
    fs::remove(p.Path("config.xml"));
    const pid_t pid = p.Start(0);  // no frame limit: only the signal ends it
    ASSERT_TRUE(LogShows(p, "Start-up done", 120)) << p.Log();
    ASSERT_EQ(kill(pid, signal), 0);
    EXPECT_EQ(program_test::WaitForProcess(pid, std::chrono::seconds(60)), 0) << p.Log();
    const std::string log = p.Log();
    EXPECT_TRUE(program_test::InOrder(
        log, {"Signal " + std::to_string(signal) + ": the program ends as its exit command ends it",
              "Main loop ended with status 0x0", "Exit"}));
    AppSettings saved;
    EXPECT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1) << "no settings saved";
  }
}

// A closed terminal or a logged-out session hangs up on the program: SIGHUP ends it as SIGTERM
// does, with the exit step's saves. The waypoint and the favourite the user added are saved.
TEST(NivaloWindowRun, AHangUpSavesAndEndsTheRunAsTermDoes) {
  using program_test::Journey;
  using program_test::Script;
  Journey run(program_test::Size{480, 640});
  const program_test::Skin& skin = run.skin();
  const program_test::Point place = run.Map(0.5, 0.45);
  Script script(30);
  script.Tap(place);
  script.Tap(skin.Button("pointtools", "callBackWayPoint"));
  script.Hold(place);
  script.Tap(skin.Button("waypointpanel", "callBackAddToFavorites"));
  script.Wait(15);
  // A route started elsewhere says in the log that the taps before it were taken.
  script.Tap(run.Map(0.3, 0.3));
  script.Tap(skin.Button("pointtools", "callBackRouteStart"));
  run.SetInput(script.text());
  const pid_t pid = run.Start(0);  // no frame limit: only the signal ends it
  ASSERT_TRUE(LogShows(run, "ManualRoute_New", 120)) << "the taps were not taken\n" << run.Log();
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  EXPECT_EQ(program_test::WaitForProcess(pid, std::chrono::seconds(60)), 0) << run.Log();
  EXPECT_TRUE(program_test::InOrder(
      run.Log(), {"Signal " + std::to_string(SIGHUP) + ": the program ends as its exit command ends it",
                  "Main loop ended with status 0x0", "Exit"}))
      << run.Log();
  EXPECT_EQ(program_test::WaypointNames(program_test::Slurp(run.Path("waypoints.wpt"))).size(), 1u)
      << program_test::Slurp(run.Path("waypoints.wpt"));
  // favorites.xml is UTF-16: its ASCII characters are every other byte.
  std::string favourites;
  for (char c : program_test::Slurp(run.Path("favorites.xml")))
    if (c != '\0') favourites += c;
  EXPECT_NE(favourites.find("<poi"), std::string::npos) << favourites;
}

// The program's standard output and error are a pipe whose reader has gone (a launcher that
// stopped reading, a pager left): what the program prints is lost, and the run goes on and
// ends as it would, with the exit step's saves, not killed by SIGPIPE.
TEST(NivaloWindowRun, OutputToAPipeNobodyReadsEndsNothing) {
  DefaultProgramFolder p;
  fs::remove(p.Path("config.xml"));  // written at exit only
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string exe = p.Path("nivalo");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (dup2(ends[1], STDOUT_FILENO) < 0 || dup2(ends[1], STDERR_FILENO) < 0) _exit(126);
    close(ends[0]);
    close(ends[1]);
    setenv("NIVALO_DISPLAY", "headless", 1);
    setenv("NIVALO_FRAMES", "30", 1);
    setenv("NIVALO_AUDIO", "null", 1);
    unsetenv("NIVALO_SNAPSHOT");
    unsetenv("NIVALO_INPUT");
    for (int port = 1; port <= 10; ++port)
      setenv(("NIVALO_COM" + std::to_string(port)).c_str(), "/nonexistent/no-receiver", 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(program_test::WaitForProcess(pid), 0) << "-1: ended by a signal\n" << p.Log();
  EXPECT_TRUE(program_test::InOrder(p.Log(), {"Main loop ended with status 0x0", "Exit"}))
      << p.Log();
  AppSettings saved;
  EXPECT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1) << "no settings saved";
}

// A program that does not end after the first signal is ended at once by a second one of
// either kind: SIGTERM from a desktop logging out, then Ctrl+C.
TEST(NivaloWindowRun, ASecondSignalOfTheOtherKindEndsTheRunAtOnce) {
  DefaultProgramFolder p;
  const pid_t pid = p.Start(0);
  ASSERT_TRUE(LogShows(p, "Start-up done", 120)) << p.Log();
  // Stopped, the program takes both signals when it goes on, before its exit step could end
  // it between them, however fast or slow it runs.
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  status = program_test::WaitForStatus(pid, std::chrono::seconds(60));
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended with exit status " << WEXITSTATUS(status) << "\n"
                                   << p.Log();
  // The kernel hands the two over in its own order.
  EXPECT_TRUE(WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT) << WTERMSIG(status);
}

TEST(NivaloWindowRun, AScreenSizeThatScreenXmlDoesNotListTakesTheNearestListed) {
  DefaultProgramFolder p;
  // A frame buffer's real size, as the headless screen.
  setenv("NIVALO_SCREEN", "1024x600", 1);
  RunResult r = p.Run(10);
  unsetenv("NIVALO_SCREEN");
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  // The 800x480 entry and its screens; it sets its own size.
  EXPECT_EQ(r.out,
            "Selected menu: skin\\menu_800x480.xml\nfullScreen: True\nResolution: 800x480\n");
  EXPECT_TRUE(program_test::InOrder(
      p.Log(), {"Resolution: 1024x600",
                "Resolution 1024x600 is not in screen.xml: the nearest listed, 800x480, is used",
                "Loading menu", "Start-up done"}));
  EXPECT_EQ(p.Log().find("no screens"), std::string::npos) << p.Log();
}

TEST(NivaloWindowRun, TheRightButtonDragTurnsAndTiltsTheMap) {
  // The same run with and without the drags: across the map it turns, down it tilts.
  AppSettings still, dragged;
  for (AppSettings* saved : {&still, &dragged}) {
    DefaultProgramFolder p;
    if (saved == &dragged) p.SetInput("20 drag 200 300 300 300 10 right\n40 drag 240 300 240 360 10 right\n");
    RunResult r = p.Run(60);
    ASSERT_EQ(r.status, 0) << r.out << p.Log();
    ASSERT_EQ(saved->Load(p.folder().device() + u"config.xml"), 1);
  }
  EXPECT_NE(dragged.axy, still.axy);
  EXPECT_LT(dragged.ayzuser, still.ayzuser);
}

// "Свернуть" (here the start key) and "Выключить экран" take the SDL window off the screen
// through the window manager, the second one dark; brought back by the window manager, the
// window shows the program again.
TEST(NivaloWindowRun, AMinimisedSdlWindowIsIconifiedAndShowsTheProgramWhenBroughtBack) {
  const char* display = std::getenv("DISPLAY");
  NIVALO_REQUIRE(display && *display, "a display server (run under xvfb-run)");
  const struct {
    const char* name;
    const char* script;
    bool dark;
  } cases[] = {
      {"minimise", "60 key ENTER\n", false},
      // The main menu's button, then its "Выключить экран" (skin\menu_240x320.xml).
      {"screen off", "60 tap 20 300\n70 tap 170 185\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowManagerStandIn manager;
    ASSERT_TRUE(manager.connected());
    DefaultProgramFolder p;
    p.SetInput(c.script);
    setenv("NIVALO_SCREEN", "240x320", 1);  // the whole window on the test's screen
    const pid_t pid = p.Start(0, "sdl");
    unsetenv("NIVALO_SCREEN");
    const Window window = manager.IconifyRequest(pid, 120);
    EXPECT_NE(window, 0u) << "no request to iconify the window\n" << p.Log();
    if (window != 0) {
      // No window manager took it away yet: the switched-off screen shows as black (once no
      // window of another test lies over it).
      if (c.dark) {
        const auto dark = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        size_t lit = 0;
        while ((lit = manager.LitPixels(window)) != 0 && std::chrono::steady_clock::now() < dark)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(lit, 0u);
      }
      manager.Unmap(window);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      manager.Map(window);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      size_t panel = 0;
      while ((panel = manager.PanelPixels(window)) < 240u * 20 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_GE(panel, 240u * 20) << "the window came back without the program's picture";
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(program_test::WaitForProcess(pid, std::chrono::seconds(60)), 0) << p.Log();
  }
}

// A kiosk: an X server without a window manager. "Свернуть" cannot take the window away: it
// goes dark, the next click brings the program back, and the program takes taps again.
TEST(NivaloWindowRun, MinimisedWithoutAWindowManagerTheWindowGoesDarkUntilTheNextClick) {
  const char* display = std::getenv("DISPLAY");
  NIVALO_REQUIRE(display && *display, "a display server (run under xvfb-run)");
  WindowManagerStandIn x;  // only watches: it takes no window away
  ASSERT_TRUE(x.connected());
  DefaultProgramFolder p;
  const std::string menu = program_test::Slurp(p.Path("skin/menu_240x320.xml"));
  setenv("NIVALO_SCREEN", "240x320", 1);
  const pid_t pid = p.Start(0, "sdl");  // no script: the clicks on the window are the input
  unsetenv("NIVALO_SCREEN");
  ASSERT_TRUE(LogShows(p, "Start-up done", 120)) << p.Log();
  const Window window = x.WindowOf(pid, 30);
  ASSERT_NE(window, 0u);
  // Waits up to 20 s for the window's panel-coloured pixels (the menus' ground) to pass `check`.
  // Other tests' windows may lie over it: it is raised before it is read or clicked.
  auto panel = [&] {
    x.Raise(window);
    return x.PanelPixels(window);
  };
  auto waitFor = [&](const char* what, auto check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t n = panel();
    while (!check(n) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      n = panel();
    }
    EXPECT_TRUE(check(n)) << what << ": " << n << " pixels of the panel colour\n" << p.Log();
  };
  // The main menu's ground covers some 37500 pixels of the window, the map's bars some 15000.
  constexpr size_t kMenu = 30000;
  auto click = [&](const program_test::ScreenPoint& at) {
    x.Raise(window);
    x.Click(window, at.x, at.y);
  };
  click(program_test::ButtonOf(menu, "navigationscreen", "callBackMainMenu"));
  waitFor("the main menu", [&](size_t n) { return n > kMenu; });
  click(program_test::ButtonOf(menu, "main", "callBackMinimize"));
  EXPECT_NE(x.IconifyRequest(pid, 60), 0u) << "no request to iconify the window\n" << p.Log();
  const auto dark = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto lit = [&] {
    x.Raise(window);
    return x.LitPixels(window);
  };
  size_t shown = 0;
  while ((shown = lit()) != 0 && std::chrono::steady_clock::now() < dark)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(shown, 0u) << "the window still shows the program";
  // Any click brings the program back as it was; that click is no tap on the menu.
  click({120, 160});
  waitFor("the main menu again", [&](size_t n) { return n > kMenu; });
  click(program_test::ButtonOf(menu, "main", "callBackNavigation"));
  waitFor("the map after a tap on Карта", [&](size_t n) { return n < kMenu; });
  kill(pid, SIGTERM);
  EXPECT_EQ(program_test::WaitForProcess(pid, std::chrono::seconds(60)), 0) << p.Log();
}

}  // namespace
}  // namespace nivalo
