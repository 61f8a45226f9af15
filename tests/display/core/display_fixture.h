// An opened display on the headless back end, shared by the graphics tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/surface.h"
#include "platform/headless_display.h"
#include "support/golden.h"

namespace nivalo {

namespace display_test {

inline std::string Hex(uint32_t v) {
  // The longest result is "0xFFFFFFFF", 10 characters and a terminator, so 16 bytes are enough.
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Opens a display as part of construction and keeps the result in openStatus instead of failing,
// so that tests of refused opens can use it too. Tests that go on to draw must check openStatus
// first: back() dereferences GetBackBuffer(), which is null after a failed open.
class Screen {
 public:
  explicit Screen(const platform::HeadlessConfig& config = platform::HeadlessConfig::Portrait565(240, 320),
                  uint32_t openFlags = 0x8010)
      : backend(config), display(&device) {
    EXPECT_TRUE(device.IsValid());
    openStatus = display.Open(openFlags, &backend, 0, 0, 0, 0, 16);
  }
  DeviceState& state() { return *device.state(); }
  Surface& back() { return *display.GetBackBuffer(); }

  // A surface of the device filled with one colour.
  std::unique_ptr<Surface> Make(int32_t w, int32_t h, COLORREF fill = 0) {
    auto s = std::make_unique<Surface>(&device);
    EXPECT_EQ(s->Create(SURFACE_SYSTEM_MEMORY, w, h), GFX_OK);
    EXPECT_EQ(s->FillRect(nullptr, fill, 0, nullptr), GFX_OK);
    return s;
  }

  // The order of these members matters. display is given the addresses of device and backend, so
  // it is declared after them, which builds it last and destroys it first.
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  HRESULT openStatus = 0;
};

// Counts pixels of a surface that differ from `expected(x, y)`; reports the first.
template <class F>
::testing::AssertionResult PixelsMatch(const Surface& s, F expected) {
  int bad = 0;
  std::string first;
  for (int32_t y = 0; y < s.GetHeight(); ++y) {
    for (int32_t x = 0; x < s.GetWidth(); ++x) {
      // The result of `expected` is narrowed to 16 bits, so lambdas may return plain int.
      const uint16_t want = expected(x, y), got = s.PixelAt(x, y);
      // bad++ runs only for a differing pixel, so the text is built once, for the first difference
      // in row order.
      if (want != got && bad++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(got) +
                ", expected " + Hex(want);
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ; first " << first;
}

// The surface's pixels against tests/golden/<name>.png (support/golden.h).
inline ::testing::AssertionResult MatchesGolden(const Surface& s, const std::string& name) {
  // The pixels are gathered row by row from the top without padding, so pixel (x, y) sits at y *
  // width + x.
  std::vector<uint16_t> pixels;
  pixels.reserve(size_t(s.GetWidth()) * size_t(s.GetHeight()));
  for (int32_t y = 0; y < s.GetHeight(); ++y)
    for (int32_t x = 0; x < s.GetWidth(); ++x) pixels.push_back(s.PixelAt(x, y));
  return testing_support::MatchesGolden(name, s.GetWidth(), s.GetHeight(), pixels);
}

}  // namespace display_test

}  // namespace nivalo
