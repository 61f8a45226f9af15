// The frame buffer's and the window's stand-in for a window that is minimised where nothing lies
// behind the program, or whose screen is switched off: the screen goes blank and the next press
// or key brings the program back.
#include "platform/display_backend.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

using Kind = InputEvent::Kind;

// The defaults let a key leave out its point; a stylus event has to pass 0 as its key to reach x
// and y.
InputEvent Ev(Kind kind, uint32_t key = 0, int32_t x = 0, int32_t y = 0) {
  return InputEvent{kind, key, x, y};
}

TEST(FbDisplayWake, APressOnABlankScreenOnlyBringsTheProgramBack) {
  // A key press would wake the screen if it were looked at, so this one, placed at index 0, shows
  // that events before the given start are neither acted on nor removed.
  const InputEvent kept = Ev(Kind::KeyDown, 'Q');  // polled before: not the blank screen's
  const InputEvent shown = Ev(Kind::Shown);
  const struct {
    const char* name;
    std::vector<InputEvent> input;
    // What must remain after the kept event. The waking press gives way to Shown, and its release
    // is dropped if it came in the same poll; later input, such as the 'A' after the tap, is
    // passed on.
    std::vector<InputEvent> handedOn;
    bool woke, releasePending;
  } cases[] = {
      {"a move wakes nothing", {Ev(Kind::StylusMove, 0, 5, 5)}, {}, false, false},
      {"a tap wakes the screen and is not a tap",
       {Ev(Kind::StylusDown, 0, 5, 5), Ev(Kind::StylusUp, 0, 5, 5), Ev(Kind::KeyDown, 'A')},
       {shown, Ev(Kind::KeyDown, 'A')}, true, false},
      {"a press held on: its release is still to come",
       {Ev(Kind::StylusDown, 0, 5, 5), Ev(Kind::StylusMove, 0, 6, 6)},
       {shown, Ev(Kind::StylusMove, 0, 6, 6)}, true, true},
      {"a key", {Ev(Kind::KeyDown, 0x26), Ev(Kind::KeyUp, 0x26)}, {shown}, true, false},
      {"the window's own news is no input",
       {Ev(Kind::Exposed), Ev(Kind::StylusMove, 0, 5, 5), Ev(Kind::Quit)},
       {Ev(Kind::Exposed), Ev(Kind::Quit)}, false, false},
      {"a mouse button",
       {Ev(Kind::ButtonDown, InputEvent::kButtonRight), Ev(Kind::ButtonUp, InputEvent::kButtonRight)},
       {shown}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InputEvent> events{kept};
    events.insert(events.end(), c.input.begin(), c.input.end());
    // Fresh for each case, as the call changes both the list and this flag in place. It ends up
    // true only where the press has no release yet, as in the held one.
    bool releasePending = false;
    EXPECT_EQ(WakeOnPress(events, 1, true, releasePending), c.woke);
    std::vector<InputEvent> want{kept};
    want.insert(want.end(), c.handedOn.begin(), c.handedOn.end());
    EXPECT_EQ(events, want);
    EXPECT_EQ(releasePending, c.releasePending);
  }
}

TEST(FbDisplayWake, TheWakingPressesReleaseIsSwallowedInALaterPoll) {
  // The flag carried over from the earlier poll takes out just the first release. The move before
  // it stays, and the press after it is an ordinary one, since the screen is no longer blank: no
  // Shown is put in and the call returns false.
  std::vector<InputEvent> events{Ev(Kind::StylusMove, 0, 7, 7), Ev(Kind::StylusUp, 0, 7, 7),
                                 Ev(Kind::StylusDown, 0, 9, 9)};
  bool releasePending = true;
  EXPECT_FALSE(WakeOnPress(events, 0, false, releasePending));
  EXPECT_EQ(events, (std::vector<InputEvent>{Ev(Kind::StylusMove, 0, 7, 7),
                                             Ev(Kind::StylusDown, 0, 9, 9)}));
  EXPECT_FALSE(releasePending);
}

}  // namespace
}  // namespace platform
