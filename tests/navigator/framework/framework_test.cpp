// The application framework on the headless window: start-up results, the frame step, input
// dispatch, suspend and resume.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "navigator/app_framework.h"
#include "platform/exit_signal.h"
#include "platform/headless_display.h"
#include "platform/input_source.h"

namespace nivalo {
namespace {

// Stands in for a real application: it records the calls the framework makes and steers the run
// through public fields, which a test sets before Run(). A run ends from inside, when ProcessFrame
// calls RequestExit() on reaching stopAfter.
class TestApp : public AppFramework {
 public:
  TestApp(platform::DisplayBackend* window, std::unique_ptr<platform::InputSource> input,
          AppStartupParams params)
      : AppFramework(window, std::move(input), params) {}
  HRESULT Startup(DisplaySurface*) override {
    ++startups;
    return startupResult;
  }
  HRESULT Restore(DisplaySurface*) override { return 0; }
  HRESULT ProcessFrame(Surface* back, uint32_t flags) override {
    // The size is read before this frame is added, so onFrame gets a zero-based frame number: 0 in
    // the first frame, 1 in the second.
    if (onFrame) onFrame(flagsSeen.size());
    EXPECT_NE(back, nullptr);
    flagsSeen.push_back(flags);
    // This frame is already counted here. With stopAfter at 3 the exit is requested during the
    // third frame, which still returns its own status.
    if (static_cast<int>(flagsSeen.size()) >= stopAfter) RequestExit();
    return frameResult;
  }
  HRESULT KeyDown(uint32_t key, const KeyMap*) override {
    keys.push_back(key);
    return 0;
  }
  HRESULT StylusDown(int32_t x, int32_t y) override {
    taps.push_back({x, y});
    return 0;
  }
  HRESULT StylusMove(int32_t x, int32_t y) override {
    moves.push_back({x, y});
    // Sampled inside the callback because the button goes back to 0 once a drag is released. Entry
    // i belongs to moves[i].
    buttonsAtMoves.push_back(stylusButton());
    return 0;
  }
  void Deactivate() override { ++deactivations; }
  void Activate() override { ++activations; }
  using AppFramework::stylusButton;

