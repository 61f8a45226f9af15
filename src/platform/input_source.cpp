/*
 * Turns a text script into input events sorted by frame and plays them back as the frame loop
 * polls. Parse expands each command into events with absolute frame numbers, so Poll needs only an
 * index that moves forward, and an event is delivered once. CreateInputSource chooses between such
 * a script and the window's own input. Frame numbers, positions, key codes and the frame limit go
 * through one integer parser.
 */
#include "platform/input_source.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The largest frame plus the longest drag stays far below the uint32_t range, so the frame sums in
// Parse cannot wrap.
constexpr int64_t kMaxFrame = 100000000;
constexpr int64_t kMaxCoordinate = 100000;
constexpr int64_t kMaxDragFrames = 10000;

// Twelve characters cannot overflow a long long, so strtoll's range error needs no check. Base 0
// reads 0x10 as 16 and a leading zero as octal: 010 is 8, and 08 is refused because parsing stops
// at the 8. On failure `out` keeps its value.
bool ParseInteger(const std::string& word, int64_t lo, int64_t hi, int64_t& out) {
  if (word.empty() || word.size() > 12) return false;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Tries the names, then a single letter or digit, then a 0x code. A letter gives its upper-case
// code (a is 0x41) and a digit its character code (1 is 0x31), so a numeric code needs the prefix:
// 26 alone is refused.
bool ParseKey(std::string word, uint32_t& key) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Named {
    const char* name;
    uint32_t code;
  };
  static const Named kNames[] = {
      {"UP", uint32_t(VK_UP_KEY)},         {"DOWN", uint32_t(VK_DOWN_KEY)},
      {"LEFT", uint32_t(VK_LEFT_KEY)},     {"RIGHT", uint32_t(VK_RIGHT_KEY)},
      {"ENTER", uint32_t(VK_RETURN_KEY)},  {"ESCAPE", uint32_t(VK_ESCAPE_KEY)},
      {"SPACE", 0x20},                     {"BACK", 0x08},
      {"F1", uint32_t(VK_F1_KEY)},         {"F2", uint32_t(VK_F1_KEY) + 1},
      {"F3", uint32_t(VK_F1_KEY) + 2},     {"F4", uint32_t(VK_F1_KEY) + 3},
  };
  for (const Named& n : kNames) {
    if (word == n.name) {
      key = n.code;
      return true;
    }
  }
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0]))) {
    key = static_cast<uint8_t>(word[0]);
    return true;
  }
  int64_t code = 0;
  if (word.rfind("0X", 0) == 0 && ParseInteger(word, 1, 0xFF, code)) {
    key = static_cast<uint32_t>(code);
    return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<ScriptedInput> ScriptedInput::Parse(std::string_view text, std::string& error) {
  auto script = std::unique_ptr<ScriptedInput>(new ScriptedInput);
  auto& out = script->schedule_;
  std::istringstream lines{std::string(text)};
  std::string line;
  int lineNumber = 0;
  using K = InputEvent::Kind;
  while (std::getline(lines, line)) {
    ++lineNumber;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    // The null pointer converts to Parse's result, so returning it drops the whole script built so
    // far.
    auto fail = [&](const char* why) {
      error = "input script line " + std::to_string(lineNumber) + ": " + why;
      return nullptr;
    };
    int64_t frame = 0;
    if (w.size() < 2 || !ParseInteger(w[0], 0, kMaxFrame, frame)) {
      return fail("expected a frame number and a command");
    }
    const uint32_t f = static_cast<uint32_t>(frame);
    const std::string& cmd = w[1];
    std::vector<int64_t> n;
    // Ignores words after the last one it reads, so callers check the word count as well.
    auto numbers = [&](size_t from, size_t count) {
      n.clear();
      for (size_t i = from; i < from + count; ++i) {
        int64_t v = 0;
        if (i >= w.size() || !ParseInteger(w[i], -kMaxCoordinate, kMaxCoordinate, v)) return false;
        n.push_back(v);
      }
      return true;
    };
    auto stylus = [](K kind, int64_t x, int64_t y) {
      return InputEvent{kind, 0, static_cast<int32_t>(x), static_cast<int32_t>(y)};
    };
    // An optional last word "right" or "middle" names a mouse button instead of the stylus.
    uint32_t button = 0;
    // Removing the word lets the later count checks treat the line as one without a button. `cmd`
    // refers to w[1] and stays valid, since callers come here with at least five words.
    auto takeButton = [&]() {
      if (w.back() == "right") button = InputEvent::kButtonRight;
      else if (w.back() == "middle") button = InputEvent::kButtonMiddle;
      else return;
      w.pop_back();
    };
    // Five words can only be the button form, as a stylus line has four.
    if ((cmd == "down" || cmd == "up") && w.size() == 5) {
      takeButton();
      if (!button) return fail("expected x and y, then right or middle");
    }
    // Only down and up get here with a button set; drag takes its own further on.
    if (button) {
      if (!numbers(2, 2)) return fail("expected x and y");
      InputEvent e = stylus(cmd == "down" ? K::ButtonDown : K::ButtonUp, n[0], n[1]);
      e.key = button;
      out.push_back({f, e});
    } else if (cmd == "tap" || cmd == "down" || cmd == "move" || cmd == "up") {
      if (w.size() != 4 || !numbers(2, 2)) return fail("expected x and y");
      if (cmd == "tap") {
        out.push_back({f, stylus(K::StylusDown, n[0], n[1])});
        out.push_back({f + 1, stylus(K::StylusUp, n[0], n[1])});
      } else {
        const K kind = cmd == "down" ? K::StylusDown : cmd == "move" ? K::StylusMove : K::StylusUp;
        out.push_back({f, stylus(kind, n[0], n[1])});
      }
    } else if (cmd == "drag") {
      // In a line of six words the last must be y1, so a button is looked for from seven on. A
      // seventh word that names no button is the frame count.
      if (w.size() >= 7) takeButton();
      if ((w.size() != 6 && w.size() != 7) || !numbers(2, 4)) {
        return fail("expected x0 y0 x1 y1, an optional frame count and button");
      }
      int64_t steps = 10;
      if (w.size() == 7 && !ParseInteger(w[6], 1, kMaxDragFrames, steps)) {
        return fail("bad frame count");
      }
      // A mouse button is pressed where the pointer came to rest one frame before.
      uint32_t at = f;
      InputEvent press = stylus(K::StylusDown, n[0], n[1]), release = stylus(K::StylusUp, n[2], n[3]);
      if (button) {
        out.push_back({at++, stylus(K::StylusMove, n[0], n[1])});
        press.kind = K::ButtonDown;
        release.kind = K::ButtonUp;
        press.key = release.key = button;
      }
      out.push_back({at, press});
      // Multiplying before dividing makes the last move land exactly on the end point. "5 drag 0 0
      // 100 50 4" presses at frame 5 and moves at frames 6 to 9 to (25,12), (50,25), (75,37) and
      // (100,50).
      for (int64_t i = 1; i <= steps; ++i) {
        out.push_back({at + uint32_t(i), stylus(K::StylusMove, n[0] + (n[2] - n[0]) * i / steps,
                                                n[1] + (n[3] - n[1]) * i / steps)});
      }
      // Shares the frame of the last move and is added after it, so the pointer reaches the end
      // before the release.
      out.push_back({at + uint32_t(steps), release});
    } else if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
      uint32_t key = 0;
      if (w.size() != 3 || !ParseKey(w[2], key)) return fail("expected one key");
      if (cmd != "keyup") out.push_back({f, InputEvent{K::KeyDown, key, 0, 0}});
      if (cmd != "keydown") out.push_back({cmd == "key" ? f + 1 : f, InputEvent{K::KeyUp, key, 0, 0}});
    } else if (cmd == "wheel") {
      // <delta> <x> <y> [<held keys and buttons>]
      if ((w.size() != 5 && w.size() != 6) || !numbers(2, 3)) {
        return fail("expected delta x y and optional held bits");
      }
      int64_t held = 0;
      if (w.size() == 6 && !ParseInteger(w[5], 0, 0x7F, held)) return fail("bad held bits");
      // The script gives the delta first, so the position starts at n[1].
      InputEvent e = stylus(K::Wheel, n[1], n[2]);
      e.key = static_cast<uint32_t>(held);
      e.delta = static_cast<int32_t>(n[0]);
      out.push_back({f, e});
    } else if (cmd == "quit") {
      if (w.size() != 2) return fail("quit takes nothing");
      out.push_back({f, InputEvent{K::Quit, 0, 0, 0}});
    } else {
      return fail("unknown command");
    }
  }
  // Lines may come in any frame order, but Poll stops at the first event that lies ahead. The sort
  // must be stable: a drag's last move and its release share a frame, and a tap at 5 followed by
  // one at 6 needs its release before the next press.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return script;
}

