// The default program folder as the build leaves it: every file is read by its reader without
// a complaint in the log, and its content is what the program needs from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/app_types.h"
#include "app/numbers.h"
#include "app/plugin_config.h"
#include "app/screen_settings.h"
#include "app/speed_view_table.h"
#include "app/tracer.h"
#include "app/translator.h"
#include "app/type_descriptions.h"
#include "app/xml_handler.h"
#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/picture.h"
#include "draw/device_font.h"
#include "mapview/map_skin.h"
#include "ndmwrite/demo_town.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/headless_display.h"
#include "platform/picture_fit.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/screen_manager.h"
#include "ui/skin_form.h"
#include "ui/skin_xml_handler.h"
#include "ui/text_control.h"

namespace nivalo {

namespace {

namespace fs = std::filesystem;

const std::string kFolder = std::string(NIVALO_PROGRAM_DIR) + "/";

std::u16string Device(const std::string& relative) { return platform::DevicePath(kFolder + relative); }

// The program's paths use backslashes; the folder is matched as the platform layer does.
std::string Native(std::u16string_view programPath) {
  std::string s = platform::Utf16ToUtf8(programPath);
  for (char& c : s)
    if (c == '\\') c = '/';
  return kFolder + s;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `load` with the log open on a file of its own and returns what it logged.
template <typename F>
std::string Logged(F load) {
  testing_support::TempFolder dir;
  std::u16string log = platform::DevicePath(dir.Path("tracer.txt"));
  EXPECT_NE(TracerOpen(log.c_str()), nullptr);
  load();
  TracerClose();
  return dir.ReadFile("tracer.txt");
}

void ExpectLoads(XmlHandler& reader, const std::string& relative) {
  SCOPED_TRACE(relative);
  ASSERT_TRUE(fs::exists(kFolder + relative));
  int result = 0;
  std::string log = Logged([&] { result = XmlLoadFile(&reader, Device(relative), platform::bound::kScreens); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(log, "");
}

TEST(ProgramFolder, ScreenEntriesNameFilesThatExist) {
  ScreenSettingsReader reader;
  ExpectLoads(reader, "screen.xml");
  for (auto [w, h] : {std::pair{240, 320}, {480, 640}, {480, 800}, {800, 480}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    int32_t width = w, height = h;
    ScreenSettings s = SelectScreenSettings(reader, width, height);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(s.squareage, 6);
    for (const std::u16string* name : {&s.menu, &s.splashscreen, &s.pointer, &s.compas, &s.poi,
                                       &s.routeflags, &s.wptimages, &s.poi_camera,
                                       &s.poi_cameraTraffic, &s.poi_cameraTrafficRed,
                                       &s.poi_cameraRoad, &s.poi_ambush}) {
      ASSERT_FALSE(name->empty());
      EXPECT_TRUE(fs::exists(Native(*name))) << Native(*name);
    }
    platform::RgbImage splash;
    ASSERT_TRUE(platform::ReadPngRgb(Native(s.splashscreen), splash));
    EXPECT_EQ(splash.width, w);
    EXPECT_EQ(splash.height, h);
    for (IntPoint p : {s.pointer2Dcoord, s.pointer3Dcoord, s.compascoord, s.scalecoord}) {
      EXPECT_TRUE(p.x > 0 && p.x < w && p.y > 0 && p.y < h) << p.x << "," << p.y;
    }
    // The scale bar is centred on its point: the longest bar stays on the screen.
    EXPECT_GE(s.scalecoord.x - s.scalelength / 2, 0);
    EXPECT_LE(s.scalecoord.x + s.scalelength / 2, w - 1);
    // Strips hold whole frames of the sizes the entry gives.
    platform::RgbImage strip;
    ASSERT_TRUE(platform::ReadPngRgb(Native(s.routeflags), strip));
    EXPECT_EQ(strip.width % s.routeflagsSize.x, 0);
    EXPECT_EQ(strip.height, s.routeflagsSize.y);
    ASSERT_TRUE(platform::ReadPngRgb(Native(s.poi), strip));
    EXPECT_EQ(strip.height, s.poisize.top);  // width, height in the first two
  }
}

TEST(ProgramFolder, SettingsNameTheLanguageFileAndTheSkins) {
  AppSettings settings;
  ExpectLoads(settings, "config.xml");
  EXPECT_EQ(settings.translatexml, u"data\\language\\russian.xml");
  EXPECT_EQ(settings.mapdirectory, u"Maps\\");
  EXPECT_NE(settings.baudrate, 0) << "a fixed port and rate: no slow detection at start";
  for (const std::u16string* f : {&settings.translatexml, &settings.dayskin, &settings.nightskin})
    EXPECT_TRUE(fs::exists(Native(*f))) << Native(*f);
  EXPECT_TRUE(fs::is_directory(Native(settings.mapdirectory)));
}

// Reads the parts of a menu file that point elsewhere: images, actions and texts.
class MenuScan : public XmlHandler {
 public:
  enum : int32_t { kImage = 1, kButton, kStateButton, kCallback, kText, kActive, kInactive, kName, kCoord };
  MenuScan() : XmlHandler(kTags) {}
  void OnStartElement(int32_t code, const char16_t* const* attributes) override {
    if (code == kImage || code == kButton) images.insert(XmlFirstAttribute(attributes));
    if (code == kStateButton)
      for (const char16_t* const* a = attributes; a[0] && a[1]; a += 2)
        if (std::u16string_view(a[0]) == u"img") images.insert(a[1]);
  }
  void OnEndElement(int32_t code) override {
    std::u16string text = XmlCurrentText();
    if (code == kCallback) actions.insert(text);
    if (code == kText) texts.insert(text);
    if (code == kActive || code == kInactive) images.insert(text);
    if (code == kName) names.insert(text);
    if (code == kCoord) rects.push_back(ParseRect(text));
  }
  std::set<std::u16string> images, actions, texts, names;
  std::vector<IntRect> rects;

 private:
  static constexpr XmlTag kTags[] = {
      {u"image", 3, kImage},   {u"button", 3, kButton},   {u"statebutton", 3, kStateButton},
      {u"callback", 4, kCallback}, {u"text", 4, kText},   {u"active", 4, kActive},
      {u"inactive", 4, kInactive}, {u"name", 4, kName},   {u"coord", 4, kCoord},
      {nullptr, 0, -1}};
};

// The program's command names and those of the list screens.
const std::set<std::u16string>& CommandNames() {
  static const std::set<std::u16string> names = [] {
    std::set<std::u16string> n = {
        u"callBackMinimize", u"callBackScreenOff", u"callBackNavigation", u"callBackMainMenu",
        u"callBackSatellites", u"callBackExit", u"callBackPlus", u"callBackMinus",
        u"callBackTurnMap", u"callBackPanMap", u"callBackChangeVA", u"callBackJoystick",
        u"callBackReturnPosition", u"callBackRouteStart", u"callBackRouteAdd",
        u"callBackRouteDelPnt", u"callBackWayPoint", u"callBackAdditional", u"callBackWptRename",
        u"callBackWptDelete", u"callBackAddToFavorites", u"callBackTrackToRoute",
        u"callBackRouteMenuHide", u"callBackNextRouteNode", u"callBackPrevRouteNode",
        u"callBackRouteMenuShow", u"callBackStartTracking", u"callBackStopTracking",
        u"callBackRouteDeleteCurrent", u"callBackRouteReverce", u"callBackRouteDemo",
        u"callBackSearch", u"callBackSearchCountry", u"callBackSearchCity",
        u"callBackSearchStreet", u"callBackSearchHouse", u"callBackShowCountry",
        u"callBackShowCity", u"callBackShowStreet", u"callBackShowHouse",
        u"callBackPhoneKey_Star", u"callBackPhoneKey_Sharp", u"callBackPortUp",
        u"callBackPortDown", u"callBackBaudUp", u"callBackBaudDown", u"callBackReadModeUp",
        u"callBackReadModeDown", u"callBackReopenReceiver", u"callBackSearchReceiver",
        u"callBackVehicleDown", u"callBackVehicleUp", u"callBackUnpavedRoadChange",
        u"callBackAutoChangeSkin", u"callBackChangeCurrentSkin", u"callBackMapOrientationDown",
        u"callBackMapOrientationUp", u"callBackStickToUp", u"callBackStickToDown",
        u"callBackStickToRoadDown", u"callBackStickToRoadUp", u"callBackShowUserFrame",
        u"callBackShowUserFrameName", u"callBackScreenMovePanelShow",
        u"callBackScreenMovePanelHide", u"callBackSelNextPeer", u"callBackSelPrevPeer",
        u"callBackShowAllPeers", u"callBackShowPrimePeer", u"callBackShowGeoNet",
        u"callBackPlgNextPage", u"callBackPlgPrevPage", u"callBackPlgInfo", u"callBackFvr",
        u"callBackFvrInfo", u"callBackFvrNextPage", u"callBackFvrPrevPage", u"callBackPeer",
        u"callBackPeerInfo", u"callBackPeerNextPage", u"callBackPeerPrevPage",
        u"callBackPeerSendBySMS", u"callBackWp", u"callBackWptInfo", u"callBackWptNextPage",
        u"callBackWptPrevPage"};
    for (char16_t d = u'0'; d <= u'9'; ++d) n.insert(std::u16string(u"callBackPhoneKey_") + d);
    return n;
  }();
  return names;
}

TEST(ProgramFolder, MenuFilesUseKnownCommandsImagesAndTexts) {
  Translator translator;
  ExpectLoads(translator, "data/language/russian.xml");
  ScreenSettingsReader screens;
  ExpectLoads(screens, "screen.xml");
  std::map<std::u16string, IntPoint> menus;
  for (auto [w, h] : {std::pair{240, 320}, {480, 640}, {480, 800}, {800, 480}})
    menus[screens.Find(platform::Utf8ToUtf16(std::to_string(w) + "x" + std::to_string(h))).menu] = {w, h};
  ASSERT_EQ(menus.size(), 4u);
  // No structured bindings where a lambda uses them: clang 14 cannot capture one.
  for (const auto& entry : menus) {
    const std::u16string& menu = entry.first;
    const IntPoint& size = entry.second;
    SCOPED_TRACE(platform::Utf16ToUtf8(menu));
    MenuScan scan;
    std::string log = Logged([&] { EXPECT_EQ(XmlLoadFile(&scan, platform::DevicePath(Native(menu)), platform::bound::kScreens), 1); });
    EXPECT_EQ(log, "");
    // Every control lies on the screen (a combo box gives only its corner).
    for (const IntRect& r : scan.rects) {
      bool corner = r.right == 0 && r.bottom == 0;
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.left < size.x && r.top < size.y &&
                  (corner || (r.right >= r.left && r.bottom >= r.top && r.right < size.x && r.bottom < size.y)))
          << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    for (const std::u16string& image : scan.images) EXPECT_TRUE(fs::exists(Native(image))) << Native(image);
    for (std::u16string action : scan.actions) {
      if (action.starts_with(u"callBackShowForm(")) continue;
      action = action.substr(0, action.find(u'('));
      EXPECT_TRUE(CommandNames().count(action)) << platform::Utf16ToUtf8(action);
    }
    for (const std::u16string& text : scan.texts) {
      if (!text.starts_with(u"_")) continue;
      EXPECT_NE(translator.Translate(text.c_str()), text.c_str()) << platform::Utf16ToUtf8(text);
    }
    // A button without a caption of its own gets one at run time (the keypad's letters): it
    // carries its font and colour all the same.
    std::ifstream in(Native(menu));
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = file.find("<button"); at != std::string::npos; at = file.find("<button", at + 1)) {
      const std::string button = file.substr(at, file.find("</button>", at) - at);
      EXPECT_NE(button.find("<fontid>"), std::string::npos) << button;
      EXPECT_NE(button.find("<textcolor>"), std::string::npos) << button;
    }
    for (const char16_t* name : {u"maneuver", u"battery", u"returnPosition", u"trackState",
                                 u"combobox_searchcountry", u"combobox_searchcity",
                                 u"combobox_searchstreet", u"combobox_searchhouse", u"fsbtn_0",
                                 u"fsbtn_9"})
      EXPECT_TRUE(scan.names.count(name)) << platform::Utf16ToUtf8(name);
  }
}

int32_t NoCommand(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }

// The shipped screens at every size the folder has a menu for, each on a headless display of
// its size: `check` gets the screen manager before anything is built, the display, the size and
// the menu file.
template <typename F>
void OnScreenOfSize(int32_t w, int32_t h, const std::u16string& menu, F check) {
  CallbackRegistry registry;
  for (const std::u16string& name : CommandNames()) registry.Register(name.c_str(), NoCommand);
  platform::HeadlessDisplay backend(platform::HeadlessConfig::Portrait565(w, h));
  GraphicsDevice device;
  DisplaySurface display(&device);
  ASSERT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
  {
    ScreenManager screen(&device, &display, registry);
    check(screen, display, w, h, platform::DevicePath(kFolder) + menu);
  }
  display.Close();
}

template <typename F>
void ForEachScreenSize(F check) {
  ScreenSettingsReader screens;
  ExpectLoads(screens, "screen.xml");
  for (auto [w, h] : {std::pair{240, 320}, {480, 640}, {480, 800}, {800, 480}}) {
    const ScreenSettings s = screens.Find(platform::Utf8ToUtf16(std::to_string(w) + "x" + std::to_string(h)));
    SCOPED_TRACE(platform::Utf16ToUtf8(s.menu));
    OnScreenOfSize(w, h, s.menu, check);
  }
}

// Each menu file builds on a display of its size with the program's command names registered,
// and the build has nothing to say: no skipped element, unknown command, form or image.
TEST(ProgramFolder, MenuFilesBuildWithoutAWarning) {
  // The captions as the user reads them.
  ASSERT_EQ(TranslatorInstance().Load(Device("data/language/russian.xml")), 1);
  ForEachScreenSize([&](ScreenManager& screen, DisplaySurface& display, int32_t w, int32_t h,
                        const std::u16string& menu) {
    const std::u16string folder = platform::DevicePath(kFolder);
    std::string log = Logged([&] { screen.BuildScreens(0, 0, w, h, folder, menu); });
    EXPECT_EQ(log, "");
    // The navigation form, main, satellites, the four search screens and the user forms.
    for (uint16_t id = 0; id <= 6; ++id) EXPECT_NE(screen.FindFormById(FormId(id)), nullptr) << id;
    EXPECT_GE(screen.FindFrameIndexByName(u"settings"), 8);
    EXPECT_GT(screen.FindPanelIndexByName(u"screenMovePanel"), 0);
    for (uint16_t id = 3; id <= 6; ++id) EXPECT_NE(screen.GetSearchList(FormId(id)), nullptr) << id;
    const RECT& map = screen.ScreenRect();
    EXPECT_TRUE(map.left >= 0 && map.top >= 0 && map.right < w && map.bottom < h && map.right > map.left);
    // Every screen but the navigation screen covers the whole display: nothing of the map
    // or of the screen before shows through.
    const PixelView back = DescribeBackBuffer(&display);
    const RECT whole{0, 0, w - 1, h - 1};
    int screens = 0;
    for (uint16_t id = 1; id < 64; ++id) {
      if (!screen.FindFormById(FormId(id))) continue;
      ++screens;
      ASSERT_EQ(PixelView::FillRect(&back, &whole, kMagentaKey), 0);
      screen.ShowForm(FormId(id));
      screen.DrawCurrentForm();
      int uncovered = 0;
      for (int32_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(back.bits + y * back.yStep);
        for (int32_t x = 0; x < w; ++x) uncovered += row[x] == 0xF81F;
      }
      EXPECT_EQ(uncovered, 0) << "screen " << id;
    }
    EXPECT_GE(screens, 14);
    // Every fixed caption fits its control: none is cut.
    std::set<SkinForm*> forms;
    for (uint16_t id = 0; id < 64; ++id) {
      forms.insert(screen.FindFormById(FormId(id)));
      forms.insert(screen.FindPanelById(id));
    }
    for (int32_t which = 0; which < kNavigationPanelCount; ++which)
      forms.insert(screen.NavigationPanelForm(static_cast<NavigationPanel>(which)));
    forms.erase(nullptr);
    int captions = 0;
    for (SkinForm* form : forms)
      for (UiElement* child : form->Children()) {
        auto* control = dynamic_cast<TextControl*>(child);
        // Texts still naming their variable are filled at run time.
        if (!control || !control->OwnsText() || !control->GetFont() || !control->Text() ||
            !*control->Text() || *control->Text() == u'@')
          continue;
        int32_t width = 0;
        control->GetFont()->MeasureText(control->Text(), 0, &width, nullptr);
        EXPECT_LE(width, control->rect.right - control->rect.left + 1)
            << platform::Utf16ToUtf8(control->Text());
        ++captions;
      }
    EXPECT_GT(captions, 50);
  });
}

// ---- The skin against the code that runs it ----

constexpr std::pair<int, int> kSizes[] = {{240, 320}, {480, 640}, {480, 800}, {800, 480}};

std::string Utf8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// The menu file of a screen size, as the program's reader describes it.
MenuDescription ReadMenu(int w, int h) {
  ScreenSettingsReader screens;
  EXPECT_EQ(XmlLoadFile(&screens, Device("screen.xml"), platform::bound::kScreens), 1);
  const ScreenSettings s = screens.Find(platform::Utf8ToUtf16(std::to_string(w) + "x" + std::to_string(h)));
  SkinXmlHandler reader;
  EXPECT_EQ(XmlLoadFile(&reader, platform::DevicePath(Native(s.menu)), platform::bound::kScreens), 1) << Utf8(s.menu);
  return reader.Description();
}

// Every control of the file, wherever it stands.
std::vector<const ControlDescription*> AllControls(const MenuDescription& menu) {
  std::vector<const ControlDescription*> all;
  auto add = [&all](const std::vector<ControlDescription>& list) {
    for (const ControlDescription& d : list) all.push_back(&d);
  };
  for (const GroupDescription& g : menu.forms) add(g.controls);
  for (const GroupDescription& g : menu.panels) add(g.controls);
  add(menu.navigationDay);
  for (const auto& list : menu.navigationPanels) add(list);
  add(menu.main);
  add(menu.satellites);
  for (const auto& list : menu.search) add(list);
  return all;
}

const ControlDescription* Named(const std::vector<ControlDescription>& list, std::u16string_view name) {
  for (const ControlDescription& d : list)
    if (d.name == name) return &d;
  return nullptr;
}

// Commands no control needs, and why.
const std::map<std::u16string, const char*> kLeftOut = {
    {u"callBackShowUserFrameName", "takes a frame name from program code; a control's number is ignored"},
    {u"callBackFvrInfo", "does nothing"},
    {u"callBackPeer", "does nothing"},
};

TEST(ProgramFolder, EveryCommandIsBoundByEachMenuFile) {
  for (auto [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::set<std::u16string> bound;
    const MenuDescription menu = ReadMenu(w, h);
    for (const ControlDescription* d : AllControls(menu))
      for (const CallbackBinding& b : d->callbacks) {
        // A form shown by name goes through the user-frame command.
        if (b.action.starts_with(u"callBackShowForm(")) bound.insert(u"callBackShowUserFrame");
        bound.insert(b.action.substr(0, b.action.find(u'(')));
      }
    for (const std::u16string& command : CommandNames()) {
      if (kLeftOut.count(command)) continue;
      EXPECT_TRUE(bound.count(command)) << Utf8(command);
    }
    for (const auto& [command, why] : kLeftOut) EXPECT_FALSE(bound.count(command)) << Utf8(command) << ": " << why;
  }
}

// The frames of a strip, as pixels of the image file.
struct Strip {
  platform::RgbImage image;
  int frameWidth = 0;
  int Frames() const { return frameWidth > 0 ? image.width / frameWidth : 0; }
  // Pixels of a frame whose colour is `pred`.
  template <typename F>
  int Count(int frame, F pred) const {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = frame * frameWidth; x < (frame + 1) * frameWidth; ++x) {
        const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        n += pred(p[0], p[1], p[2]) ? 1 : 0;
      }
    return n;
  }
};

Strip LoadStrip(const ControlDescription& d) {
  Strip s;
  EXPECT_TRUE(platform::ReadPngRgb(Native(d.image), s.image)) << Utf8(d.image);
  s.frameWidth = d.size[0];
  return s;
}

// Battery: the main menu's control "battery" (the program looks for it there), frames from full
// (0) to empty (n - 2), then the frame for a charge that is not a percentage. Track: one frame
// per state, state 0 recording (a green light), state 1 off.
TEST(ProgramFolder, ImageStripsHoldTheFramesInTheOrderTheControlsPickThem) {
  auto charge = [](uint8_t r, uint8_t g, uint8_t b) {
    return !(r == 255 && g == 0 && b == 255) && !(r == 255 && g == 255 && b == 255);
  };
  auto green = [](uint8_t r, uint8_t g, uint8_t b) { return g > 150 && r < 100 && b < 100; };
  for (auto [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const MenuDescription menu = ReadMenu(w, h);
    EXPECT_EQ(Named(menu.navigationDay, u"battery"), nullptr) << "not read on the navigation screen";
    const ControlDescription* battery = Named(menu.main, u"battery");
    ASSERT_NE(battery, nullptr);
    const Strip levels = LoadStrip(*battery);
    const int n = levels.Frames();
    ASSERT_GE(n, 3);
    EXPECT_EQ(levels.Count(n - 2, charge), 0) << "0 % picks an empty battery";
    for (int f = 1; f <= n - 2; ++f) EXPECT_LT(levels.Count(f, charge), levels.Count(f - 1, charge)) << f;
    EXPECT_GT(levels.Count(n - 1, charge), 0);

    const ControlDescription* track = Named(menu.navigationDay, u"trackState");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->states, 2);
    const Strip states = LoadStrip(*track);
    EXPECT_EQ(states.Frames(), track->states);
    EXPECT_GT(states.Count(0, green), 0) << "recording";
    EXPECT_EQ(states.Count(1, green), 0) << "off";
    ASSERT_EQ(track->callbacks.size(), 2u);
    EXPECT_EQ(track->callbacks[0].action, u"callBackStartTracking");
  }
}

IntRect RectOf(const ControlDescription& d) { return {d.rect[0], d.rect[1], d.rect[2], d.rect[3]}; }

// Two groups of controls shown at once: no control of one lies over a control of the other.
void ExpectApart(const std::vector<ControlDescription>& a, const std::vector<ControlDescription>& b,
                 const char* what) {
  for (const ControlDescription& x : a)
    for (const ControlDescription& y : b) {
      const IntRect p = RectOf(x), q = RectOf(y);
      const bool overlap = p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
      EXPECT_FALSE(overlap) << what << ": " << Utf8(x.text) << " (" << p.left << "," << p.top << ","
                            << p.right << "," << p.bottom << ") and " << Utf8(y.text) << " ("
                            << q.left << "," << q.top << "," << q.right << "," << q.bottom << ")";
    }
}

// Mode 6 shows the point tools with the additional menu; the map-move panel stays open over the
// status line (mode 2) and the guidance panel (mode 5).
TEST(ProgramFolder, PanelsShownTogetherDoNotOverlap) {
  for (auto [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const MenuDescription menu = ReadMenu(w, h);
    // Mode 6 shows the additional menu alone (the point tools wait under it): it leaves the
    // upper part of the map free.
    int32_t menuTop = h;
    for (const ControlDescription& d : menu.navigationPanels[panelAdditionalMenu])
      menuTop = std::min(menuTop, d.rect[1]);
    EXPECT_GT(menuTop, h / 3) << "mode 6";
    const GroupDescription* move = nullptr;
    for (const GroupDescription& g : menu.panels)
      if (g.name == u"screenMovePanel") move = &g;
    ASSERT_NE(move, nullptr);
    ExpectApart(move->controls, menu.navigationPanels[panelStatus], "map move, mode 2");
    ExpectApart(move->controls, menu.navigationPanels[panelGuide], "map move, mode 5");
  }
}

// The pixels a control draws on a back buffer of magenta: whatever is not magenta afterwards.
struct Ink {
  int32_t count = 0;
  RECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

Ink DrawnInk(DisplaySurface& display, UiElement& control) {
  const PixelView back = DescribeBackBuffer(&display);
  const RECT whole{0, 0, back.width - 1, back.height - 1};
  EXPECT_EQ(PixelView::FillRect(&back, &whole, kMagentaKey), 0);
  control.Draw();
  Ink ink;
  for (int32_t y = 0; y < back.height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(back.bits + y * back.yStep);
    for (int32_t x = 0; x < back.width; ++x) {
      if (row[x] == 0xF81F) continue;
      ++ink.count;
      ink.bounds = RECT{std::min(ink.bounds.left, x), std::min(ink.bounds.top, y),
                        std::max(ink.bounds.right, x), std::max(ink.bounds.bottom, y)};
    }
  }
  return ink;
}

// Every name a street field may show: the names of the bundled maps' lines, the longest first.
std::vector<std::u16string> BundledStreetNames() {
  std::set<std::u16string> names;
  for (const auto& [file, spec] : ndm::BuildDemoTown().maps)
    for (const auto& map : spec.maps)
      for (const auto& [cell, square] : map.squares)
        for (const ndm::Polyline& line : square.polylines)
          if (!line.name.empty()) names.insert(line.name);
  std::vector<std::u16string> sorted(names.begin(), names.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return sorted;
}

// The text fields of the status line and the guidance panels, filled with what they may hold
// while driving: every street name of the bundled maps, and the widest figures the screen
// formats. Each draws inside its own box, so no two run together; a figure draws whole.
void ExpectFieldsDrawInsideTheirBoxes(int32_t w, int32_t h, const std::u16string& menu) {
  const std::vector<std::u16string> streets = BundledStreetNames();
  ASSERT_GE(streets.size(), 10u);
  const platform::SystemTime evening{2026, 12, 4, 17, 23, 58, 0, 0};
  OnScreenOfSize(w, h, menu, [&](ScreenManager& screen, DisplaySurface& display, int32_t, int32_t,
                                 const std::u16string& path) {
    screen.BuildScreens(0, 0, w, h, platform::DevicePath(kFolder), path);
    // Each variable with the texts it is tried with; `whole`: a figure, never cut.
    struct Field {
      const char16_t* name;
      std::function<void()> fill;
      bool whole;
    };
    std::vector<Field> fields;
    for (const std::u16string& street : streets)
      for (TextValueId id : {valueStreetCurrent, valueStreetNext})
        fields.push_back({id.id == valueStreetCurrent.id ? u"@STREET_CURRENT@" : u"@STREET_NEXT@",
                          [&screen, id, &street] { screen.SetValue(id, street.c_str()); }, false});
    for (Metres m : {Metres{888}, Metres{9949}, Metres{999999}})
      for (DistanceValueId id : {valueDistRoutePos, valueDistRouteFinish})
        fields.push_back({id.id == valueDistRoutePos.id ? u"@DIST_ROUTEPOS@" : u"@DIST_ROUTEFINISH@",
                          [&screen, id, m] { screen.SetValue(id, m); }, true});
    for (NumberValueId id : {valueSpeed, valueRouteSpeed})
      fields.push_back({id.id == valueSpeed.id ? u"@SPEED@" : u"@ROUTESPEED@",
                        [&screen, id] { screen.SetValue(id, 188); }, true});
    fields.push_back({u"@TIME_ROUTEREMAIN@", [&screen] { screen.SetValue(valueTimeRouteRemain, Seconds{359999}); }, true});
    for (TimeOfDayValueId id : {valueTimeCurrent, valueTimeRouteFinish})
      fields.push_back({id.id == valueTimeCurrent.id ? u"@TIME_CURRENT@" : u"@TIME_ROUTEFINISH@",
                        [&screen, id, &evening] { screen.SetValue(id, evening); }, true});
    for (const char16_t* state : {u"Emulation", u"Lost signal", u"12"})
      fields.push_back({u"@USED_SATELLITES@", [&screen, state] { screen.SetValue(valueUsedSatellites, state); }, true});

    std::vector<SkinForm*> forms = {screen.FindFormById(FormId(0)), screen.NavigationPanelForm(panelStatus),
                                    screen.NavigationPanelForm(panelGuide)};
    std::set<std::u16string> tried;
    for (SkinForm* form : forms) {
      ASSERT_NE(form, nullptr);
      for (UiElement* child : form->Children()) {
        auto* label = dynamic_cast<TextControl*>(child);
        if (!label || label->OwnsText() || !label->GetFont()) continue;
        const RECT box = label->rect;
        for (const Field& f : fields) {
          if (label->Text() != screen.FindBuiltInBuffer(f.name)) continue;
          f.fill();
          SCOPED_TRACE(platform::Utf16ToUtf8(f.name) + " \"" + platform::Utf16ToUtf8(label->Text()) + "\"");
          const Ink ink = DrawnInk(display, *label);
          EXPECT_GT(ink.count, 0);
          EXPECT_TRUE(ink.bounds.left >= box.left && ink.bounds.right <= box.right &&
                      ink.bounds.top >= box.top && ink.bounds.bottom <= box.bottom)
              << "drawn over (" << ink.bounds.left << "," << ink.bounds.top << "," << ink.bounds.right << ","
              << ink.bounds.bottom << "), the box is (" << box.left << "," << box.top << "," << box.right
              << "," << box.bottom << ")";
          if (f.whole) {
            int32_t width = 0;
            label->GetFont()->MeasureText(label->Text(), 0, &width, nullptr);
            EXPECT_LE(width, box.right - box.left) << "cut";
          }
          tried.insert(f.name);
        }
      }
    }
    // Both streets, both distances, three times, two speeds and the satellites.
    EXPECT_EQ(tried.size(), 10u);
  });
}

// At the default size the guidance strip shows the demo drive's street and the distance to go
// with blank columns between them: they never read as one.
TEST(ProgramFolder, TheGuidanceStripShowsTheStreetApartFromTheDistance) {
  ScreenSettingsReader screens;
  ExpectLoads(screens, "screen.xml");
  OnScreenOfSize(480, 640, screens.Find(u"480x640").menu, [](ScreenManager& screen, DisplaySurface& display,
                                                             int32_t w, int32_t h, const std::u16string& menu) {
    screen.BuildScreens(0, 0, w, h, platform::DevicePath(kFolder), menu);
    SkinForm* panel = screen.NavigationPanelForm(panelGuide);
    ASSERT_NE(panel, nullptr);
    auto shows = [&](std::u16string_view name) -> TextControl* {
      for (UiElement* child : panel->Children()) {
        auto* control = dynamic_cast<TextControl*>(child);
        if (control && control->Text() == screen.FindBuiltInBuffer(name)) return control;
      }
      return nullptr;
    };
    TextControl* street = shows(u"@STREET_CURRENT@");
    TextControl* distance = shows(u"@DIST_ROUTEFINISH@");
    ASSERT_TRUE(street && distance);
    ASSERT_EQ(street->rect.top, distance->rect.top) << "one row";
    screen.SetValue(valueStreetCurrent, u"Центральная улица");
    screen.SetValue(valueDistRouteFinish, Metres{1900});
    const Ink name = DrawnInk(display, *street), figure = DrawnInk(display, *distance);
    ASSERT_GT(name.count, 0);
    ASSERT_GT(figure.count, 0);
    EXPECT_GE(figure.bounds.left - name.bounds.right - 1, 4)
        << "the street ends at " << name.bounds.right << ", the distance begins at " << figure.bounds.left;
  });
}

// The screen a driver sees at every listed size and at a common size the skin does not list
// (whose picture the nearest listed entry gives, scaled onto the whole screen): every control of
// every form lies on the screen, the map area inside the picture, and the own pointer at its
// 2-D and 3-D spots, and the compass, lie whole on the map, under no control of the navigation
// screen nor of the panel shown while driving (the status line without a route, the guidance
// panel with one).
TEST(ProgramFolder, EveryControlLiesOnTheScreenAndNothingCoversThePointer) {
  ScreenSettingsReader screens;
  ExpectLoads(screens, "screen.xml");
  std::vector<std::pair<int, int>> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.push_back({1024, 600});
  for (auto [screenW, screenH] : sizes) {
    SCOPED_TRACE(std::to_string(screenW) + "x" + std::to_string(screenH));
    int32_t w = screenW, h = screenH;
    const ScreenSettings s = SelectScreenSettings(screens, w, h);
    ASSERT_FALSE(s.menu.empty());
    const platform::PictureFit fit(screenW, screenH, w, h);
    // A picture rectangle as the screen shows it.
    auto onScreen = [&](IntRect r) {
      if (!fit.Scaled()) return r;
      auto x = [&](int32_t v) { return fit.left() + int32_t(int64_t(v) * fit.width() / w); };
      auto y = [&](int32_t v) { return fit.top() + int32_t(int64_t(v) * fit.height() / h); };
      return IntRect{x(r.left), y(r.top), x(r.right + 1) - 1, y(r.bottom + 1) - 1};
    };
    auto inside = [](const IntRect& r, int32_t width, int32_t height) {
      return r.left >= 0 && r.top >= 0 && r.right >= r.left && r.bottom >= r.top && r.right < width &&
             r.bottom < height;
    };
    SkinXmlHandler reader;
    ASSERT_EQ(XmlLoadFile(&reader, platform::DevicePath(Native(s.menu)), platform::bound::kScreens), 1);
    const MenuDescription menu = reader.Description();
    const ControlDescription* mapArea = nullptr;
    for (const ControlDescription* d : AllControls(menu)) {
      IntRect r{d->rect[0], d->rect[1], d->rect[2], d->rect[3]};
      if (d->type == controlComboBox) r = {r.left, r.top, r.left + d->size[0] - 1, r.top + d->size[1] - 1};
      if (d->type == controlSky) r = {r.left - d->a, r.top - d->b, r.left + d->a, r.top + d->b};
      if (d->type == controlMapArea) mapArea = d;
      EXPECT_TRUE(inside(r, w, h) && inside(onScreen(r), screenW, screenH))
          << Utf8(d->text) << Utf8(d->name) << " (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    }
    ASSERT_NE(mapArea, nullptr);
    const IntRect map{mapArea->rect[0], mapArea->rect[1], mapArea->rect[2], mapArea->rect[3]};
    platform::RgbImage pointer;
    ASSERT_TRUE(platform::ReadPngRgb(Native(s.pointer), pointer));
    // The pointer turns about its centre: the circle around it is what it may cover.
    const int32_t reach = int32_t(std::ceil(std::hypot(pointer.width, pointer.height) / 2));
    platform::RgbImage compass;
    ASSERT_TRUE(platform::ReadPngRgb(Native(s.compas), compass));
    const int32_t compassReach = int32_t(std::ceil(std::hypot(compass.width, compass.height) / 2));
    // The compass turns about its point too, and must be read while driving as well.
    const std::pair<IntPoint, int32_t> marks[] = {
        {s.pointer2Dcoord, reach}, {s.pointer3Dcoord, reach}, {s.compascoord, compassReach}};
    for (const auto& [spot, r] : marks) {
      SCOPED_TRACE("mark at " + std::to_string(spot.x) + "," + std::to_string(spot.y));
      const IntRect p{spot.x - r, spot.y - r, spot.x + r, spot.y + r};
      EXPECT_TRUE(p.left >= map.left && p.top >= map.top && p.right <= map.right && p.bottom <= map.bottom);
      for (const auto* driving : {&menu.navigationPanels[panelStatus], &menu.navigationPanels[panelGuide]}) {
        std::vector<ControlDescription> pointerOnly(1);
        pointerOnly[0].rect[0] = p.left, pointerOnly[0].rect[1] = p.top;
        pointerOnly[0].rect[2] = p.right, pointerOnly[0].rect[3] = p.bottom;
        std::vector<ControlDescription> shown;
        for (const ControlDescription& d : menu.navigationDay)
          if (d.type != controlMapArea) shown.push_back(d);
        shown.insert(shown.end(), driving->begin(), driving->end());
        ExpectApart(pointerOnly, shown, "the pointer or compass");
      }
    }
    ExpectFieldsDrawInsideTheirBoxes(w, h, s.menu);
  }
}

// Each search list lies on the screen, clear of the screen's other controls, and pages by at
// least three rows of its item height below the caption: a tap reaches every row.
// From the house screen, where the search reopens, another town is one tap away.
TEST(ProgramFolder, TheHouseScreenGoesBackToTheTownsInOneTap) {
  for (auto [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const MenuDescription menu = ReadMenu(w, h);
    bool found = false;
    for (const ControlDescription& d : menu.search[listSearchHouse])
      for (const CallbackBinding& b : d.callbacks) found = found || b.action == u"callBackSearchCity";
    EXPECT_TRUE(found);
  }
}

TEST(ProgramFolder, EveryRowOfASearchListCanBeReached) {
  constexpr int32_t kListMargin = 5;  // space above the first row
  for (auto [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const MenuDescription menu = ReadMenu(w, h);
    for (const auto& screen : menu.search) {
      const ControlDescription* list = nullptr;
      for (const ControlDescription& d : screen)
        if (d.type == controlComboBox) list = &d;
      ASSERT_NE(list, nullptr);
      const IntRect r{list->rect[0], list->rect[1], list->rect[0] + list->size[0], list->rect[1] + list->size[1]};
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right < w && r.bottom < h);
      ASSERT_GT(list->itemHeight, 0);
      EXPECT_GE((list->size[1] - list->captionHeight - kListMargin) / list->itemHeight, 3);
      for (const ControlDescription& d : screen) {
        // The screen's ground lies under everything.
        if (&d == list || d.type != controlButton) continue;
        const bool overlap = d.rect[0] <= r.right && r.left <= d.rect[2] && d.rect[1] <= r.bottom && r.top <= d.rect[3];
        EXPECT_FALSE(overlap) << Utf8(list->name) << " and " << Utf8(d.text);
      }
    }
  }
}

// Relative luminance of an sRGB colour and the contrast ratio of two, as for readable text.
double Luminance(uint8_t r, uint8_t g, uint8_t b) {
  auto lin = [](uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// Every text of the skin lies on a picture of the skin (a button's face, a screen's ground, a
// plate) and contrasts with it: none is drawn straight on the map, whose colours the day and
// the night styles change.
TEST(ProgramFolder, EveryTextContrastsWithTheSkinPictureUnderIt) {
  for (auto [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const MenuDescription menu = ReadMenu(w, h);
    std::vector<const std::vector<ControlDescription>*> groups = {&menu.navigationDay, &menu.main,
                                                                 &menu.satellites};
    for (const auto& list : menu.navigationPanels) groups.push_back(&list);
    for (const auto& list : menu.search) groups.push_back(&list);
    for (const GroupDescription& g : menu.forms) groups.push_back(&g.controls);
    for (const GroupDescription& g : menu.panels) groups.push_back(&g.controls);
    int texts = 0;
    for (const auto* group : groups)
      for (size_t i = 0; i < group->size(); ++i) {
        const ControlDescription& d = (*group)[i];
        if (d.type != controlButton && d.type != controlLabel) continue;
        // The picture under the text: the button's own face, else the last picture before the
        // label in its group that covers it.
        const ControlDescription* under = d.type == controlButton ? &d : nullptr;
        for (size_t j = 0; j < i && !under; ++j) {
          const ControlDescription& p = (*group)[i - 1 - j];
          if (p.type == controlImage && p.rect[0] <= d.rect[0] && p.rect[1] <= d.rect[1] &&
              p.rect[2] >= d.rect[2] && p.rect[3] >= d.rect[3])
            under = &p;
        }
        ASSERT_NE(under, nullptr) << Utf8(d.text) << " lies on the map";
        platform::RgbImage image;
        ASSERT_TRUE(platform::ReadPngRgb(Native(under->image), image)) << Utf8(under->image);
        // The face's colour where the text's middle lies (a button: the middle of frame 0).
        const int x = under == &d ? (d.size[0] > 0 ? d.size[0] : image.width) / 2
                                  : std::min(image.width - 1, (d.rect[0] + d.rect[2]) / 2 - under->rect[0]);
        const int y = under == &d ? image.height / 2 : std::min(image.height - 1, (d.rect[1] + d.rect[3]) / 2 - under->rect[1]);
        const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        const uint32_t c = d.textColor;  // 0x00BBGGRR
        const double a = Luminance(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)), b = Luminance(p[0], p[1], p[2]);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << Utf8(d.text);
        ++texts;
      }
    EXPECT_GT(texts, 100);
  }
}

TEST(ProgramFolder, LanguageFileHasTheTenKeypadKeysInOrder) {
  Translator translator;
  ExpectLoads(translator, "data/language/russian.xml");
  const auto& masks = translator.masks();
  ASSERT_EQ(masks.size(), 10u);
  std::u16string all;
  for (size_t k = 0; k < masks.size(); ++k) {
    EXPECT_EQ(masks[k].button, u"fsbtn_" + std::u16string(1, char16_t(u'0' + k)));
    EXPECT_FALSE(masks[k].caption.empty());
    EXPECT_NE(masks[k].letters.find(char16_t(u'0' + k)), std::u16string::npos) << "house numbers";
    all += masks[k].letters;
  }
  // Every letter of the demo town's names can be typed.
  for (char16_t c : std::u16string(u"НивальскЗаречныйОзёрскЦентральнаяулица"))
    EXPECT_NE(all.find(c), std::u16string::npos) << platform::Utf16ToUtf8(std::u16string(1, c));
  EXPECT_STRNE(platform::Utf16ToUtf8(translator.Translate(u"_loading_favorites_")).c_str(),
               "_loading_favorites_");
}

TEST(ProgramFolder, TypeNamesCoverTheIconsAndTheDemoPois) {
  TypeDescTable types;
  ExpectLoads(types, "typesdesc.xml");
  ASSERT_EQ(types.pois().size(), 8u);
  for (const auto& line : {types.polylines(), types.polygons()}) EXPECT_FALSE(line.empty());
  platform::RgbImage icons;
  ASSERT_TRUE(platform::ReadPngRgb(kFolder + "skin/poi.png", icons));
  EXPECT_EQ(icons.width, 16 * int32_t(types.pois().size()));
  std::set<uint32_t> known;
  for (const auto& p : types.pois()) known.insert(p.code);
  ndm::DemoTown town = ndm::BuildDemoTown();
  for (const auto& [name, spec] : town.maps)
    for (const auto& [cell, square] : spec.maps[0].squares)
      for (const ndm::Poi& poi : square.pois) EXPECT_TRUE(known.count(poi.type)) << std::hex << poi.type;
}

TEST(ProgramFolder, SpeedViewRowsRiseWithSpeed) {
  SpeedViewTable table;
  ExpectLoads(table, "vsa.xml");
  ASSERT_GE(table.rows().size(), 2u);
  for (size_t i = 1; i < table.rows().size(); ++i) {
    EXPECT_GT(table.rows()[i].speed, table.rows()[i - 1].speed);
    EXPECT_GE(table.rows()[i].scale, table.rows()[i - 1].scale);
  }
  EXPECT_FLOAT_EQ(table.Lookup(0)->scale, 1.0f);
}

TEST(ProgramFolder, PluginSettingsActivateBothPlugins) {
  PluginConfig config;
  std::string log = Logged([&] { config.Load(platform::DevicePath(kFolder)); });
  EXPECT_EQ(log, "");
  for (const char16_t* plugin : {u"HERALD", u"TRAILKEEP"}) {
    const char16_t* value = nullptr;
    ASSERT_TRUE(config.GetParam(plugin, u"isactive", &value));
    EXPECT_EQ(std::u16string(value), u"true");
  }
}

TEST(ProgramFolder, DayAndNightStylesLoadCleanly) {
  for (const char* file : {"day.skn", "night.skn"}) {
    SCOPED_TRACE(file);
    MapSkin skin;
    int result = 0;
    std::string log = Logged([&] { result = skin.Load(Device(file)); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log, "");
    // Streets have an inner line, and the areas of the demo town a colour of their own.
    EXPECT_NE(skin.GetLineStyle(3).innerWidth, 0u);
    EXPECT_NE(skin.GetLineStyle(0x1f).outerWidth, 0u);
    for (uint32_t area : {0x13u, 0x14u, 0x3cu, MapSkin::kBackgroundAreaType})
      EXPECT_NE(skin.GetAreaStyle(area).color, 0u) << area;
  }
  MapSkin day, night;
  day.Load(Device("day.skn"));
  night.Load(Device("night.skn"));
  EXPECT_NE(day.GetAreaStyle(MapSkin::kBackgroundAreaType), night.GetAreaStyle(MapSkin::kBackgroundAreaType));
}

// Styles a driver knows: roads are solid cased lines (no dashes, no double line), the railway
// is dashed, the river a solid blue line.
TEST(ProgramFolder, RoadsRailwaysAndRiversHaveTheirUsualLooks) {
  for (const char* file : {"day.skn", "night.skn"}) {
    SCOPED_TRACE(file);
    MapSkin skin;
    ASSERT_EQ(skin.Load(Device(file)), 1);
    auto solid = [](uint32_t stipple) { return stipple != 1 && stipple != 2; };
    for (uint32_t road : {0x1u, 0x2u, 0x3u, 0x4u, 0xCu}) {
      const auto& s = skin.GetLineStyle(road);
      EXPECT_TRUE(solid(s.outerStipple)) << road;
      EXPECT_EQ(s.innerKind, 0u) << road << " is one road with an outline";
      EXPECT_GT(s.innerWidth, 0u) << road;
      EXPECT_GT(s.outerWidth, s.innerWidth) << road;
    }
    const auto& rail = skin.GetLineStyle(0x14);
    EXPECT_TRUE(rail.innerKind == 1 || rail.innerKind == 2) << "dashed";
    EXPECT_GT(rail.innerWidth, 0u);
    const auto& river = skin.GetLineStyle(0x1F);
    EXPECT_TRUE(solid(river.outerStipple));
    EXPECT_EQ(river.innerWidth, 0u);
    EXPECT_GT((river.outerColor >> 16) & 0xFF, river.outerColor & 0xFF) << "blue";
  }
}

TEST(ProgramFolder, FontIsThere) { EXPECT_GT(fs::file_size(kFolder + "DejaVuSans.ttf"), 100000u); }

// The prompts the guidance and the camera warnings queue; the build makes them when espeak-ng
// and oggenc are installed and says which are missing otherwise.
TEST(ProgramFolder, VoicePromptsAreOggVorbis) {
  if (!fs::exists(kFolder + "sound")) GTEST_SKIP() << "no voice prompts: espeak-ng or oggenc missing";
  std::vector<std::string> prompts = {
      "route/Direct", "route/BefLeft", "route/BefRight", "route/KeepLeft", "route/KeepRight",
      "route/TurnLeft", "route/TurnRight", "route/SharpLeft", "route/SharpRight", "route/UTurn",
      "route/Start", "route/Finish", "route/FinishRoute", "route/CircularMotion",
      "route/hiway_leave", "route/Follow", "route/After", "route/Meters", "route/Then",
      "route/kilometer", "route/kilometers2-4", "route/kilometers", "route/ReRouting",
      "route/RouteIn", "Warn/camera", "Warn/red_semaphore", "Warn/speed_piece_of_road",
      "Warn/counter_motion", "Warn/ambush", "Warn/limit", "Warn/120and_more_kmph"};
  for (int n = 1; n <= 9; ++n) prompts.push_back("route/" + std::to_string(n));
  for (int n = 100; n <= 900; n += 100) prompts.push_back("route/" + std::to_string(n));
  for (int n = 1; n <= 10; ++n) prompts.push_back("route/" + std::to_string(n) + "th_exit");
  for (int n = 10; n <= 120; n += 10) prompts.push_back("Warn/" + std::to_string(n) + "kmph");
  for (const std::string& p : prompts) {
    std::string bytes = ReadText(kFolder + "sound/" + p + ".ogg");
    EXPECT_GT(bytes.size(), 1000u) << p;
    EXPECT_EQ(bytes.substr(0, 4), "OggS") << p;
    EXPECT_NE(bytes.find("\x01vorbis"), std::string::npos) << p;
  }
}


// During guidance the panel shows the route's figures whole at every screen size: the widest
// distances and times the screen formats, and street names of a usual length.
TEST(ProgramFolder, TheGuidancePanelShowsTheRouteFiguresWhole) {
  const platform::SystemTime evening{2026, 12, 4, 17, 23, 58, 0, 0};
  const std::u16string nextStreet = u"Ленинградский проспект", street = u"Тверской бульвар";
  // The numbers tried in turn: the widest distances (" 9.9 км" and "1000 км") on both distance
  // variables, the widest duration below 100 hours and the fastest road's speed.
  const std::pair<const char16_t*, DistanceValueId> distances[] = {
      {u"@DIST_ROUTEPOS@", valueDistRoutePos}, {u"@DIST_ROUTEFINISH@", valueDistRouteFinish}};
  const Metres widestDistances[] = {{888}, {9949}, {999999}};
  const int32_t fastestSpeed = 180;
  const Seconds longestRemain{359999};
  ForEachScreenSize([&](ScreenManager& screen, DisplaySurface&, int32_t w, int32_t h,
                        const std::u16string& menu) {
    screen.BuildScreens(0, 0, w, h, platform::DevicePath(kFolder), menu);
    SkinForm* panel = screen.NavigationPanelForm(panelGuide);
    ASSERT_NE(panel, nullptr);
    auto expectFits = [&](std::u16string_view name) {
      TextControl* label = nullptr;
      for (UiElement* child : panel->Children()) {
        auto* control = dynamic_cast<TextControl*>(child);
        if (control && control->Text() == screen.FindBuiltInBuffer(name)) label = control;
      }
      ASSERT_NE(label, nullptr) << platform::Utf16ToUtf8(name) << " is not shown";
      ASSERT_NE(label->GetFont(), nullptr);
      int32_t width = 0;
      label->GetFont()->MeasureText(label->Text(), 0, &width, nullptr);
      EXPECT_LE(width, label->rect.right - label->rect.left + 1) << platform::Utf16ToUtf8(label->Text());
    };
    for (const auto& [name, id] : distances)
      for (Metres m : widestDistances) {
        screen.SetValue(id, m);
        expectFits(name);
      }
    screen.SetValue(valueRouteSpeed, fastestSpeed);
    expectFits(u"@ROUTESPEED@");
    screen.SetValue(valueTimeRouteRemain, longestRemain);
    expectFits(u"@TIME_ROUTEREMAIN@");
    screen.SetValue(valueTimeRouteFinish, evening);
    expectFits(u"@TIME_ROUTEFINISH@");
    screen.SetValue(valueStreetNext, nextStreet.c_str());
    expectFits(u"@STREET_NEXT@");
    screen.SetValue(valueStreetCurrent, street.c_str());
    expectFits(u"@STREET_CURRENT@");
  });
}

}  // namespace

}  // namespace nivalo