  HRESULT startupResult = 0;
  HRESULT frameResult = 0;
  int stopAfter = 3;
  int startups = 0, deactivations = 0, activations = 0;
  std::vector<uint32_t> flagsSeen;
  std::vector<uint32_t> keys;
  std::vector<POINT> taps;
  std::vector<POINT> moves;
  std::vector<int> buttonsAtMoves;
  std::function<void(size_t frame)> onFrame;  // called first in each frame
};

AppStartupParams Params() {
  AppStartupParams p;
  p.title = u"Nivalo test";
  p.framesPerSecond = 0;  // unpaced: the tests do not wait for frame times
  p.width = 240;
  p.height = 320;
  return p;
}

struct Fixture {
  explicit Fixture(const std::string& script = "") {
    // Removed before the app is built, so that a value inherited from the shell or left by another
    // test cannot influence the run.
    unsetenv("NIVALO_FRAMES");
    std::string error;
    std::unique_ptr<platform::InputSource> input;
    // Without a script the pointer stays null, and the app runs with no input source.
    if (!script.empty()) input = platform::ScriptedInput::Parse(script, error);
    app = std::make_unique<TestApp>(&window, std::move(input), Params());
  }
  // Declared before app, which keeps a raw pointer to it: members are destroyed in reverse order,
  // so the app goes first.
  platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(240, 320)};
  std::unique_ptr<TestApp> app;
};

TEST(AppFramework, AGoodRunProcessesFramesAndAnswersZero) {
  Fixture f;
  EXPECT_EQ(f.app->Run(), 0);
  EXPECT_EQ(f.app->startups, 1);
  ASSERT_EQ(f.app->flagsSeen.size(), 3u);
  EXPECT_EQ(f.app->flagsSeen[0], 0u);  // the first frame has no flags
  EXPECT_TRUE(f.app->errorText().empty());
}

TEST(AppFramework, AFailedStartupRunsNoFrameAndIsReportedAsAFailure) {
  Fixture f;
  f.app->startupResult = E_FAIL_STATUS;
  EXPECT_LT(f.app->Run(), 0);
  EXPECT_TRUE(f.app->flagsSeen.empty());
}

TEST(AppFramework, AFailingFrameEndsTheLoopWithItsStatus) {
  Fixture f;
  f.app->frameResult = GFX_E_DISPLAY_LOST;
  // Far above the one frame expected, so that the end of the loop can come from the failing status
  // and not from the frame count.
  f.app->stopAfter = 100;
  EXPECT_EQ(f.app->Run(), GFX_E_DISPLAY_LOST);
  EXPECT_EQ(f.app->flagsSeen.size(), 1u);
}

TEST(AppFramework, AWindowThatCannotOpenGivesTheMessage) {
  Fixture f;
  // Opening the window comes before Startup(), so this failure has to leave startups at 0.
  f.window.SetWindowExists(false);
  EXPECT_LT(f.app->Run(), 0);
  EXPECT_EQ(f.app->startups, 0);
  // The message has 23 characters and the line break is the 24th. The error code that follows is
  // left out of the comparison.
  EXPECT_EQ(f.app->errorText().substr(0, 24), u"Could not open display.\n");
}

TEST(AppFramework, FrameSkipSkipsProcessingButNotTheStep) {
  Fixture f;
  // A skip of 0 is refused with a failure status; 3 is accepted.
  EXPECT_EQ(f.app->SetFrameSkip(0), E_FAIL_STATUS);
  EXPECT_EQ(f.app->SetFrameSkip(3), 0);
  f.app->stopAfter = 2;
  EXPECT_EQ(f.app->Run(), 0);
  // TestApp counts ProcessFrame calls, so stopAfter = 2 means two processed frames, however many
  // steps were skipped between them. framesProcessed() has to agree with that count.
  EXPECT_EQ(f.app->flagsSeen.size(), 2u);
  EXPECT_EQ(f.app->framesProcessed(), 2u);
}

TEST(AppFramework, ErrorTexts) {
  Fixture f;
  // A null text is reported as a failure, yet errorText() is still replaced by a fixed message.
  EXPECT_EQ(f.app->FormatError(nullptr, 0), E_FAIL_STATUS);
  EXPECT_EQ(f.app->errorText(), u"Invalid error code description.");
  EXPECT_EQ(f.app->FormatError(u"Could not open display.", E_FAIL_STATUS), 0);
  EXPECT_EQ(f.app->errorText(), u"Could not open display.\nError code=0x80004005.");
  // This status has a message of its own, which replaces the caller's text: the "x" does not
  // appear, nor does a code line.
  f.app->FormatError(u"x", GFX_E_NOT_16BIT);
  EXPECT_EQ(f.app->errorText(), u"This application requires a 16-bit Pocket PC or Smartphone.");
}

TEST(AppFramework, InputReachesTheHandlersAndKey0x84DoesNot) {
  Fixture f("0 key 0x84\n0 key UP\n1 tap 10 20\n");
  f.app->stopAfter = 4;
  EXPECT_EQ(f.app->Run(), 0);
  // Two keys are sent and one arrives: 0x26, the virtual-key code for Up.
  EXPECT_EQ(f.app->keys, std::vector<uint32_t>{0x26});
  ASSERT_EQ(f.app->taps.size(), 1u);
  EXPECT_EQ(f.app->taps[0].x, 10);
  EXPECT_EQ(f.app->taps[0].y, 20);
}

struct WheelCall {
  WheelModifiers modifiers;
  int32_t delta, x, y;
};
// Global because the handler is a plain function that cannot capture a test's locals. It outlives
// a single test, so its user clears it first.
std::vector<WheelCall> g_wheel;
void RecordWheel(AppFramework*, const WheelModifiers* m, int32_t delta, int32_t x, int32_t y) {
  // Copies the modifiers, so the record does not depend on the pointer staying valid after the
  // call.
  g_wheel.push_back({*m, delta, x, y});
}

TEST(AppFramework, TheWheelReachesItsHandlerWithTheHeldKeys) {
  g_wheel.clear();
  Fixture f("0 wheel 120 10 20\n1 wheel -240 30 40 12\n");
  f.app->stopAfter = 3;
  EXPECT_EQ(f.app->Run(), 0);
  EXPECT_TRUE(g_wheel.empty());  // no handler: the wheel is ignored
  // The same script is run again, now with a handler, so the difference between the two runs comes
  // from SetWheelHandler alone.
  Fixture g("0 wheel 120 10 20\n1 wheel -240 30 40 12\n");
  g.app->SetWheelHandler(RecordWheel);
  g.app->stopAfter = 3;
  EXPECT_EQ(g.app->Run(), 0);
  ASSERT_EQ(g_wheel.size(), 2u);
  EXPECT_EQ(g_wheel[0].delta, 120);
  EXPECT_EQ(g_wheel[0].modifiers.shift, 0);
  EXPECT_EQ(g_wheel[1].delta, -240);
  EXPECT_EQ(g_wheel[1].x, 30);
  EXPECT_EQ(g_wheel[1].y, 40);
  // The script's last number, 12, is 4 + 8: shift and control are held, and the left button is
  // not.
  EXPECT_EQ(g_wheel[1].modifiers.shift, 1);    // 4
  EXPECT_EQ(g_wheel[1].modifiers.control, 1);  // 8
  EXPECT_EQ(g_wheel[1].modifiers.left, 0);
}

TEST(AppFramework, TheRightAndMiddleButtonsAreTheStylusButtonDuringTheirDrags) {
  // The first drag gives one move to its start and two steps, the second one move to its start and
  // one step: 3 + 2 = 5 moves. The right button reads as 2 and the middle one as 3.
  Fixture f("0 drag 10 10 20 10 2 right\n6 drag 5 5 5 9 1 middle\n");
  f.app->stopAfter = 10;
  EXPECT_EQ(f.app->Run(), 0);
  EXPECT_TRUE(f.app->taps.empty());  // no stylus press
  // The pointer's move to the start comes with no button; the drag's moves with the right one,
  // then the middle one.
  EXPECT_EQ(f.app->buttonsAtMoves, (std::vector<int>{0, 2, 2, 0, 3}));
  ASSERT_EQ(f.app->moves.size(), 5u);
  // Index 2 is the last step of the first drag, which ends at x = 20.
  EXPECT_EQ(f.app->moves[2].x, 20);
  EXPECT_EQ(f.app->stylusButton(), 0);  // released
}

TEST(AppFramework, MinimisingTakesTheWindowAwayAndItsReturnShowsThePictureAgain) {
  Fixture f;
  TestApp& app = *f.app;
  platform::HeadlessDisplay& window = f.window;
  using Kind = platform::InputEvent::Kind;
  int presented = 0;
  app.onFrame = [&](size_t frame) {
    if (frame == 0) {
      app.RequestMinimize();
      // Read while frame 0 is still being processed. The equal count in frame 1 therefore also
      // shows that frame 0's own picture was not presented after the request.
      presented = window.presentedFrames();
      return;
    }
    // Frame 1 is processed even though the window is away; the checks below depend on that.
    EXPECT_FALSE(app.active());
    EXPECT_EQ(window.minimizeCalls(), 1);
    // Nothing is shown while the window is away.
    app.HandleEvent(platform::InputEvent{Kind::Exposed});
    EXPECT_EQ(window.presentedFrames(), presented);
    // The user brings it back: the back buffer is shown at once, before any frame is drawn.
    app.HandleEvent(platform::InputEvent{Kind::Shown});
    EXPECT_TRUE(app.active());
    EXPECT_EQ(window.presentedFrames(), presented + 1);
    app.HandleEvent(platform::InputEvent{Kind::Exposed});
    EXPECT_EQ(window.presentedFrames(), presented + 2);
    // A second start's request brings it to the front as well.
    app.HandleMessage(WindowMessage::Minimize);
    app.HandleMessage(WindowMessage::Restore);
    EXPECT_EQ(window.minimizeCalls(), 2);
    // The count is 1 after both returns, so the Shown event did not raise the window itself; the
    // Restore message did.
    EXPECT_EQ(window.bringToFrontCalls(), 1);
    EXPECT_EQ(window.presentedFrames(), presented + 3);
  };
  app.stopAfter = 2;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.flagsSeen.size(), 2u);
}

