// The SDL2 back end in a real window: needs a display server (CI runs it under xvfb-run).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "platform/sdl_display.h"
#include "support/area_average.h"
#include "support/c_locale.h"

// Last: it brings Xlib's macros.
#include "support/window_manager.h"

namespace nivalo {

// SDL 2.26 opens a D-Bus connection and loads X libraries whose allocations outlive SDL_Quit;
// they are not ours, so the leak checker (when linked in) ignores what SDL allocates while the
// window and renderer are set up.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

struct IgnoreSdlAllocations {
  IgnoreSdlAllocations() {
    if (__lsan_disable) __lsan_disable();
  }
  ~IgnoreSdlAllocations() {
    if (__lsan_enable) __lsan_enable();
  }
};

bool DisplayServerPresent() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

std::unique_ptr<platform::SdlDisplay> OpenWindow(int32_t w, int32_t h, std::string& error) {
  if (!DisplayServerPresent()) {
    error = "no display server (DISPLAY is unset); run under xvfb-run";
    return nullptr;
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);  // exact pixels, no GPU needed
  return platform::SdlDisplay::Create(w, h, error);
}

// Takes what the window system reports of the new window (shown, exposed, the pointer
// entering it) before a test pushes its own events.
void Drain(platform::SdlDisplay& window) {
  std::vector<platform::InputEvent> events;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < end) {
    window.PollInput(events);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The first `n` events (all of them when there are fewer).
std::vector<platform::InputEvent> First(const std::vector<platform::InputEvent>& events, size_t n) {
  return {events.begin(), events.begin() + std::ptrdiff_t(std::min(n, events.size()))};
}

}  // namespace

TEST(SdlDisplayTest, PresentsAPatternThatReadsBackExactly) {
  std::string error;
  // Presenting and reading back allocate inside X libraries too; the graphics layer's own
  // leaks are checked by the headless tests.
  IgnoreSdlAllocations ignore;
  NIVALO_REQUIRE(DisplayServerPresent(), "a display server (run under xvfb-run)");
  std::unique_ptr<platform::SdlDisplay> window = OpenWindow(64, 48, error);
  ASSERT_NE(window, nullptr) << error;
  GraphicsDevice device;
  DisplaySurface display(&device);
  ASSERT_EQ(display.Open(0x8020, window.get(), 0, 0, 0, 0, 16), GFX_OK);
  EXPECT_FALSE(device.state()->rawFrameBuffer);  // the window is the GAPI path
  Surface* back = display.GetBackBuffer();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetWidth(), 64);
  const COLORREF colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  for (int i = 0; i < 4; ++i) {
    const RECT quarter{(i % 2) * 32, (i / 2) * 24, (i % 2) * 32 + 32, (i / 2) * 24 + 24};
    ASSERT_EQ(back->FillRect(&quarter, colours[i], 0, nullptr), GFX_OK);
  }
  ASSERT_EQ(back->DrawLine(0, 0, 63, 47, 0x808080, 0, nullptr), GFX_OK);
  ASSERT_EQ(display.Present(), GFX_OK);

  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(window->ReadBack(pixels, w, h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  int bad = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (pixels[size_t(y) * w + x] != back->PixelAt(x, y) && bad++ < 5) {
        ADD_FAILURE() << "(" << x << ", " << y << ") read back " << pixels[size_t(y) * w + x]
                      << ", drawn " << back->PixelAt(x, y);
      }
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(display.Close(), GFX_OK);
}

// A 32 x 24 picture on a 60 x 36 screen: enlarged by 1.5 between black strips of 6 pixels,
// each screen pixel the average of what it covers; a click lands on the picture's pixel under it.
TEST(SdlDisplayTest, APictureOfAnotherSizeIsScaledOntoTheScreenAndClicksLandOnIt) {
  std::string error;
  IgnoreSdlAllocations ignore;
  NIVALO_REQUIRE(DisplayServerPresent(), "a display server (run under xvfb-run)");
  std::unique_ptr<platform::SdlDisplay> window = OpenWindow(60, 36, error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_TRUE(window->SetPictureSize(32, 24));
  GraphicsDevice device;
  DisplaySurface display(&device);
  ASSERT_EQ(display.Open(0x8020, window.get(), 0, 0, 0, 0, 16), GFX_OK);
  Surface* back = display.GetBackBuffer();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetWidth(), 32);
  // Stripes one pixel wide, which repeated pixels would show unevenly.
  std::vector<uint16_t> picture;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const COLORREF c = (x + y / 3) % 2 ? 0xFFFFFF : 0x203040;
      const RECT dot{x, y, x + 1, y + 1};
      ASSERT_EQ(back->FillRect(&dot, c, 0, nullptr), GFX_OK);
      picture.push_back(back->PixelAt(x, y));
    }
  ASSERT_EQ(display.Present(), GFX_OK);
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(window->ReadBack(pixels, w, h));
  ASSERT_EQ(w, 60);
  ASSERT_EQ(h, 36);
  EXPECT_EQ(testing_support::LargestChannelDifference(
                pixels, testing_support::AreaAverageFit(picture.data(), 32, 24, 60, 36)),
            0);

  Drain(*window);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 6 + 31;  // the screen's column 31 shows the picture's 20 and 21
  e.button.y = 35;
  SDL_PushEvent(&e);
  std::vector<platform::InputEvent> events;
  window->PollInput(events);
  using K = platform::InputEvent::Kind;
  EXPECT_EQ(First(events, 1), (std::vector<platform::InputEvent>{{K::StylusDown, 0, 20, 23}}));
  EXPECT_EQ(display.Close(), GFX_OK);
}

TEST(SdlDisplayTest, KeysAndMouseBecomeDeviceInput) {
  EXPECT_EQ(platform::SdlDisplay::VirtualKeyOf(SDLK_UP), uint32_t(platform::VK_UP_KEY));
  EXPECT_EQ(platform::SdlDisplay::VirtualKeyOf(SDLK_RETURN), uint32_t(platform::VK_RETURN_KEY));
  EXPECT_EQ(platform::SdlDisplay::VirtualKeyOf(SDLK_F2), 0x71u);
  EXPECT_EQ(platform::SdlDisplay::VirtualKeyOf(SDLK_q), uint32_t('Q'));
  EXPECT_EQ(platform::SdlDisplay::VirtualKeyOf(SDLK_7), uint32_t('7'));
  EXPECT_EQ(platform::SdlDisplay::VirtualKeyOf(SDLK_CAPSLOCK), 0u);

  // For the window's whole life: polling its events lets SDL allocate too.
  IgnoreSdlAllocations ignore;
  std::string error;
  std::unique_ptr<platform::SdlDisplay> window;
  GraphicsDevice device;
  DisplaySurface display(&device);
  {
    NIVALO_REQUIRE(DisplayServerPresent(), "a display server (run under xvfb-run)");
    window = OpenWindow(32, 32, error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_EQ(display.Open(0x8020, window.get(), 0, 0, 0, 0, 16), GFX_OK);
  }
  Drain(*window);
  std::vector<platform::InputEvent> events;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_LEFT;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 5;
  e.button.y = 7;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 6;
  e.motion.y = 9;
  SDL_PushEvent(&e);
  window->PollInput(events);
  using K = platform::InputEvent::Kind;
  const std::vector<platform::InputEvent> want{{K::KeyDown, platform::VK_LEFT_KEY, 0, 0},
                                               {K::StylusDown, 0, 5, 7},
                                               {K::StylusMove, 0, 6, 9}};
  // A loaded display server may deliver events of its own after the pushed ones.
  EXPECT_EQ(First(events, want.size()), want);

  // The right and middle buttons come as themselves; the pointer's moves come with no button
  // held too.
  events.clear();
  const struct {
    uint32_t type;
    uint8_t button;
    int32_t x, y;
  } mouse[] = {{SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 6, 9},   {SDL_MOUSEMOTION, 0, 10, 11},
               {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 11}, {SDL_MOUSEMOTION, 0, 12, 8},
               {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 12, 8}, {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 3, 4},
               {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 3, 4}, {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 3, 4}};
  for (const auto& m : mouse) {
    e = {};
    e.type = m.type;
    if (m.type == SDL_MOUSEMOTION) {
      e.motion.x = m.x;
      e.motion.y = m.y;
    } else {
      e.button.button = m.button;
      e.button.x = m.x;
      e.button.y = m.y;
    }
    SDL_PushEvent(&e);
  }
  window->PollInput(events);
  const uint32_t right = platform::InputEvent::kButtonRight;
  const uint32_t middle = platform::InputEvent::kButtonMiddle;
  const std::vector<platform::InputEvent> buttons{
      {K::StylusUp, 0, 6, 9},         {K::StylusMove, 0, 10, 11},   {K::ButtonDown, right, 10, 11},
      {K::StylusMove, 0, 12, 8},      {K::ButtonUp, right, 12, 8},  {K::ButtonDown, middle, 3, 4},
      {K::ButtonUp, middle, 3, 4}};
  EXPECT_EQ(First(events, buttons.size()), buttons);
}

// Reads the window back and counts the pixels that are not black.
size_t LitPixels(platform::SdlDisplay& window) {
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  EXPECT_TRUE(window.ReadBack(pixels, w, h));
  size_t lit = 0;
  for (uint16_t p : pixels) lit += p != 0;
  return lit;
}

TEST(SdlDisplayTest, AScreenSwitchedOffIsBlackUntilTheWindowComesBack) {
  NIVALO_REQUIRE(DisplayServerPresent(), "a display server (run under xvfb-run)");
  std::string error;
  IgnoreSdlAllocations ignore;
  std::unique_ptr<platform::SdlDisplay> window = OpenWindow(32, 32, error);
  ASSERT_NE(window, nullptr) << error;
  GraphicsDevice device;
  DisplaySurface display(&device);
  ASSERT_EQ(display.Open(0x8020, window.get(), 0, 0, 0, 0, 16), GFX_OK);
  ASSERT_EQ(display.GetBackBuffer()->FillRect(nullptr, 0xFFFFFF, 0, nullptr), GFX_OK);
  ASSERT_EQ(display.Present(), GFX_OK);
  EXPECT_EQ(LitPixels(*window), 32u * 32u);
  Drain(*window);
  std::vector<platform::InputEvent> events;

  window->SetScreenPower(false);
  EXPECT_EQ(LitPixels(*window), 0u);
  ASSERT_EQ(display.Present(), GFX_OK);  // what is drawn meanwhile stays dark
  EXPECT_EQ(LitPixels(*window), 0u);
  window->SetScreenPower(true);
  EXPECT_EQ(LitPixels(*window), 32u * 32u);

  // Restored by the user, the window has its screen on again and says it is back.
  window->SetScreenPower(false);
  events.clear();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  SDL_PushEvent(&e);
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
  window->PollInput(events);
  using K = platform::InputEvent::Kind;
  // A loaded display server may still deliver events of its own after these (a late expose,
  // the pointer entering).
  EXPECT_EQ(First(events, 2), (std::vector<platform::InputEvent>{{K::Shown}, {K::Exposed}}));
  EXPECT_EQ(LitPixels(*window), 32u * 32u);
  EXPECT_EQ(display.Close(), GFX_OK);
}

TEST(SdlDisplayTest, MinimisingAsksTheWindowManagerToIconifyTheWindow) {
  NIVALO_REQUIRE(DisplayServerPresent(), "a display server (run under xvfb-run)");
  std::string error;
  IgnoreSdlAllocations ignore;
  std::unique_ptr<platform::SdlDisplay> window = OpenWindow(32, 32, error);
  ASSERT_NE(window, nullptr) << error;
  testing_support::WindowManagerStandIn manager;
  ASSERT_TRUE(manager.connected());
  window->MinimizeWindow();
  EXPECT_NE(manager.IconifyRequest(getpid(), 5), 0u);
}

}  // namespace nivalo
