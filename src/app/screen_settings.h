// "screen.xml": per screen resolution, how the program looks on it (window or full screen, a
// forced size, the skin description file, the splash and map view images and where the pointer,
// compass and scale bar sit, the square cache limits). An entry inherits every image name,
// rectangle, point and scale length it does not set from the entry before it in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_types.h"
#include "app/xml_handler.h"

namespace nivalo {

struct ScreenSettings {
  bool fullScreen = false;
  int32_t width = 0;   // forced screen size; 0 = the system's
  int32_t height = 0;
  int32_t bpp = 0;     // read, unused
  std::u16string menu;  // skin description file, relative to the program folder
  std::u16string name;  // matched against "%dx%d"
  std::u16string splashscreen;
  std::u16string pointer;
  std::u16string compas;
  std::u16string poi;
  std::u16string routeflags;
  std::u16string wptimages;
  std::u16string poi_camera;
  std::u16string poi_cameraTraffic;
  std::u16string poi_cameraTrafficRed;
  std::u16string poi_cameraRoad;
  std::u16string poi_ambush;
  IntRect poisize;    // left, top: width and height of one POI icon
  IntRect coord;      // splash image; left, top: its position
  IntRect textcoord;  // status texts on the splash screen
  IntPoint pointer2Dcoord;
  IntPoint pointer3Dcoord;
  IntPoint compascoord;
  IntPoint scalecoord;
  IntPoint routeflagsSize;
  IntPoint wptimagesSize;
  IntPoint routeflagsBase;
  int32_t scalelength = 0;
  int32_t squareage = 0;      // square cache age limit
  float squarecount = 0.0f;   // square cache size factor

  void CopyFrom(const ScreenSettings& other) { *this = other; }
  bool operator==(const ScreenSettings&) const = default;
};

class ScreenSettingsReader : public XmlHandler {
 public:
  ScreenSettingsReader();

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;

  int Load(std::u16string_view path) { return XmlLoadFile(this, path, platform::bound::kScreens); }

  // A copy of the first entry of exactly this name, or an empty entry (window mode, all
  // numbers 0, all names empty).
  ScreenSettings Find(std::u16string_view name) const;
  // The first of the entries named after a size ("<width>x<height>") whose size lies nearest to
  // the given one (the least sum of the differences of width and height); null when none is.
  const ScreenSettings* FindNearest(int32_t width, int32_t height) const;
  const std::vector<ScreenSettings>& entries() const { return entries_; }

 private:
  ScreenSettings current_;
  std::vector<ScreenSettings> entries_;
};

// The start-up choice: the entry named "<width>x<height>" after the system's screen size, else
// the nearest size listed (said in the log), else the empty entry. A forced size (width and height both nonzero) replaces `width` and `height`; a pointer point of
// (0, 0) becomes the centre of the screen size then in force.
ScreenSettings SelectScreenSettings(const ScreenSettingsReader& reader, int32_t& width,
                                    int32_t& height);

}  // namespace nivalo
