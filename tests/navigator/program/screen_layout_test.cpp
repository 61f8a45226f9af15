// The shipped skin as the real nivalo shows it at every screen size screen.xml lists and at a
// common one it does not (1024x600): the own pointer lies whole at its spot of the skin, an
// unlisted size shows the nearest listed picture on the whole screen, nothing beside it, a
// town's entry fits the search list and the plug-in information names what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screen_settings.h"
#include "navigator/program/program_run.h"
#include "navigator/program/user_run.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "support/golden.h"
#include "ui/skin_xml_handler.h"

namespace nivalo {
namespace screen_layout_test {
namespace {

namespace fs = std::filesystem;
using program_test::ButtonOf;
using program_test::DefaultProgramFolder;
using program_test::KeepArtefact;
using program_test::RunResult;
using program_test::Slurp;

struct Size {
  int w, h;
  std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
void PrintTo(const Size& s, std::ostream* out) { *out << s.Name(); }

// The runs in this scope have this screen.
class ScreenSize {
 public:
  explicit ScreenSize(Size s) { setenv("NIVALO_SCREEN", s.Name().c_str(), 1); }
  ~ScreenSize() { unsetenv("NIVALO_SCREEN"); }
};

platform::RgbImage Picture(const std::string& png) {
  platform::RgbImage image;
  EXPECT_TRUE(platform::ReadPngRgb(png, image)) << png;
  return image;
}

const uint8_t* Pixel(const platform::RgbImage& image, int x, int y) {
  return &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
}

// The pointer's orange (skin\pointer.png; the screen's 565 colours are near it).
bool PointerOrange(const uint8_t* p) {
  return std::abs(p[0] - 240) <= 8 && std::abs(p[1] - 160) <= 6 && std::abs(p[2] - 40) <= 8;
}

// The orange pixels of the pointer's own picture.
int WholePointer() {
  const platform::RgbImage pointer = Picture(std::string(NIVALO_PROGRAM_DIR) + "/skin/pointer.png");
  int whole = 0;
  for (int y = 0; y < pointer.height; ++y)
    for (int x = 0; x < pointer.width; ++x) whole += PointerOrange(Pixel(pointer, x, y));
  return whole;
}

int OrangeAround(const platform::RgbImage& image, int cx, int cy, int reach) {
  int n = 0;
  for (int y = std::max(0, cy - reach); y <= std::min(image.height - 1, cy + reach); ++y)
    for (int x = std::max(0, cx - reach); x <= std::min(image.width - 1, cx + reach); ++x)
      n += PointerOrange(Pixel(image, x, y));
  return n;
}

// The skin's entry for a listed size.
ScreenSettings EntryOf(const DefaultProgramFolder& p, Size size) {
  ScreenSettingsReader screens;
  EXPECT_TRUE(screens.Load(platform::DevicePath(p.Path("screen.xml"))));
  return screens.Find(platform::Utf8ToUtf16(size.Name()));
}

// The default folder with the demo drive, and with the demo's route restored at start-up when
// `route` (the file the build writes for the program folder).
class DriveRun : public DefaultProgramFolder {
 public:
  explicit DriveRun(bool route) {
    if (route)
      fs::copy_file(NIVALO_DEMO_ROUTE, Path("lastroute.idx"));
  }
};

class ScreenLayout : public ::testing::TestWithParam<Size> {};
constexpr Size kListed[] = {{240, 320}, {480, 640}, {480, 800}, {800, 480}};
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayout, ::testing::ValuesIn(kListed),
                         [](const ::testing::TestParamInfo<Size>& info) { return info.param.Name(); });

// The driving view, tilted as the program starts it, with and without a route to follow: the
// pointer lies whole at the skin's pointer3Dcoord, under no status line, panel or button bar.
TEST_P(ScreenLayout, TheDrivingPointerIsSeenWholeAtItsSpot) {
  const Size size = GetParam();
  const ScreenSize screen(size);
  const int whole = WholePointer();
  ASSERT_GT(whole, 100);
  for (bool route : {false, true}) {
    SCOPED_TRACE(route ? "with a route" : "without a route");
    DriveRun run(route);
    const ScreenSettings entry = EntryOf(run, size);
    // The frames pace the clock: 90 of them are some seconds of the demo drive at least.
    const RunResult r = run.Run(90);
    ASSERT_EQ(r.status, 0) << r.out << run.Log();
    EXPECT_EQ(run.Log().find("no route to follow") == std::string::npos, route) << run.Log();
    const std::vector<std::string> shots = run.Snapshots();
    ASSERT_FALSE(shots.empty());
    const platform::RgbImage last = Picture(shots.back());
    ASSERT_EQ(last.width, size.w);
    // Turned a little with the road, a few pixels more or less.
    EXPECT_GE(OrangeAround(last, entry.pointer3Dcoord.x, entry.pointer3Dcoord.y, 24), whole * 85 / 100)
        << shots.back();
    KeepArtefact(shots.back(), "nivalo_pointer_" + std::string(route ? "route_" : "") + size.Name() + ".png");
  }
}

// The skin's menu file of a listed size, as the program reads it.
MenuDescription MenuOf(const DefaultProgramFolder& p, Size size) {
  SkinXmlHandler reader;
  EXPECT_EQ(XmlLoadFile(&reader, platform::DevicePath(p.Path("skin/menu_" + size.Name() + ".xml")),
                        platform::bound::kScreens), 1);
  return reader.Description();
}

// Меню, Поиск адреса, Россия, Далее, "НИ": the town's entry ("Нивальск, Демонстрационный
// район", its region named too) stands in the list's caption whole, its last letter clear of
// the drop-down arrow.
TEST_P(ScreenLayout, TheTownsEntryFitsTheSearchList) {
  const Size size = GetParam();
  const ScreenSize screen(size);
  DefaultProgramFolder run;
  const std::string menu = Slurp(run.Path("skin/menu_" + size.Name() + ".xml"));
  program_test::TapScript script(20);
  script.Tap(ButtonOf(menu, "navigationscreen", "callBackMainMenu"));
  script.Tap(ButtonOf(menu, "main", "callBackSearch"));
  script.Tap(ButtonOf(menu, "searchcountry_phone", "callBackPhoneKey_6"));  // Р
  script.Tap(ButtonOf(menu, "searchcountry_phone", "callBackSearchCity"));
  script.Tap(ButtonOf(menu, "searchcity_phone", "callBackPhoneKey_5"));  // Н
  script.Tap(ButtonOf(menu, "searchcity_phone", "callBackPhoneKey_4"));  // И
  run.SetInput(script.text());
  const RunResult r = run.Run(script.frame() + 10);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const ControlDescription* list = nullptr;
  const MenuDescription skin = MenuOf(run, size);
  for (const ControlDescription& d : skin.search[listSearchCity])
    if (d.type == controlComboBox) list = &d;
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  const platform::RgbImage image = Picture(shots.back());
  // The caption's text area ends where the arrow, as wide as the caption is high, begins.
  const int left = list->rect[0], top = list->rect[1], arrow = left + list->size[0] - list->captionHeight;
  int rightmost = -1;
  for (int y = top + 2; y < top + list->captionHeight - 2; ++y)
    for (int x = left; x < arrow; ++x) {
      const uint8_t* p = Pixel(image, x, y);
      if (p[0] < 80 && p[1] < 80 && p[2] < 80) rightmost = std::max(rightmost, x);
    }
  EXPECT_GT(rightmost, left + 50) << "no entry in the caption " << shots.back();
  EXPECT_LT(rightmost, arrow - 3) << "the entry runs into the arrow " << shots.back();
  KeepArtefact(shots.back(), "nivalo_city_" + size.Name() + ".png");
}

// Меню, Модули, the first plug-in: each value of its information stands on its row after a
// caption that says what it is.
TEST_P(ScreenLayout, ThePluginInformationCaptionsItsValues) {
  const Size size = GetParam();
  const ScreenSize screen(size);
  DefaultProgramFolder run;
  const std::string menu = Slurp(run.Path("skin/menu_" + size.Name() + ".xml"));
  program_test::TapScript script(20);
  script.Tap(ButtonOf(menu, "navigationscreen", "callBackMainMenu"));
  script.Tap(ButtonOf(menu, "main", "callBackShowForm(plugins)"));
  script.Tap(ButtonOf(menu, "form name=\"plugins\"", "callBackPlgInfo(1)"));
  run.SetInput(script.text());
  const RunResult r = run.Run(script.frame() + 10);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  const platform::RgbImage image = Picture(shots.back());
  auto textPixels = [&](const int32_t* rect) {
    int n = 0;
    for (int y = rect[1]; y <= rect[3]; ++y)
      for (int x = rect[0]; x <= rect[2]; ++x) {
        const uint8_t* p = Pixel(image, x, y);
        n += p[0] > 150 && p[1] > 150;  // white captions, light yellow values on the dark ground
      }
    return n;
  };
  const MenuDescription skin = MenuOf(run, size);
  const std::vector<ControlDescription>* form = nullptr;
  for (const GroupDescription& g : skin.forms)
    if (g.name == u"plugin_info") form = &g.controls;
  ASSERT_NE(form, nullptr);
  int values = 0;
  for (const ControlDescription& value : *form) {
    if (!value.text.starts_with(u"@PLUGIN_INFO_")) continue;
    ++values;
    SCOPED_TRACE(platform::Utf16ToUtf8(value.text));
    EXPECT_GT(textPixels(value.rect), 10) << shots.back();
    const ControlDescription* caption = nullptr;
    for (const ControlDescription& d : *form)
      if (d.type == controlLabel && d.text.starts_with(u"_") && d.rect[2] < value.rect[0] &&
          d.rect[1] < value.rect[3] && value.rect[1] < d.rect[3])
        caption = &d;
    ASSERT_NE(caption, nullptr) << "no caption on the row";
    EXPECT_GT(textPixels(caption->rect), 10) << shots.back();
  }
  EXPECT_EQ(values, 5);
  KeepArtefact(shots.back(), "nivalo_plugin_info_" + size.Name() + ".png");
}

// 1024x600, a frame buffer's usual size: the 800x480 entry's picture, scaled to 1000x600 in the
// middle of the screen, black strips of 12 pixels left and right; the taps of a finger on the
// screen land on the scaled buttons.
constexpr int kLeft = 12, kRight = 1011;  // the picture's columns on the 1024x600 screen

program_test::ScreenPoint OnScreen(program_test::ScreenPoint p) {
  return {kLeft + p.x * 1000 / 800, p.y * 600 / 480};
}

bool PanelColour(const uint8_t* p) {
  return std::abs(p[0] - 38) < 10 && std::abs(p[1] - 52) < 8 && std::abs(p[2] - 74) < 10;
}

// Nothing but black beside the picture, in every picture presented.
void ExpectBlackStrips(const std::vector<std::string>& shots) {
  std::string first;
  int lit = 0;
  for (const std::string& shot : shots) {
    const platform::RgbImage image = Picture(shot);
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 600);
    for (int y = 0; y < 600; ++y)
      for (int x : {0, kLeft - 1, kRight + 1, 1023}) {
        const uint8_t* p = Pixel(image, x, y);
        if ((p[0] || p[1] || p[2]) && lit++ == 0) first = shot;
      }
  }
  EXPECT_EQ(lit, 0) << "beside the picture, first in " << first;
}

// The map: top bar and button bar across the picture, the pointer whole at its scaled spot.
TEST(ScreenLayoutUnlisted, TheMapAndItsBarsFillTheScaledPicture) {
  const ScreenSize screen({1024, 600});
  DriveRun run(false);
  const ScreenSettings entry = EntryOf(run, {800, 480});
  const RunResult r = run.Run(90);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  EXPECT_NE(run.Log().find("The 1024x600 screen shows the 800x480 picture scaled"), std::string::npos)
      << run.Log();
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  ExpectBlackStrips(shots);
  const platform::RgbImage map = Picture(shots.back());
  for (int y : {2, 597})
    for (int x : {kLeft, 512, kRight}) EXPECT_TRUE(PanelColour(Pixel(map, x, y))) << x << "," << y << " " << shots.back();
  const program_test::ScreenPoint spot = OnScreen({entry.pointer3Dcoord.x, entry.pointer3Dcoord.y});
  // Enlarged by 1.25, its orange blends into its dark outline at the edges: as much pure
  // orange as at a listed size.
  const int whole = WholePointer();
  ASSERT_GT(whole, 100);
  EXPECT_GE(OrangeAround(map, spot.x, spot.y, 30), whole * 85 / 100) << shots.back();
  KeepArtefact(shots.back(), "nivalo_map_1024x600.png");
}

// Меню, tapped where the screen shows it: the main menu covers the whole picture.
TEST(ScreenLayoutUnlisted, ATapOnTheScaledMenuButtonOpensTheMenuOverTheWholePicture) {
  const ScreenSize screen({1024, 600});
  DriveRun run(false);
  const std::string menu = Slurp(run.Path("skin/menu_800x480.xml"));
  const program_test::ScreenPoint at = OnScreen(ButtonOf(menu, "navigationscreen", "callBackMainMenu"));
  run.SetInput("30 tap " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n");
  const RunResult r = run.Run(50);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  ExpectBlackStrips(shots);
  const platform::RgbImage main = Picture(shots.back());
  for (int y : {2, 450, 599})
    for (int x : {kLeft, 512, kRight}) EXPECT_TRUE(PanelColour(Pixel(main, x, y))) << x << "," << y << " " << shots.back();
  KeepArtefact(shots.back(), "nivalo_main_1024x600.png");
}

// 320x240: the 240x320 entry's picture, shrunk to 180x240 between black strips of 70 pixels.
// Меню, tapped where the screen shows it: the main menu's captions keep every stroke (each
// screen pixel averages the picture's pixels it covers), "Главное меню" reads as it is.
TEST(ScreenLayoutUnlisted, TheMainMenuShrunkOntoASmallerScreenStaysReadable) {
  const ScreenSize screen({320, 240});
  DefaultProgramFolder run;
  const std::string menu = Slurp(run.Path("skin/menu_240x320.xml"));
  const program_test::ScreenPoint at = ButtonOf(menu, "navigationscreen", "callBackMainMenu");
  run.SetInput("30 tap " + std::to_string(70 + at.x * 3 / 4) + " " + std::to_string(at.y * 3 / 4) + "\n");
  const RunResult r = run.Run(50);
  ASSERT_EQ(r.status, 0) << r.out << run.Log();
  EXPECT_NE(run.Log().find("The 320x240 screen shows the 240x320 picture scaled"), std::string::npos)
      << run.Log();
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_FALSE(shots.empty());
  platform::RgbImage shown = Picture(shots.back());
  ASSERT_EQ(shown.width, 320);
  // The battery's picture (214, 8 to 233, 23 in the skin) shows the machine's own battery.
  for (int y = 5; y <= 19; ++y)
    for (int x = 229; x <= 246; ++x) std::fill_n(&shown.rgb[(size_t(y) * 320 + size_t(x)) * 3], 3, 0);
  EXPECT_TRUE(testing_support::MatchesGolden("nivalo_main_menu_320x240", shown)) << shots.back();
  KeepArtefact(shots.back(), "nivalo_main_320x240.png");
}

}  // namespace
}  // namespace screen_layout_test
}  // namespace nivalo
