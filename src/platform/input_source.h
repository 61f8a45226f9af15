// Where the frame loop's device input comes from: the display back end's window, or a script
// (NIVALO_INPUT=file) of taps, drags and keys at given frame numbers, so a whole run can be
// driven without anyone at the screen. NIVALO_FRAMES=n ends such a run after n frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display_backend.h"

namespace platform {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Called once per frame (counted from 0): appends the events of that frame.
  virtual void Poll(uint32_t frame, std::vector<InputEvent>& events) = 0;
};

// The input of the back end's window.
class BackendInput : public InputSource {
 public:
  explicit BackendInput(DisplayBackend& backend) : backend_(backend) {}
  void Poll(uint32_t, std::vector<InputEvent>& events) override { backend_.PollInput(events); }

 private:
  DisplayBackend& backend_;
};

// A script, one command per line ('#' starts a comment):
//   <frame> tap <x> <y>                       stylus down, up one frame later
//   <frame> drag <x0> <y0> <x1> <y1> [<n>] [<button>]
//                                             down, n moves on the next frames (default 10), up;
//                                             with a mouse button, the pointer first moves to
//                                             x0 y0 and the button goes down one frame later
//   <frame> down|move|up <x> <y>              single stylus events (move: also the pointer)
//   <frame> down|up <x> <y> <button>          a mouse button pressed or released
//   A <button> is "right" or "middle".
//   <frame> key <key>                         key down, up one frame later
//   <frame> keydown|keyup <key>
//   <frame> wheel <delta> <x> <y> [<held>]   wheel turn (120 a notch) with the held bits of
//                                             InputEvent's wheel constants
//   <frame> quit
// A key is UP, DOWN, LEFT, RIGHT, ENTER, ESCAPE, SPACE, BACK, F1..F4, a letter or digit, or a
// code such as 0x26. Stylus positions are screen pixels (also where the picture is scaled to
// a screen of another size).
class ScriptedInput : public InputSource {
 public:
  // Parses a script; false with `error` naming the line on a bad one.
  static std::unique_ptr<ScriptedInput> Parse(std::string_view text, std::string& error);
  void Poll(uint32_t frame, std::vector<InputEvent>& events) override;
  // The scheduled events, by frame, in script order within a frame.
  const std::vector<std::pair<uint32_t, InputEvent>>& schedule() const { return schedule_; }
  // The window of a scripted run still speaks for itself: it is closed, minimised, brought back
  // or exposed (its keys and pointer are the script's).
  void TakeWindowEventsOf(DisplayBackend* window) { window_ = window; }

 private:
  std::vector<std::pair<uint32_t, InputEvent>> schedule_;
  size_t next_ = 0;
  DisplayBackend* window_ = nullptr;
  std::vector<InputEvent> windowEvents_;
};

// The scripted input when NIVALO_INPUT names a readable, valid script, else the back end's.
// On a bad script `error` says why and the result is null.
std::unique_ptr<InputSource> CreateInputSource(DisplayBackend& backend, std::string& error);

// NIVALO_FRAMES: the number of frames to run, 0 for no limit.
uint32_t FrameLimit();

}  // namespace platform
