// The open headless display the image fuzz targets decode against, made once per process.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/image_loader.h"
#include "display/surface.h"
#include "platform/headless_display.h"

namespace nivalo {

namespace fuzz_images {

struct Screen {
  Screen() : backend(platform::HeadlessConfig::Portrait565(64, 64)), display(&device) {
    display.Open(0x8010, &backend, 0, 0, 0, 0, 16);
  }
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
};

inline Screen& GetScreen() {
  static Screen* screen = new Screen;  // kept to the end: decoding may run from exit handlers
  return *screen;
}

}  // namespace fuzz_images

}  // namespace nivalo
