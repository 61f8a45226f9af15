// An opened display on the headless back end, shared by the graphics tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/surface.h"
#include "platform/headless_display.h"
#include "platform/png_file.h"

namespace nivalo {

namespace display_test {

inline std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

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
      const uint16_t want = expected(x, y), got = s.PixelAt(x, y);
      if (want != got && bad++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(got) +
                ", expected " + Hex(want);
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ; first " << first;
}

// Compares a surface with a golden PNG in tests/golden/. With NIVALO_UPDATE_GOLDEN set the
// golden is written instead; on a mismatch the actual image is saved next to the build.
inline ::testing::AssertionResult MatchesGolden(const Surface& s, const std::string& name) {
  platform::RgbImage actual;
  actual.width = s.GetWidth();
  actual.height = s.GetHeight();
  actual.rgb.resize(size_t(actual.width) * size_t(actual.height) * 3);
  for (int32_t y = 0; y < actual.height; ++y) {
    for (int32_t x = 0; x < actual.width; ++x) {
      platform::Rgb565ToRgb(s.PixelAt(x, y), &actual.rgb[(size_t(y) * actual.width + x) * 3]);
    }
  }
  const std::string path = std::string(NIVALO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  if (std::getenv("NIVALO_UPDATE_GOLDEN")) {
    platform::WritePngRgb(path, actual);
    return ::testing::AssertionSuccess();
  }
  platform::RgbImage golden;
  if (!platform::ReadPngRgb(path, golden)) {
    return ::testing::AssertionFailure() << "golden " << path << " cannot be read";
  }
  if (golden.width == actual.width && golden.height == actual.height && golden.rgb == actual.rgb) {
    return ::testing::AssertionSuccess();
  }
  const std::string out = name + ".actual.png";
  platform::WritePngRgb(out, actual);
  return ::testing::AssertionFailure() << "differs from " << path << "; actual image written to "
                                       << out;
}

}  // namespace display_test

}  // namespace nivalo
