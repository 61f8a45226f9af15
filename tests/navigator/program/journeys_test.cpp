// A driver's journeys through the shipped skin, run by the real nivalo on a copy of the program
// folder at a portrait and a landscape size: every tap lands on the button the skin's menu file
// places for that size, found by the command it binds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "navigator/program/program_run.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "ui/skin_xml_handler.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::DefaultProgramFolder;
using program_test::KeepArtefact;
using program_test::RunResult;
using program_test::Slurp;

struct Size {
  int w, h;
  std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
constexpr Size kSizes[] = {{480, 640}, {800, 480}};

struct Point {
  int x = 0, y = 0;
};

// The skin's menu file of one size, read by the program's own reader.
class Skin {
 public:
  Skin(const std::string& folder, Size size) {
    SkinXmlHandler reader;
    const std::string path = folder + "/skin/menu_" + size.Name() + ".xml";
    EXPECT_EQ(XmlLoadFile(&reader, platform::DevicePath(path)), 1) << path;
    menu_ = reader.Description();
  }
  // The centre of the control of `group` that binds `action` ("pointtools", "navigation",
  // "main", or a form's name).
  Point Button(const std::string& group, const std::string& action) const {
    const std::u16string wanted = platform::Utf8ToUtf16(action);
    for (const ControlDescription& d : Group(group))
      for (const CallbackBinding& b : d.callbacks)
        if (b.action == wanted) return {(d.rect[0] + d.rect[2]) / 2, (d.rect[1] + d.rect[3]) / 2};
    ADD_FAILURE() << action << " is not on " << group;
    return {};
  }
  // The rectangle of the `n`-th control of `group` that binds `action`.
  std::vector<int> Rect(const std::string& group, const std::string& action) const {
    const std::u16string wanted = platform::Utf8ToUtf16(action);
    for (const ControlDescription& d : Group(group))
      for (const CallbackBinding& b : d.callbacks)
        if (b.action == wanted) return {d.rect[0], d.rect[1], d.rect[2], d.rect[3]};
    ADD_FAILURE() << action << " is not on " << group;
    return {0, 0, 0, 0};
  }

 private:
  const std::vector<ControlDescription>& Group(const std::string& group) const {
    static const std::vector<ControlDescription> none;
    if (group == "navigation") return menu_.navigationDay;
    if (group == "main") return menu_.main;
    if (group == "pointtools") return menu_.navigationPanels[listPointTools];
    if (group == "additionalmenu") return menu_.navigationPanels[listAdditionalMenu];
    if (group == "waypointpanel") return menu_.navigationPanels[listWaypointPanel];
    for (const GroupDescription& g : menu_.forms)
      if (platform::Utf16ToUtf8(g.name) == group) return g.controls;
    ADD_FAILURE() << "no group " << group;
    return none;
  }
  MenuDescription menu_;
};

// The input script: taps a few frames apart, holds, waits.
class Script {
 public:
  explicit Script(int firstFrame) : frame_(firstFrame) {}
  void Tap(Point p) {
    Line("tap", p);
    frame_ += 3;
  }
  // A press that stays still for about a second and a half, so the program shows what lies
  // under it.
  void Hold(Point p) {
    Line("down", p);
    frame_ += 45;
    Line("up", p);
    frame_ += 3;
  }
  void Wait(int frames) { frame_ += frames; }
  int frame() const { return frame_; }
  const std::string& text() const { return text_; }

 private:
  void Line(const char* what, Point p) {
    text_ += std::to_string(frame_) + " " + what + " " + std::to_string(p.x) + " " +
             std::to_string(p.y) + "\n";
  }
  int frame_;
  std::string text_;
};

// The screen size of the runs in this scope.
class ScreenSize {
 public:
  explicit ScreenSize(Size s) { setenv("NIVALO_SCREEN", s.Name().c_str(), 1); }
  ~ScreenSize() { unsetenv("NIVALO_SCREEN"); }
};

// A run of the default program folder without the demo drive: the map stays where the program
// starts it, so a point tapped once can be held later.
class Journey : public DefaultProgramFolder {
 public:
  explicit Journey(Size size) : size_(size), screen_(size), skin_(Path(""), size) {
    fs::remove(Path("demo.plt"));
  }
  const Skin& skin() const { return skin_; }
  // A point of the map, clear of every control, at fractions of the screen.
  Point Map(double fx, double fy) const {
    return {int(size_.w * fx), int(size_.h * fy)};
  }
  RunResult RunScript(const Script& script, int moreFrames = 20) {
    SetInput(script.text());
    return Run(script.frame() + moreFrames);
  }

 private:
  Size size_;
  ScreenSize screen_;
  Skin skin_;
};

// The waypoint lines of the waypoint file: name and the rest of the line.
std::vector<std::string> WaypointNames(const std::string& file) {
  std::istringstream lines(file);
  std::string line;
  std::vector<std::string> names;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 4 || line.empty()) continue;
    const size_t a = line.find(','), b = line.find(',', a + 1);
    names.push_back(line.substr(a + 1, b - a - 1));
  }
  return names;
}

