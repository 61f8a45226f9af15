// Runs of the real nivalo driven like a user drives it: taps on the skin's own buttons found in
// its menu file, the phone keypad of the address search, the demo town's addresses, and the
// NMEA sentences of a receiver.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mapdata/map_types.h"
#include "navigator/program/program_run.h"
#include "ndmwrite/demo_town.h"
#include "support/c_locale.h"
#include "support/nmea_sentence.h"

namespace nivalo {

namespace program_test {

using testing_support::FormatC;
using testing_support::ScanC;

using nivalo::kUnitsPerDegree;  // the program's

struct ScreenPoint {
  int x = 0, y = 0;
};

// The rectangle (left, top, right, bottom) of the first control of `screen` (an element of the
// menu file, such as "main") whose description holds `marker`.
inline std::vector<int> ControlRectOf(const std::string& menu, const std::string& screen,
                                      const std::string& marker) {
  size_t begin = menu.find("<" + screen + ">");
  if (begin == std::string::npos) begin = menu.find("<" + screen + " ");
  const size_t end = menu.find("</" + screen + ">", begin);
  const size_t at = menu.find(marker, begin);
  EXPECT_TRUE(begin != std::string::npos && at < end) << marker << " is not on " << screen;
  if (begin == std::string::npos || at >= end) return {0, 0, 0, 0};
  const size_t coord = menu.rfind("<coord>", at);
  std::vector<int> r(4);
  EXPECT_EQ(ScanC(menu.c_str() + coord, "<coord>%d, %d, %d, %d", &r[0], &r[1], &r[2], &r[3]), 4);
  return r;
}

// The centre of the button of `screen` whose callback is `command`.
inline ScreenPoint ButtonOf(const std::string& menu, const std::string& screen,
                     const std::string& command) {
  const std::vector<int> r = ControlRectOf(menu, screen, ">" + command + "</callback>");
  return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
}

// The phone key (0 to 9) whose letters, from the language file's masks, hold `letter`.
inline int KeyOf(const std::string& language, const std::string& letter) {
  for (int key = 0; key <= 9; ++key) {
    const size_t mask = language.find("btn_name=\"fsbtn_" + std::to_string(key) + "\"");
    if (mask == std::string::npos) continue;
    const size_t from = language.find('>', mask) + 1;
    const std::string letters = language.substr(from, language.find("</mask>", from) - from);
    if (letters.find(letter) != std::string::npos) return key;
  }
  ADD_FAILURE() << "no key has " << letter;
  return 0;
}

// Taps, one every few frames, as a script for NIVALO_INPUT.
class TapScript {
 public:
  explicit TapScript(int firstFrame) : frame_(firstFrame) {}
  void Tap(ScreenPoint p) {
    text_ +=
        std::to_string(frame_) + " tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    frame_ += 3;
  }
  void Wait(int frames) { frame_ += frames; }
  int frame() const { return frame_; }
  const std::string& text() const { return text_; }

 private:
  int frame_;
  std::string text_;
};

// The default program folder with the skin's menu and the language file at hand.
class UserRun : public DefaultProgramFolder {
 public:
  UserRun()
      : menu_(Slurp(Path("skin/menu_480x640.xml"))),
        language_(Slurp(Path("data/language/russian.xml"))) {}