class SignallingApp : public TestApp {
 public:
  using TestApp::TestApp;
  HRESULT ProcessFrame(Surface* back, uint32_t flags) override {
    // raise() returns after the handler has run, so the signal arrives at the start of the third
    // frame, which then completes normally.
    if (flagsSeen.size() == 2) raise(SIGTERM);
    return TestApp::ProcessFrame(back, flags);
  }
  void AtExit() override { ++exits; }
  int exits = 0;
};

TEST(AppFramework, ATerminationSignalEndsTheLoopAsTheExitCommandDoes) {
  // Must come before the raise: with the default action SIGTERM would end the whole test process.
  platform::ListenForExitSignals();
  unsetenv("NIVALO_FRAMES");
  platform::HeadlessDisplay window{platform::HeadlessConfig::Portrait565(240, 320)};
  SignallingApp app(&window, nullptr, Params());
  // Too high to be reached, so the exit has to come from the signal.
  app.stopAfter = 1000;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.flagsSeen.size(), 3u);  // the frame that got the signal ends, no further one
  EXPECT_EQ(app.exits, 1);
  // Puts the default action back, so that later tests in this process can be terminated as usual.
  std::signal(SIGTERM, SIG_DFL);
}

TEST(AppFramework, HidingSuspendsAndShowingResumesOnce) {
  Fixture f;
  f.app->Run();
  using Kind = platform::InputEvent::Kind;
  platform::InputEvent hidden{Kind::Hidden}, shown{Kind::Shown};
  f.app->HandleEvent(hidden);
  // The repeated event must change nothing: deactivations stays at 1, and the same holds for the
  // second shown event and activations.
  f.app->HandleEvent(hidden);
  EXPECT_FALSE(f.app->active());
  EXPECT_EQ(f.app->deactivations, 1);
  f.app->HandleEvent(shown);
  f.app->HandleEvent(shown);
  EXPECT_TRUE(f.app->active());
  EXPECT_EQ(f.app->activations, 1);
  // The system hid the window: it is not minimised on top of that.
  EXPECT_EQ(f.window.minimizeCalls(), 0);
  platform::InputEvent quit{Kind::Quit};
  f.app->HandleEvent(quit);
  EXPECT_TRUE(f.app->exitRequested());
}

}  // namespace
}  // namespace nivalo
