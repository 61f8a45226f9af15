// A temporary program folder with a few image strips and the font, an opened headless display,
// handlers that record their calls, and a build of a menu file with the log captured.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "platform/headless_display.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/screen_manager.h"
#include "ui/ui_element.h"

namespace nivalo::builder_test {

struct Call {
  int tag;  // which handler ran
  UiElement* sender;
  uint32_t user;
};

std::vector<Call>& Calls();
int32_t HandlerA(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);
int32_t HandlerB(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);
int32_t HandlerC(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);
int32_t ShowUserFrame(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u);

// Lines of `log` that contain `part`.
size_t CountLines(const std::string& log, const std::string& part);

class BuilderTest : public ::testing::Test {
 protected:
  BuilderTest();
  ~BuilderTest() override;

  // Writes `menu` as the menu file, builds a fresh screen manager from it and returns the log.
  std::string Build(const std::string& menu);
  // Builds from a file that may not exist.
  std::string BuildFrom(const std::u16string& menuPath);
  // Shows every form, draws it and taps its middle: a built interface must stand all of it.
  void Exercise();

  testing_support::TempFolder folder;
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  CallbackRegistry registry;
  std::unique_ptr<ScreenManager> sm;
};

}  // namespace nivalo::builder_test