  ScreenPoint Button(const std::string& screen, const std::string& command) const {
    return ButtonOf(menu_, screen, command);
  }
  // The rectangle of the label of `screen` that shows `text` (such as "@SPEED@").
  std::vector<int> Label(const std::string& screen, const std::string& text) const {
    return ControlRectOf(menu_, screen, "<text>" + text + "</text>");
  }
  // Types the first letters of a name with the phone keypad of a search screen.
  void Type(TapScript& script, const std::string& screen,
            const std::vector<std::string>& letters) const {
    for (const std::string& letter : letters)
      script.Tap(Button(screen, "callBackPhoneKey_" + std::to_string(KeyOf(language_, letter))));
  }
  // From the map: the main menu, the address search, Россия, Нивальск, the street typed with
  // `street`'s letters, the house typed with `house`'s, shown on the map (Садовая улица 5 by
  // default).
  void FindHouse(TapScript& script, const std::vector<std::string>& street = {"С", "А"},
                 const std::vector<std::string>& house = {"5"}) const {
    script.Tap(Button("navigationscreen", "callBackMainMenu"));
    script.Tap(Button("main", "callBackSearch"));
    Type(script, "searchcountry_phone", {"Р"});
    script.Tap(Button("searchcountry_phone", "callBackSearchCity"));
    Type(script, "searchcity_phone", {"Н", "И"});
    script.Tap(Button("searchcity_phone", "callBackSearchStreet"));
    Type(script, "searchstreet_phone", street);
    script.Tap(Button("searchstreet_phone", "callBackSearchHouse"));
    Type(script, "searchhouse_phone", house);
    script.Tap(Button("searchhouse_phone", "callBackShowHouse"));
  }
  // The house found (as FindHouse finds it), then a route to it through the point tools: the
  // run's input. Returns the script, whose frame is where the route was asked for.
  TapScript RouteToHouse(const std::vector<std::string>& street = {"С", "А"},
                         const std::vector<std::string>& house = {"5"}) {
    TapScript script(5);
    FindHouse(script, street, house);
    script.Wait(4);
    script.Tap(Button("pointtools", "callBackRouteAdd"));
    SetInput(script.text());
    return script;
  }
  // The configuration the build ships, with the receiver on port 3.
  void UseReceiverOnPort3() const {
    std::string config = Slurp(NIVALO_SOURCE_DIR "/data/config.xml");
    const std::string port = "<port>0</port>";
    ASSERT_NE(config.find(port), std::string::npos);
    config.replace(config.find(port), port.size(), "<port>3</port>");
    folder().WriteFile("config.xml", config);
    // Without the demo track the program looks for the receiver.
    std::filesystem::remove(Path("demo.plt"));
  }

 private:
  std::string menu_;
  std::string language_;
};

// The demo town's address data: street points and houses in map units.
struct Town {
  Town() {
    ndm::DemoTown town = ndm::BuildDemoTown();
    for (auto& [name, file] : town.maps)
      for (const ndm::MapSpec& map : file.maps)
        if (map.address)
          for (const auto& country : map.address->countries)
            for (const auto& region : country.regions)
              for (const auto& city : region.cities)
                if (city.name == u"Нивальск") streets = city.streets;
  }
  const ndm::AddressStreet& Street(const std::u16string& name) const {
    for (const ndm::AddressStreet& s : streets)
      if (s.name == name) return s;
    ADD_FAILURE() << "no such street";
    return streets.front();
  }
  MapPoint House(const std::u16string& street, const std::u16string& number) const {
    for (const ndm::AddressPoint& h : Street(street).houses)
      if (h.name == number) return {h.x, h.y};
    ADD_FAILURE() << "no such house";
    return {};
  }
  std::vector<ndm::AddressStreet> streets;
};

// RMC and GGA of a receiver at a map point at `time` ("hhmmss" or "hhmmss.ss", UTC) on 17 Dec
// 2026.
inline std::string SentencesAt(double east, double north, const std::string& time, double knots,
                               double course) {
  const double lon = east / kUnitsPerDegree, lat = north / kUnitsPerDegree;
  auto angle = [](double degrees, int width) {
    const int whole = int(degrees);
    return FormatC("%0*d%07.4f", width, whole, (degrees - whole) * 60.0);
  };
  const std::string at = angle(lat, 2) + ",N," + angle(lon, 3) + ",E";
  return testing_support::NmeaSentence("GPRMC," + time + ",A," + at + "," +
                                       FormatC("%05.1f,%05.1f", knots, course) + ",171226,,") +
         testing_support::NmeaSentence("GPGGA," + time + "," + at + ",1,08,0.9,150.0,M,0.0,M,,");
}

// The same `second` seconds after 08:00 UTC.
inline std::string Sentences(double east, double north, int second, double knots, double course) {
  return SentencesAt(east, north,
                     FormatC("%02d%02d%02d", 8 + second / 3600, second / 60 % 60, second % 60),
                     knots, course);
}

}  // namespace program_test

}  // namespace nivalo
