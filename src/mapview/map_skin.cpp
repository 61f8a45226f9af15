#include "mapview/map_skin.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "app/numbers.h"
#include "app/skipped_lines.h"
#include "app/tracer.h"
#include "app/text_util.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {

enum class Section { kNone, kCommon, kLines, kAreas };

uint32_t Hex(std::string_view text) { return static_cast<uint32_t>(ParseHexA(text)); }

// A style's type: like Hex, but false when the field does not start with a hexadecimal number,
// so a damaged line is not taken for type 0.
bool TypeField(std::string_view field, uint32_t* type) {
  size_t i = field.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string_view::npos) return false;
  if (field.size() > i + 1 && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X'))
    i += 2;
  if (i >= field.size() || !std::isxdigit(static_cast<unsigned char>(field[i]))) return false;
  *type = Hex(field);
  return true;
}

COLORREF ClampColor(uint32_t c) { return std::min<uint32_t>(c, MapSkin::kMaxColor); }
uint32_t ClampWidth(uint32_t w) { return std::min<uint32_t>(w, MapSkin::kMaxPenWidth); }

// Leading spaces go, and so does everything from the first ';'.
std::string_view StripLine(std::string_view line) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  size_t comment = line.find(';');
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  return line;
}

// The next blank-separated value: the text up to the next blank, then exactly one blank is
// consumed, so two blanks in a row give an empty value (read as 0).
std::string_view NextField(std::string_view& rest) {
  size_t blank = rest.find(' ');
  std::string_view field = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  return field;
}

// Control characters other than a tab mean the line is not text.
bool IsDamaged(std::string_view line) {
  if (line.size() > MapSkin::kMaxLineLength) return true;
  return std::any_of(line.begin(), line.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

}  // namespace

MapSkin::MapSkin() { ResetTables(); }

int MapSkin::SetFileName(int32_t which, std::u16string_view name) {
  if (which == kDay) day_ = name;
  if (which == kNight) night_ = name;
  return 1;
}

int MapSkin::Select(int32_t which) {
  if (which == current_) return 0;
  ResetTables();
  current_ = which;
  if (which == kDay) Load(day_);
  if (which == kNight) Load(night_);
  return 1;
}

int MapSkin::Load(std::u16string_view path) {
  std::vector<uint8_t> bytes;
  if (!platform::ReadWholeFile(path, bytes, platform::bound::kMapSkin)) return 0;
  LoadText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
           "Skin " + platform::Utf16ToUtf8(path));
  return 1;
}

void MapSkin::LoadText(std::string_view text, const std::string& name) {
  SkippedLines skipped(name);
  Section section = Section::kNone;
  bool sectionSeen = false;
  size_t lineNumber = 0;
  // CR LF, LF and a lone CR each end a line.
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    // A file copied only in part stops inside its last line: the line is read, and said.
    if (end == std::string_view::npos) skipped.NoLineEnd(lineNumber + 1, true);
    std::string_view line = text.substr(0, end);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
        text[next] == '\n')
      ++next;
    text.remove_prefix(next);
    ++lineNumber;
    if (line.empty()) continue;
    if (IsDamaged(line)) {
      skipped.Skip(lineNumber, "damaged");
      continue;
    }
    if (line == "[COMMON]") {
      section = Section::kCommon;
      sectionSeen = true;
    } else if (line == "[POLYLINES]") {
      section = Section::kLines;
      sectionSeen = true;
    } else if (line == "[POLYGONS]") {
      section = Section::kAreas;
      sectionSeen = true;
    } else {
      std::string_view body = StripLine(line);
      if (body.empty()) continue;
      bool read = true;
      switch (section) {
        case Section::kCommon: ParseCommon(body); break;
        case Section::kLines: read = ParseLine(body); break;
        case Section::kAreas: read = ParseArea(body); break;
        case Section::kNone: break;
      }
      if (!read) skipped.Skip(lineNumber, "no type");
    }
  }
  // An empty file, or one cut before its first section, leaves every style cleared.
  if (!sectionSeen)
    TracerPrintf(1, "%s holds no styles: the built-in colours are used\n", name.c_str());
}

void MapSkin::ParseCommon(std::string_view line) {
  static constexpr std::string_view kKeys[5] = {"skycolor", "textcolor", "routecolor",
                                                "routearrowcolor", "geonetcolor"};
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string key = ToLowerA(line.substr(0, eq));
  for (size_t i = 0; i < 5; ++i) {
    if (key == kKeys[i]) {
      common_[i] = ClampColor(Hex(line.substr(eq + 1)));
      return;
    }
  }
}

bool MapSkin::ParseLine(std::string_view line) {
  uint32_t v[7] = {};
  if (!TypeField(NextField(line), &v[0])) return false;
  for (uint32_t& value : std::span(v).subspan(1)) {
    if (line.empty()) break;
    value = Hex(NextField(line));
  }
  if (v[0] >= kLineStyleCount) return true;
  lines_[v[0]] = LineStyle{v[0],          v[1], ClampWidth(v[2]), ClampColor(v[3]),
                           v[4],          ClampWidth(v[5]), ClampColor(v[6])};
  return true;
}

bool MapSkin::ParseArea(std::string_view line) {
  AreaStyle style;
  if (!TypeField(NextField(line), &style.type)) return false;
  style.flag = line.empty() ? 0 : Hex(NextField(line));
  if (style.flag != 0) {
    style.patternFile = std::string(line);
  } else if (!line.empty()) {
    style.color = ClampColor(Hex(NextField(line)));
  }
  if (style.type >= kAreaStyleCount) return true;
  areas_[style.type] = std::move(style);
  return true;
}

COLORREF MapSkin::GetCommonColor(uint32_t index) const { return index < 5 ? common_[index] : 0; }

const LineStyle& MapSkin::GetLineStyle(uint32_t type) const {
  return type < lines_.size() ? lines_[type] : defaultLine_;
}

const AreaStyle& MapSkin::GetAreaStyle(uint32_t type) const {
  return type < areas_.size() ? areas_[type] : defaultArea_;
}

void MapSkin::ResetTables() {
  lines_.assign(kLineStyleCount, LineStyle{});
  areas_.assign(kAreaStyleCount, AreaStyle{});
}

}  // namespace nivalo
