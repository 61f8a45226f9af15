/*
 * Checks how script text turns into input events tied to frame numbers, and how polling hands them
 * out. Parse yields a script object, or null with an error that names the line. The schedule tests
 * look at the parsed list directly, while the Poll tests step through frames and look at what
 * arrives, in one case mixed with events from a window.
 */
#include <gtest/gtest.h>

#include "platform/headless_display.h"
#include "platform/input_source.h"

namespace nivalo {

using platform::InputEvent;
using platform::ScriptedInput;
using K = InputEvent::Kind;

namespace {
std::vector<std::pair<uint32_t, InputEvent>> Schedule(const char* text) {
  std::string error;
  auto script = ScriptedInput::Parse(text, error);
  EXPECT_NE(script, nullptr) << error;
  // A failed parse has been reported by now; the empty list lets the caller's comparison fail
  // instead of using a null script.
  return script ? script->schedule() : std::vector<std::pair<uint32_t, InputEvent>>{};
}
}  // namespace

TEST(InputScriptTest, CommandsBecomeEventsAtTheirFrames) {
  const auto s = Schedule(
      "# a tap, keys and a drag\n"
      "5 tap 100 200\n"
      "3 key up   # folded to upper case\n"
      "7 drag 0 0 30 -60 3\n"
      "20 keydown 0x41\n"
      "21 keyup f2\n"
      "25 wheel -240 50 60 4\n"
      "26 wheel 120 1 2\n"
      "30 quit\n");
  // Sorted by frame, not by script line. A key or tap lasts one frame, so "3 key up" is released
  // at 4. The drag presses at 7, then moves in three steps of (10, -20) at 8, 9 and 10, and its
  // release shares frame 10 with the last move.
  const std::vector<std::pair<uint32_t, InputEvent>> want{
      {3, {K::KeyDown, 0x26, 0, 0}},     {4, {K::KeyUp, 0x26, 0, 0}},
      {5, {K::StylusDown, 0, 100, 200}}, {6, {K::StylusUp, 0, 100, 200}},
      {7, {K::StylusDown, 0, 0, 0}},     {8, {K::StylusMove, 0, 10, -20}},
      {9, {K::StylusMove, 0, 20, -40}},  {10, {K::StylusMove, 0, 30, -60}},
      {10, {K::StylusUp, 0, 30, -60}},   {20, {K::KeyDown, 0x41, 0, 0}},
      {21, {K::KeyUp, 0x71, 0, 0}},      {25, {K::Wheel, 4, 50, 60, -240}},
      {26, {K::Wheel, 0, 1, 2, 120}},    {30, {K::Quit, 0, 0, 0}}};
  EXPECT_EQ(s, want);
}

TEST(InputScriptTest, MouseButtonsPressAndDragWhereThePointerCameToRest) {
  const uint32_t right = InputEvent::kButtonRight, middle = InputEvent::kButtonMiddle;
  const auto s = Schedule(
      "4 drag 10 20 30 40 2 right\n"
      "9 drag 0 0 0 -20 middle\n"
      "30 down 5 6 right\n"
      "31 up 7 8 middle\n");
  // A button drag first moves the pointer to the start and presses one frame later, so its steps
  // begin two frames after the command: 4 moves, 5 presses, 6 and 7 step, and 7 also releases.
  std::vector<std::pair<uint32_t, InputEvent>> want{
      {4, {K::StylusMove, 0, 10, 20}},    {5, {K::ButtonDown, right, 10, 20}},
      {6, {K::StylusMove, 0, 20, 30}},    {7, {K::StylusMove, 0, 30, 40}},
      {7, {K::ButtonUp, right, 30, 40}},  {9, {K::StylusMove, 0, 0, 0}},
      {10, {K::ButtonDown, middle, 0, 0}}};
  // With no step count given the drag takes ten steps, so 20 pixels up become 2 a frame, at frames
  // 11 to 20.
  for (int32_t i = 1; i <= 10; ++i) want.push_back({uint32_t(10 + i), {K::StylusMove, 0, 0, -2 * i}});
  want.push_back({20, {K::ButtonUp, middle, 0, -20}});
  want.push_back({30, {K::ButtonDown, right, 5, 6}});
  want.push_back({31, {K::ButtonUp, middle, 7, 8}});
  EXPECT_EQ(s, want);
}

// A window that reports what the test puts into it.
class ReportingWindow : public platform::HeadlessDisplay {
 public:
  ReportingWindow() : HeadlessDisplay(platform::HeadlessConfig::Portrait565(8, 8)) {}
  void PollInput(std::vector<InputEvent>& events) override {
    events.insert(events.end(), reported.begin(), reported.end());
    // Emptied once handed over, so a second poll does not repeat the events.
    reported.clear();
  }
  std::vector<InputEvent> reported;
};

TEST(InputScriptTest, AScriptedRunStillHearsItsWindowButNotItsKeysAndPointer) {
  std::string error;
  auto script = ScriptedInput::Parse("0 key A\n", error);
  ASSERT_NE(script, nullptr) << error;
  ReportingWindow window;
  script->TakeWindowEventsOf(&window);
  window.reported = {{K::KeyDown, 'B', 0, 0}, {K::Hidden}, {K::StylusDown, 0, 1, 2},
                     {K::Shown},           {K::Exposed}, {K::ButtonDown, 2, 1, 2},
                     {K::Quit}};
  std::vector<InputEvent> events;
  script->Poll(0, events);
  // Window events come ahead of the script's own. The window's key and pointer events are dropped,
  // and the release of 'A' is missing because it is due at frame 1.
  const std::vector<InputEvent> want{{K::Hidden}, {K::Shown}, {K::Exposed}, {K::Quit},
                                     {K::KeyDown, 'A', 0, 0}};
  EXPECT_EQ(events, want);
}

TEST(InputScriptTest, PollDeliversEachFrameOnce) {
  std::string error;
  auto script = ScriptedInput::Parse("2 tap 1 1\n2 key A\n", error);
  ASSERT_NE(script, nullptr);
  std::vector<InputEvent> events;
  script->Poll(0, events);
  script->Poll(1, events);
  EXPECT_TRUE(events.empty());
  script->Poll(2, events);
  // Both commands start at frame 2 and arrive in script order; their releases are due at frame 3.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, K::StylusDown);
  EXPECT_EQ(events[1].key, uint32_t('A'));
  events.clear();
  script->Poll(5, events);  // frame 3 was skipped: its events still come
  EXPECT_EQ(events.size(), 2u);
  events.clear();
  script->Poll(5, events);
  EXPECT_TRUE(events.empty());
}

TEST(InputScriptTest, BadLinesAreNamed) {
  // Blank lines count towards the line number, as the second case shows. Others cover values out
  // of range, such as a frame beyond 32 bits, a zero step count, and a button name on commands
  // that take none.
  const struct {
    const char* text;
    int line;
  } cases[] = {{"tap 1 2\n", 1},
               {"\n\n4 tap 1\n", 3},
               {"1 key NOPE\n", 1},
               {"1 drag 0 0 1 1 0\n", 1},
               {"1 tap 1 999999\n", 1},
               {"-1 quit\n", 1},
               {"1 jump\n", 1},
               {"1 quit now\n", 1},
               {"1 wheel 120 5\n", 1},
               {"1 wheel 120 5 6 200\n", 1},
               {"1 down 1 2 left\n", 1},
               {"1 move 1 2 right\n", 1},
               {"1 tap 1 2 right\n", 1},
               {"1 drag 0 0 1 1 3 right 4\n", 1},
               {"1 drag 0 0 1 1 3 4\n", 1},
               {"1 up right\n", 1},
               {"99999999999 quit\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ScriptedInput::Parse(c.text, error), nullptr);
    EXPECT_NE(error.find("line " + std::to_string(c.line) + ":"), std::string::npos) << error;
  }
}

}  // namespace nivalo