// (c) A waypoint added on the map is renamed with a name typed on the rename form's keypad;
// renaming without typing, or cancelling, keeps the name; a second waypoint is deleted. At exit
// the waypoint file holds the one renamed waypoint.
TEST(NivaloJourney, AWaypointIsAddedRenamedWithATypedNameAndAnotherDeleted) {
  for (Size size : kSizes) {
    SCOPED_TRACE(size.Name());
    Journey run(size);
    const Skin& skin = run.skin();
    const Point first = run.Map(0.5, 0.45), second = run.Map(0.3, 0.3);
    Script script(15);
    // A tap on the map offers the point tools; the waypoint goes where the tap was.
    script.Tap(first);
    script.Tap(skin.Button("pointtools", "callBackWayPoint"));
    script.Hold(first);
    script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
    // Д (3), а (2), ч (7 four times), а (2).
    for (int key : {3, 2, 7, 7, 7, 7, 2})
      script.Tap(skin.Button("wpt_rename", "callBackPhoneKey_" + std::to_string(key)));
    script.Tap(skin.Button("wpt_rename", "callBackWptRename"));
    // Nothing typed: the name stays.
    script.Hold(first);
    script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
    script.Tap(skin.Button("wpt_rename", "callBackWptRename"));
    // Typed and cancelled: the name stays.
    script.Hold(first);
    script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
    script.Tap(skin.Button("wpt_rename", "callBackPhoneKey_5"));
    script.Tap(skin.Button("wpt_rename", "callBackNavigation"));
    // A second waypoint, deleted.
    script.Tap(second);
    script.Tap(skin.Button("pointtools", "callBackWayPoint"));
    script.Hold(second);
    script.Tap(skin.Button("waypointpanel", "callBackWptDelete"));
    const RunResult r = run.RunScript(script);
    ASSERT_EQ(r.status, 0) << r.out << run.Log();
    const std::string file = Slurp(run.Path("waypoints.wpt"));
    EXPECT_EQ(WaypointNames(file), std::vector<std::string>{"Дача"}) << file << run.Log();
    const std::vector<std::string> shots = run.Snapshots();
    if (!shots.empty()) KeepArtefact(shots.back(), "nivalo_journey_waypoint_" + size.Name() + ".png");
  }
}

// The white pixels (captions) inside a rectangle of a snapshot.
int CaptionPixels(const std::string& png, const std::vector<int>& r) {
  platform::RgbImage image;
  EXPECT_TRUE(platform::ReadPngRgb(png, image)) << png;
  int n = 0;
  for (int y = r[1]; y <= r[3] && y < image.height; ++y)
    for (int x = r[0]; x <= r[2] && x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      n += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return n;
}

// (e) Меню, Модули: the plug-ins screen lists the two plug-ins the program loads, one a row, and
// a row opens the plug-in's information.
TEST(NivaloJourney, ThePluginsScreenListsBothPlugins) {
  for (Size size : kSizes) {
    SCOPED_TRACE(size.Name());
    std::string list, info;
    std::vector<int> rows[3];
    for (bool openInfo : {false, true}) {
      Journey run(size);
      const Skin& skin = run.skin();
      for (int k = 0; k < 3; ++k) rows[k] = skin.Rect("plugins", "callBackPlgInfo(" + std::to_string(k + 1) + ")");
      Script script(15);
      script.Tap(skin.Button("navigation", "callBackMainMenu"));
      script.Tap(skin.Button("main", "callBackShowForm(plugins)"));
      if (openInfo) script.Tap(skin.Button("plugins", "callBackPlgInfo(1)"));
      const RunResult r = run.RunScript(script);
      ASSERT_EQ(r.status, 0) << r.out << run.Log();
      const std::vector<std::string> shots = run.Snapshots();
      ASSERT_FALSE(shots.empty());
      const std::string kept = std::string("nivalo_journey_") + (openInfo ? "plugin_info_" : "plugins_") + size.Name() + ".png";
      KeepArtefact(shots.back(), kept);
      (openInfo ? info : list) = std::string(NIVALO_ARTEFACT_DIR) + "/" + kept;
      if (const char* keep = std::getenv("NIVALO_TEST_ARTEFACTS")) (openInfo ? info : list) = std::string(keep) + "/" + kept;
    }
    // Rows 1 and 2 carry the names, row 3 nothing; the information form shows other texts.
    EXPECT_GT(CaptionPixels(list, rows[0]), 20) << list;
    EXPECT_GT(CaptionPixels(list, rows[1]), 20) << list;
    EXPECT_EQ(CaptionPixels(list, rows[2]), 0) << list;
    EXPECT_EQ(CaptionPixels(info, rows[2]) > 0 || CaptionPixels(info, rows[0]) != CaptionPixels(list, rows[0]), true)
        << info;
  }
}

}  // namespace
}  // namespace nivalo
