// MapSkin: the map's style table, read from a ".skn" style file. A day and a night file exist
// and one of them is current; the painters look line and area styles up by object type every
// frame, and the map view copies the five common colours into its own colour members.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/graphics.h"

namespace nivalo {

// Seven words in file order: type, outer stipple, outer width, outer colour, inner kind,
// inner width, inner colour.
struct LineStyle {
  uint32_t type = 0;
  uint32_t outerStipple = 0;
  uint32_t outerWidth = 0;
  COLORREF outerColor = 0;
  uint32_t innerKind = 0;
  uint32_t innerWidth = 0;
  COLORREF innerColor = 0;
  bool operator==(const LineStyle&) const = default;
};

struct AreaStyle {
  uint32_t type = 0;
  uint32_t flag = 0;
  COLORREF color = 0;
  std::string patternFile;  // kept, though no painter reads it
  bool operator==(const AreaStyle&) const = default;
};

enum SkinCommonColor : int { kSkinSky = 0, kSkinText, kSkinRoute, kSkinRouteArrow, kSkinGeoNet };

class MapSkin {
 public:
  static constexpr uint32_t kLineStyleCount = 74;
  static constexpr uint32_t kAreaStyleCount = 153;
  static constexpr uint32_t kBackgroundAreaType = 75;
  // Longest line a style file may hold; longer ones are skipped.
  static constexpr size_t kMaxLineLength = 255;
  // Pen widths read from a file are limited to this many pixels.
  static constexpr uint32_t kMaxPenWidth = 64;
  static constexpr COLORREF kMaxColor = 0xFFFFFF;

  enum Which : int32_t { kNone = 0, kDay = 1, kNight = 2 };

  MapSkin();

  // kDay or kNight; other values change nothing. Always 1.
  int SetFileName(int32_t which, std::u16string_view name);
  const std::u16string& FileName(int32_t which) const { return which == kNight ? night_ : day_; }
  // Switches to the kDay or kNight file: 0 when it is already current, else the tables
  // are cleared and the file loaded (a missing file leaves them cleared) and 1. Any other
  // value only clears the tables.
  int Select(int32_t which);
  int32_t Current() const { return current_; }
  // 1 when the file was read, 0 when it could not be opened.
  int Load(std::u16string_view path);
  // The same from text held in memory (the reader of Load). Damaged lines (not text, too long,
  // a style whose type does not read) are skipped with a log line headed by `name`; after the
  // first few only their number is logged. A text without a section (empty, or cut before its
  // first) and a last line without its line end (cut) are logged as well.
  void LoadText(std::string_view text, const std::string& name = "Skin");

  COLORREF GetCommonColor(uint32_t index) const;
  const LineStyle& GetLineStyle(uint32_t type) const;
  const AreaStyle& GetAreaStyle(uint32_t type) const;
  void ResetTables();

  uint8_t autoChange = 1;

 private:
  void ParseCommon(std::string_view line);
  // The style readers: false when the line's type does not read, so it was not used.
  bool ParseLine(std::string_view line);
  bool ParseArea(std::string_view line);

  int32_t current_ = kNone;
  std::u16string day_ = u"day.skn";
  std::u16string night_ = u"night.skn";
  COLORREF common_[5] = {0xDAA353, 0, 0xFF00FF, 0xFF0000, 0x808080};
  std::vector<LineStyle> lines_;
  std::vector<AreaStyle> areas_;
  LineStyle defaultLine_{1, 1, 1, 255, 0, 0, 0};
  AreaStyle defaultArea_{1, 0, 255, {}};
};

}  // namespace nivalo
