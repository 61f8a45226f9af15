// An opened headless display, the program's font, image strips made in memory and a recorder
// of handler calls, for driving skin controls with events.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "platform/headless_display.h"
#include "ui/ui_element.h"
#include "support/golden.h"

namespace nivalo::testing_support {

struct HandlerCall {
  UiElement* sender;
  int32_t a, handled, x, y;
  uint32_t user;
  int tag;  // which recording handler ran
};

// Handlers that append their arguments to one process-wide list.
std::vector<HandlerCall>& Calls();
int32_t RecordA(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);
int32_t RecordB(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);
int32_t RecordC(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);

std::string DejaVuSansPath();


class SkinTest : public ::testing::Test {
 protected:
  SkinTest(int32_t width = 240, int32_t height = 320);
  ~SkinTest() override;

  Surface* Back() { return display.GetBackBuffer(); }
  uint16_t Pixel(int32_t x, int32_t y) { return Back()->PixelAt(x, y); }
  void ClearBack(COLORREF colour);
  // Pixels of the back buffer inside the inclusive rectangle that differ from `value`.
  int CountNot(const RECT& r, uint16_t value);
  // A strip of `frames` frames of w x h side by side, frame k filled with colours[k].
  std::unique_ptr<Surface> MakeStrip(int32_t w, int32_t h, const std::vector<COLORREF>& colours);
  // The region of the back buffer compared with tests/golden/<name>.png.
  ::testing::AssertionResult RegionMatchesGolden(const std::string& name, const RECT& region);

  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  std::unique_ptr<DeviceFont> font;
};

}  // namespace nivalo::testing_support
