// A driver's journeys through the shipped skin: the real nivalo on a copy of the program folder at
// a given screen size, with taps on the buttons the skin's menu file places for that size, found
// by the command they bind.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/translator.h"
#include "navigator/program/program_run.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "support/c_locale.h"
#include "ui/skin_xml_handler.h"

namespace nivalo {

namespace program_test {

namespace fs = std::filesystem;

struct Size {
  int w, h;
  std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
inline void PrintTo(const Size& s, std::ostream* out) { *out << s.Name(); }

struct Point {
  int x = 0, y = 0;
};

// The skin's menu file of one size, read by the program's own reader.
class Skin {
 public:
  const MenuDescription& menu() const { return menu_; }
  Skin(const std::string& folder, Size size) {
    SkinXmlHandler reader;
    const std::string path = folder + "/skin/menu_" + size.Name() + ".xml";
    EXPECT_EQ(XmlLoadFile(&reader, platform::DevicePath(path), platform::bound::kScreens), 1) << path;
    menu_ = reader.Description();
    const std::string text = Slurp(path);
    const size_t at = text.find("<maparea>");
    EXPECT_NE(at, std::string::npos) << path;
    if (at != std::string::npos) {
      EXPECT_EQ(testing_support::ScanC(text.c_str() + at, "<maparea>%d, %d, %d, %d", &mapArea_[0],
                                       &mapArea_[1], &mapArea_[2], &mapArea_[3]),
                4);
    }
  }
  // The navigation screen's map area: left, top, right, bottom.
  const std::vector<int>& MapArea() const { return mapArea_; }
  // The rectangle around every control of `group`.
  std::vector<int> Box(const std::string& group) const {
    std::vector<int> box = {1 << 20, 1 << 20, -1, -1};
    for (const ControlDescription& d : Group(group)) {
      box[0] = std::min(box[0], d.rect[0]);
      box[1] = std::min(box[1], d.rect[1]);
      box[2] = std::max(box[2], d.rect[2]);
      box[3] = std::max(box[3], d.rect[3]);
    }
    return box;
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
  // The top of the highest control of `group`.
  int Top(const std::string& group) const {
    int top = 1 << 20;
    for (const ControlDescription& d : Group(group)) top = std::min(top, d.rect[1]);
    return top;
  }
  // The rectangle of the control of `group` that shows `text`.
  std::vector<int> RectOfText(const std::string& group, const std::string& text) const {
    for (const ControlDescription& d : Group(group))
      if (d.text == platform::Utf8ToUtf16(text)) return {d.rect[0], d.rect[1], d.rect[2], d.rect[3]};
    ADD_FAILURE() << text << " is not on " << group;
    return {0, 0, 0, 0};
  }
  // The rectangle of the control of `group` that binds `action`.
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
    if (group == "pointtools") return menu_.navigationPanels[panelPointTools];
    if (group == "additionalmenu") return menu_.navigationPanels[panelAdditionalMenu];
    if (group == "waypointpanel") return menu_.navigationPanels[panelWaypoint];
    if (group == "statuspanel") return menu_.navigationPanels[panelStatus];
    if (group == "guidepanel") return menu_.navigationPanels[panelGuide];
    const char* search[] = {"searchcountry_phone", "searchcity_phone", "searchstreet_phone",
                            "searchhouse_phone"};
    for (int i = 0; i < kSearchScreenLists; ++i)
      if (group == search[i]) return menu_.search[i];
    for (const GroupDescription& g : menu_.forms)
      if (platform::Utf16ToUtf8(g.name) == group) return g.controls;
    ADD_FAILURE() << "no group " << group;
    return none;
  }
  MenuDescription menu_;
  std::vector<int> mapArea_ = {0, 0, 0, 0};
};

// The input script: taps a few frames apart, holds, waits.
class Script {
 public:
  explicit Script(int firstFrame) : frame_(firstFrame) {}
  void Tap(Point p) {
    Line("tap", p);
    frame_ += 3;
  }
  // A press that stays still for about a second and a half (or `frames`), so the program shows
  // what lies under it.
  void Hold(Point p, int frames = 45) {
    Line("down", p);
    frame_ += frames;
    Line("up", p);
    frame_ += 3;
  }
  // The stylus pressed at `from`, moved to `to` over `moves` frames and lifted.
  void Drag(Point from, Point to, int moves = 10) {
    text_ += std::to_string(frame_) + " drag " + std::to_string(from.x) + " " +
             std::to_string(from.y) + " " + std::to_string(to.x) + " " + std::to_string(to.y) +
             " " + std::to_string(moves) + "\n";
    frame_ += moves + 4;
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
  enum Position { kStill, kDemoDrive };
  explicit Journey(Size size, Position position = kStill)
      : size_(size), screen_(size), skin_(Path(""), size) {
    if (position == kStill) fs::remove(Path("demo.plt"));
    language_.Load(platform::DevicePath(Path("data/language/russian.xml")));
  }
  const Skin& skin() const { return skin_; }
  // Types the first letters of a name on a search screen's keypad.
  void Type(Script& script, const std::string& screen, const std::u16string& letters) const {
    for (char16_t letter : letters) {
      int key = -1;
      for (size_t k = 0; k < language_.masks().size(); ++k)
        if (language_.masks()[k].letters.find(letter) != std::u16string::npos) key = int(k);
      ASSERT_GE(key, 0);
      script.Tap(skin_.Button(screen, "callBackPhoneKey_" + std::to_string(key)));
    }
  }
  // The house found and Маршрут сюда tapped: the script so far.
  Script RouteToHouse() const {
    Script script(5);
    FindHouse(script);
    script.Tap(skin_.Button("pointtools", "callBackRouteAdd"));
    return script;
  }
  // The route to the house, a while later `point` tapped on the map and then the point tool
  // that binds `action`: the script so far.
  Script RouteToHouseThen(Point point, const std::string& action) const {
    Script script = RouteToHouse();
    script.Wait(30);
    script.Tap(point);
    script.Tap(skin_.Button("pointtools", action));
    return script;
  }
  // From the map: Меню, Поиск адреса, Россия, Нивальск, Садовая улица, house 5, На карте.
  void FindHouse(Script& script) const {
    script.Tap(skin_.Button("navigation", "callBackMainMenu"));
    script.Tap(skin_.Button("main", "callBackSearch"));
    Type(script, "searchcountry_phone", u"Р");
    script.Tap(skin_.Button("searchcountry_phone", "callBackSearchCity"));
    Type(script, "searchcity_phone", u"НИ");
    script.Tap(skin_.Button("searchcity_phone", "callBackSearchStreet"));
    Type(script, "searchstreet_phone", u"СА");
    script.Tap(skin_.Button("searchstreet_phone", "callBackSearchHouse"));
    Type(script, "searchhouse_phone", u"5");
    script.Tap(skin_.Button("searchhouse_phone", "callBackShowHouse"));
    script.Wait(4);
  }
  // A point of the map, clear of every control, at fractions of the screen.
  Point Map(double fx, double fy) const {
    return {int(size_.w * fx), int(size_.h * fy)};
  }
  // Starts a run of a script that ends in Выход (the frames to spare are never reached) and
  // returns its pid once the program has said "Start-up done".
  pid_t StartPastStartUp(const Script& script) {
    SetInput(script.text());
    const pid_t pid = Start(script.frame() + 300);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("Start-up done") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid;
  }
  // Runs the script and some frames more; false (reported) when the program failed.
  bool Play(const Script& script, int moreFrames = 20) {
    SetInput(script.text());
    const RunResult r = Run(script.frame() + moreFrames);
    EXPECT_EQ(r.status, 0) << r.out << Log();
    return r.status == 0;
  }
  // Keeps the run's last picture for a person to look at.
  void KeepLastPicture(const std::string& name) const {
    const std::vector<std::string> shots = Snapshots();
    if (!shots.empty()) KeepArtefact(shots.back(), "nivalo_journey_" + name + "_" + size_.Name() + ".png");
  }

 private:
  Size size_;
  ScreenSize screen_;
  Skin skin_;
  Translator language_;
};

// The waypoint lines of the waypoint file: name and the rest of the line.
inline std::vector<std::string> WaypointNames(const std::string& file) {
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

}  // namespace program_test

}  // namespace nivalo
