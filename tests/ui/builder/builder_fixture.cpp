/*
 * Prepares a skin folder, a headless 240 by 320 display and a callback table, then builds screens
 * from a menu for the tests to inspect. The constructor supplies what a build reads; Build writes
 * the menu and passes its path to BuildFrom, which opens the tracer around the build and returns
 * what it wrote. The handlers append to one shared call list, which the constructor empties.
 */
#include "builder_fixture.h"

#include <filesystem>

#include "app/tracer.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "ui/callback_registry.h"
#include "ui/skin_form.h"

namespace nivalo::builder_test {

namespace {

int32_t Record(int tag, UiElement* s, uint32_t u) {
  Calls().push_back(Call{tag, s, u});
  return 0;
}

// A strip of `frames` frames of w x h, each a colour of its own with a magenta corner.
void WriteStrip(const std::string& path, int32_t w, int32_t h, int32_t frames) {
  platform::RgbImage image;
  image.width = w * frames;
  image.height = h;
  image.rgb.resize(size_t(image.width) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
      const bool corner = x % w < 2 && y < 2;
      // Red tells the frames apart: 40, 80 and 120 for the first three. Six frames (240) is the
      // most before uint8_t wraps.
      p[0] = corner ? 255 : uint8_t(40 * (x / w + 1));
      p[1] = corner ? 0 : 90;
      p[2] = corner ? 255 : 30;
    }
  }
  ASSERT_TRUE(platform::WritePngRgb(path, image)) << path;
}

// The second path is returned unchecked; if it does not exist either, copy_file in the constructor
// throws.
std::string FontFile() {
  const std::string inProgram = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
  if (std::filesystem::exists(inProgram)) return inProgram;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

int32_t HandlerA(UiElement* s, int32_t, int32_t, int32_t, int32_t, uint32_t u) { return Record(1, s, u); }
int32_t HandlerB(UiElement* s, int32_t, int32_t, int32_t, int32_t, uint32_t u) { return Record(2, s, u); }
int32_t HandlerC(UiElement* s, int32_t, int32_t, int32_t, int32_t, uint32_t u) { return Record(3, s, u); }
int32_t ShowUserFrame(UiElement* s, int32_t, int32_t, int32_t, int32_t, uint32_t u) {
  return Record(8, s, u);
}

size_t CountLines(const std::string& log, const std::string& part) {
  size_t n = 0;
  // Counts occurrences, overlapping ones too: a line holding `part` twice adds two, and "\n"
  // counts line ends.
  for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
  return n;
}

BuilderTest::BuilderTest()
    : backend(platform::HeadlessConfig::Portrait565(240, 320)), display(&device) {
  EXPECT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
  folder.MakeDir("skin");
  WriteStrip(folder.Path("skin/button.png"), 20, 10, 2);
  WriteStrip(folder.Path("skin/state.png"), 20, 10, 3);
  WriteStrip(folder.Path("skin/pic.png"), 16, 16, 1);
  std::filesystem::copy_file(FontFile(), folder.Path("DejaVuSans.ttf"));
  Calls().clear();
  const CallbackTableEntry table[] = {
      {u"cmdA", HandlerA},
      {u"cmdB", HandlerB},
      {u"cmdC", HandlerC},
      {u"callBackShowUserFrame", ShowUserFrame},
      {nullptr, nullptr},
  };
  registry.RegisterTable(table);
}

BuilderTest::~BuilderTest() {
  // The screen manager holds the display's address, so it goes before Close; member destruction
  // would come only after this body.
  sm.reset();
  display.Close();
}

std::string BuilderTest::Build(const std::string& menu) {
  folder.WriteFile("skin/menu.xml", menu);
  return BuildFrom(folder.device() + u"skin\\menu.xml");
}

std::string BuilderTest::BuildFrom(const std::u16string& menuPath) {
  const std::u16string log = folder.device() + u"tracer.txt";
  // Opened before the old screen manager goes, so whatever its teardown traces is in the log too.
  EXPECT_NE(TracerOpen(log.c_str()), nullptr);
  sm.reset();
  sm = std::make_unique<ScreenManager>(&device, &display, registry);
  sm->BuildScreens(0, 0, 240, 320, folder.device(), menuPath);
  TracerClose();
  return folder.ReadFile("tracer.txt");
}

void BuilderTest::Exercise() {
  // Ids without a form are skipped, so any menu can be exercised.
  for (uint32_t id = 0; id < 40; ++id) {
    if (!sm->FindFormById(FormId(id))) continue;
    sm->ShowForm(FormId(id));
    ASSERT_EQ(sm->GetCurrentFormId(), id);
    // Cycles through modes 2 to 7: id 8 gives 2 + 8 % 6 = 4.
    sm->SetMode(static_cast<ScreenMode>(2 + int32_t(id % 6)));
    sm->DrawCurrentForm();
    for (UiEvent e : {UiEvent::Press(120, 160), UiEvent::Move(121, 161), UiEvent::Hold(121, 161),
                      UiEvent::Release(121, 161), UiEvent::Tap(121, 161), UiEvent::Key(13)}) {
      sm->DispatchEvent(&e);
    }
  }
  sm->ShowForm(formNavigation);
}

}  // namespace nivalo::builder_test
