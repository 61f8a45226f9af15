/*
 * Chooses and creates the display back end from the environment, and holds the input helpers the
 * back ends can share. CreateDisplayBackend checks the screen size first, then finds the back end
 * by name in one table, whose entries also supply the list of valid names for the error text.
 */
#include "platform/display_backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/device.h"
#include "platform/fb_display.h"
#include "platform/headless_display.h"
#include "platform/sdl_display.h"

namespace platform {

KeyList DefaultKeyList() {
  KeyList k;
  k.up.vkCode = VK_UP_KEY;
  k.down.vkCode = VK_DOWN_KEY;
  k.left.vkCode = VK_LEFT_KEY;
  k.right.vkCode = VK_RIGHT_KEY;
  k.a.vkCode = static_cast<int16_t>(VK_F1_KEY + 0);
  k.b.vkCode = static_cast<int16_t>(VK_F1_KEY + 1);
  k.c.vkCode = static_cast<int16_t>(VK_F1_KEY + 2);
  k.start.vkCode = VK_RETURN_KEY;
  return k;
}

// Filters the events in place. `blank` is a copy, so the caller learns of the waking only from the
// result, while `swallowRelease` must be kept between calls because the release may arrive in a
// later batch. On a blank screen StylusDown, StylusMove, StylusUp become Shown, StylusMove: the
// press is replaced, the move passes since the screen is awake by then, and the release is
// dropped.
bool WakeOnPress(std::vector<InputEvent>& events, size_t first, bool blank, bool& swallowRelease) {
  using Kind = InputEvent::Kind;
  bool woke = false;
  size_t kept = first;
  for (size_t i = first; i < events.size(); ++i) {
    const Kind k = events[i].kind;
    // Comes before the blank test and drops just one release, of whatever kind comes first.
    if (swallowRelease && (k == Kind::KeyUp || k == Kind::StylusUp || k == Kind::ButtonUp)) {
      swallowRelease = false;
      continue;
    }
    // The window's own news (closed, hidden, shown, exposed) is no input: it always passes.
    const bool input = k == Kind::KeyDown || k == Kind::KeyUp || k == Kind::StylusDown ||
                       k == Kind::StylusMove || k == Kind::StylusUp || k == Kind::Wheel ||
                       k == Kind::ButtonDown || k == Kind::ButtonUp;
    if (blank && input) {
      if (k == Kind::KeyDown || k == Kind::StylusDown || k == Kind::ButtonDown) {
        blank = false;
        woke = swallowRelease = true;
        // At most one event is written for each one read, so `kept` never passes `i` and no unread
        // event is overwritten.
        events[kept++] = InputEvent{Kind::Shown};
      }
      continue;
    }
    events[kept++] = events[i];
  }
  events.resize(kept);
  return woke;
}

std::u16string DisplayBackend::OemInfo() { return platform::OemInfo(); }

// Width and height are written only on success, so a caller's defaults survive a bad text.
bool ParseScreenSize(const char* text, int32_t& width, int32_t& height) {
  if (!text) return false;
  char* end = nullptr;
  long w = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* h0 = end + 1;
  long h = std::strtol(h0, &end, 10);
  // Nothing may follow the height: "480x640" passes, "480x640 " does not.
  if (end == h0 || *end != '\0') return false;
  // Also catches numbers too large for strtol, which returns the limit of long for them.
  if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

namespace {

struct ScreenSize {
  int32_t width = 480;
  int32_t height = 640;
};

struct BackendEntry {
  const char* name;
  const char* description;
  std::unique_ptr<DisplayBackend> (*create)(const ScreenSize& size, std::string& error);
};

std::unique_ptr<DisplayBackend> CreateSdl(const ScreenSize& size, std::string& error) {
  std::unique_ptr<SdlDisplay> display = SdlDisplay::Create(size.width, size.height, error);
  if (display)
    if (const char* dir = std::getenv("NIVALO_SNAPSHOT")) display->SetSnapshotFolder(dir);
  return display;
}
// The requested size is ignored here.
std::unique_ptr<DisplayBackend> CreateFb(const ScreenSize&, std::string& error) {
  return FbDisplay::Create("/dev/fb0", error);
}
std::unique_ptr<DisplayBackend> CreateHeadless(const ScreenSize& size, std::string&) {
  HeadlessConfig config = HeadlessConfig::Portrait565(size.width, size.height);
  if (const char* dir = std::getenv("NIVALO_SNAPSHOT")) config.snapshotFolder = dir;
  return std::make_unique<HeadlessDisplay>(config);
}

// The one table of display back ends; NIVALO_DISPLAY is read here and nowhere else.
const BackendEntry kBackends[] = {
    {"sdl", "SDL2 window (GAPI path)", CreateSdl},
    {"fb", "Linux frame buffer /dev/fb0 (raw frame-buffer path)", CreateFb},
    {"headless", "memory frame buffer, PNG snapshots with NIVALO_SNAPSHOT=dir", CreateHeadless},
};

// A variable that is set but empty counts as no server.
bool DisplayServerPresent() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

std::unique_ptr<DisplayBackend> CreateDisplayBackend(std::string& error) {
  error.clear();
  ScreenSize size;
  if (const char* s = std::getenv("NIVALO_SCREEN")) {
    // A malformed size stops the start for every back end, even the frame buffer one, which does
    // not use it.
    if (!ParseScreenSize(s, size.width, size.height)) {
      error = std::string("NIVALO_SCREEN=") + s + " is not of the form WxH (for example 480x640)";
      return nullptr;
    }
  }
  const char* chosen = std::getenv("NIVALO_DISPLAY");
  std::string name = chosen && *chosen ? chosen : (DisplayServerPresent() ? "sdl" : "headless");
  for (const BackendEntry& entry : kBackends) {
    // A back end that fails to start is not replaced by another; its null result and error go
    // straight to the caller.
    if (name == entry.name) return entry.create(size, error);
  }
  error = "NIVALO_DISPLAY=" + name + " is unknown; valid back ends:";
  for (const BackendEntry& entry : kBackends) {
    error += std::string("\n  ") + entry.name + " - " + entry.description;
  }
  return nullptr;
}

}  // namespace platform