void ScriptedInput::Poll(uint32_t frame, std::vector<InputEvent>& events) {
  // The window's own keys and pointer events are dropped here. The kept events go in before
  // `first` is taken, so only the script's positions are mapped to the picture.
  if (window_) {
    windowEvents_.clear();
    window_->PollInput(windowEvents_);
    using K = InputEvent::Kind;
    for (const InputEvent& e : windowEvents_)
      if (e.kind == K::Quit || e.kind == K::Hidden || e.kind == K::Shown || e.kind == K::Exposed)
        events.push_back(e);
  }
  // Events of frames already past (a frame number skipped by the caller) still arrive.
  const size_t first = events.size();
  while (next_ < schedule_.size() && schedule_[next_].first <= frame) {
    events.push_back(schedule_[next_++].second);
  }
  // The script taps the screen as a finger does, wherever the picture lies on it.
  if (window_) window_->ScreenToPicture(events, first);
}

std::unique_ptr<InputSource> CreateInputSource(DisplayBackend& backend, std::string& error) {
  error.clear();
  const char* path = std::getenv("NIVALO_INPUT");
  // An empty variable counts as unset.
  if (!path || !*path) return std::make_unique<BackendInput>(backend);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = std::string("NIVALO_INPUT=") + path + " cannot be read";
    return nullptr;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::unique_ptr<ScriptedInput> script = ScriptedInput::Parse(text.str(), error);
  // The script keeps only the pointer, so the back end must outlive it.
  if (script) script->TakeWindowEventsOf(&backend);
  return script;
}

uint32_t FrameLimit() {
  const char* text = std::getenv("NIVALO_FRAMES");
  int64_t n = 0;
  // Text that is not a whole number in range gives 0 too, and so no limit.
  if (!text || !ParseInteger(text, 0, 0x7FFFFFFF, n)) return 0;
  return static_cast<uint32_t>(n);
}

}  // namespace platform
