// Menu files are outside input: any bytes must build an interface that can be shown, drawn and
// tapped, with the navigation form and its six panels always there.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "platform/files.h"
#include "platform/headless_display.h"
#include "platform/png_file.h"
#include "ui/callback_registry.h"
#include "ui/screen_manager.h"
#include "ui/skin_form.h"

using namespace nivalo;

namespace {

// Bound to both names in the callback table; it ignores its arguments and returns 0, so a command
// reached by a tap changes nothing itself.
int32_t Command(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }

// One program folder for the whole run: the font and a two-frame strip the seeds name.
struct Scratch {
  Scratch() : backend(platform::HeadlessConfig::Portrait565(240, 320)), display(&device) {
    // mkdtemp overwrites the trailing XXXXXX in place, so the path has to be a writable string,
    // and folder is taken from it only afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "nivalo-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    folder = tmpl + "/";
    std::filesystem::create_directory(folder + "skin");
    platform::RgbImage strip;
    strip.width = 40;
    strip.height = 10;
    strip.rgb.assign(40 * 10 * 3, 0x80);
    if (!platform::WritePngRgb(folder + "skin/button.png", strip)) std::abort();
    // With an error code the copy does not throw: where this font is not installed the run goes
    // on, while a failed strip or display aborts.
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               folder + "DejaVuSans.ttf", ec);
    if (display.Open(0x8010, &backend, 0, 0, 0, 0, 16) != GFX_OK) std::abort();
    device16 = platform::DevicePath(folder);
  }
  ~Scratch() {
    display.Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  std::u16string device16;
  // backend and device come before display, so they are destroyed after it and the pointers it was
  // given stay valid until then.
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  {
    // The inner block closes the stream, so the bytes are written out before BuildScreens is given
    // the path; truncation drops the tail of a longer earlier input.
    std::ofstream out(scratch.folder + "menu.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  CallbackRegistry registry;
  // RegisterTable gets no count: the pair of nulls marks the end.
  const CallbackTableEntry table[] = {{u"cmdA", Command},
                                      {u"callBackShowUserFrame", Command},
                                      {nullptr, nullptr}};
  registry.RegisterTable(table);

  ScreenManager sm(&scratch.device, &scratch.display, registry);
  sm.BuildScreens(0, 0, 240, 320, scratch.device16, scratch.device16 + u"menu.xml");
  if (!sm.NavigationForm() || sm.FindFormById(formNavigation) != sm.NavigationForm()) std::abort();
  for (int32_t which = 0; which < kNavigationPanelCount; ++which) {
    if (!sm.NavigationPanelForm(NavigationPanel(which))) std::abort();
  }
  for (uint16_t id = 0; id < 12; ++id) {
    if (!sm.FindFormById(FormId(id))) continue;
    sm.ShowForm(FormId(id));
    // Cycles through modes 2 to 7 as the ids rise: id 5 gives 7, id 6 gives 2 again.
    sm.SetMode(static_cast<ScreenMode>(2 + id % 6));
    sm.DrawCurrentForm();
    for (UiEvent e : {UiEvent::Press(20, 20), UiEvent::Hold(20, 20), UiEvent::Release(20, 20)}) {
      sm.DispatchEvent(&e);
    }
  }
  return 0;
}
