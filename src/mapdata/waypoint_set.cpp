#include "mapdata/waypoint_set.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/format.h"
#include "app/numbers.h"
#include "app/skipped_lines.h"
#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {
namespace {

constexpr float kDegreesToMapUnits = 186413.52f;
constexpr const char* kHeader =
    "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";
// What the first line of every version's file begins with.
constexpr std::string_view kHeaderStart = "OziExplorer Waypoint File Version ";
constexpr int kHeaderLines = 4;
constexpr int kFields = 15;
// What common editors put before the header; it is not written back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether a line reaches into its last field. A file's last line without its line end that
// does was saved whole by an editor; one that does not was cut off.
bool ReachesLastField(std::string_view line) {
  int separators = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == ',' || line[i] == '*') && ++separators == kFields - 1)
      return i + 1 < line.size();
  }
  return false;
}

std::u16string NameFromFile(std::string_view field) {
  std::u16string name = platform::Utf8ToUtf16(field);
  for (char16_t& c : name) {
    if (c == WaypointSet::kCommaStandIn) c = u',';
  }
  return name;
}

std::string NameToFile(const std::u16string& name) {
  std::u16string copy = name;
  for (char16_t& c : copy) {
    // A line end or separator inside a name would break the line into wrong fields.
    if (c == u',') c = WaypointSet::kCommaStandIn;
    else if (c == u'\n' || c == u'\r' || c == u'*') c = u' ';
  }
  std::string out = platform::Utf16ToUtf8(copy);
  if (out.size() > 255) {
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace

char* CutWptField(char* text) {
  char* p = text;
  while (*p != '\0' && *p != ',' && *p != '*') ++p;
  if (*p == '\0') return p;
  *p = '\0';
  return p + 1;
}

WaypointSet& WaypointSet::Instance() {
  static WaypointSet set;
  return set;
}

int WaypointSet::ParseWptLine(std::string_view line, GeoPoint* out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return 0;
  // A NUL would end the fields early: such a line is not text.
  if (line.find('\0') != std::string_view::npos) return -1;
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  const char* fields[15];
  char* p = buffer.data();
  for (const char*& field : fields) {
    field = p;
    p = CutWptField(p);
  }
  // The position is checked in degrees, before it is scaled: a longitude typed without its
  // point (37607300) would not fit the map units.
  double longitude = 0, latitude = 0;
  if (!ParseFiniteDecimalA(fields[3], &longitude) || !ParseFiniteDecimalA(fields[2], &latitude) ||
      std::fabs(longitude) > 180.0 || std::fabs(latitude) > 90.0)
    return -1;
  out->longitude = static_cast<float>(longitude);
  out->latitude = static_cast<float>(latitude);
  out->x = static_cast<int32_t>(out->longitude * kDegreesToMapUnits);
  out->y = static_cast<int32_t>(out->latitude * kDegreesToMapUnits);
  out->altitude = static_cast<float>(ParseDoubleA(fields[14]));
  out->symbol = static_cast<int16_t>(std::atoi(fields[11]));
  out->name = NameFromFile(fields[1]);
  out->kind = -1;
  for (uint8_t& b : out->flagBytes) b = 0;
  out->flagWord = 0;
  return 1;
}

std::string WaypointSet::FormatWptLine(int number, const GeoPoint& point) {
  // Numbers with the "C" rules whatever the process locale: the file is read by other programs.
  return FormatNarrow("%d,", number) + NameToFile(point.name) +
         FormatNarrow(",%f,%f,,0,1,3,0,65535,,%d,0,0,%g\n", static_cast<double>(point.latitude),
                      static_cast<double>(point.longitude), static_cast<int>(point.symbol),
                      static_cast<double>(point.altitude));
}

bool WaypointSet::LoadWpt(std::u16string_view path) {
  std::vector<uint8_t> data;
  if (!platform::ReadWholeFile(path, data)) {
    if (platform::FileSize(path) >= 0) saveBlocked_ = true;  // there, but not readable
    return false;
  }
  const std::string name = "Waypoints " + platform::Utf16ToUtf8(path);
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // An empty file holds nothing that a save could lose.
  if (text.empty()) return false;
  if (!text.starts_with(kHeaderStart)) {
    // Something else, perhaps another of the program's files: neither read nor written over.
    TracerPrintf(1, "%s: not a waypoint file\n", name.c_str());
    saveBlocked_ = true;
    return false;
  }
  loaded_ = true;
  const size_t before = Count();
  // This file's lines follow what the collection already holds.
  const GeoPoint* after = before > 0 ? items_.back().get() : nullptr;
  if (!cutTail_.empty()) kept_.push_back({after, std::exchange(cutTail_, std::string())});
  SkippedLines skipped(name);
  GeoPoint point;
  for (size_t lineNumber = 1; !text.empty(); ++lineNumber) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The header is written anew; an empty line holds nothing.
    if (lineNumber <= kHeaderLines || line.empty() || line == "\r") continue;
    const bool cut = end == std::string_view::npos && !ReachesLastField(line);
    const char* reason = nullptr;
    if (cut) {
      reason = "cut off by the end of the file";  // as in a file copied only in part
    } else if (line.size() > kMaxLineBytes) {
      reason = "too long";
    } else if (ParseWptLine(line, &point) == 1) {
      items_.push_back(std::make_unique<GeoPoint>(point));
      after = items_.back().get();
    } else {
      reason = "no waypoint";
    }
    if (!reason) continue;
    skipped.Skip(lineNumber, reason);
    if (cut) {
      cutTail_ = line;
    } else {
      kept_.push_back({after, std::string(line)});
    }
  }
  skipped.Finish();
  if (skipped.Count() > 0)
    TracerPrintf(1, "%s: skipped lines are kept as they stand and written back (%zu)\n",
                 name.c_str(), skipped.Count());
  if (Count() == 0) {
    loaded_ = false;
    return false;
  }
  ShowPage();
  if (before == 0) {
    RebuildGrid();
  } else {
    for (size_t i = before; i < Count(); ++i) InsertIntoGrid(items_[i].get(), true);
  }
  return true;
}

void WaypointSet::AddAndRefresh(std::unique_ptr<GeoPoint> item) {
  GeoObjectSet::AddItem(std::move(item));
  ShowPage();
}

bool WaypointSet::RenameCurrentAndRefresh(const char16_t* name) {
  const bool done = SetCurrentName(name);
  ShowPage();
  return done;
}

bool WaypointSet::RemoveCurrentAndRefresh() {
  const bool done = RemoveCurrent();
  ShowPage();
  return done;
}

ListPageSource WaypointSet::PageSource() const {
  return {Count(), [this](size_t i) { return std::u16string_view(items_[i]->name); }};
}

bool WaypointSet::SelectRow(int32_t row) {
  const int64_t index = pager_.RowIndex(row, Count());
  return index >= 0 && index <= INT32_MAX && SelectIndex(int32_t(index));
}

bool WaypointSet::CurrentInfo(WaypointInfo* out) const {
  const GeoPoint* item = HasCurrent() ? Item(size_t(GetCurrentIndex())) : nullptr;
  if (!item || !out) return false;
  out->name = CutListText(item->name, 31);
  out->latitude = FormatWide(u"%f", double(item->latitude));
  out->longitude = FormatWide(u"%f", double(item->longitude));
  return true;
}

void WaypointSet::OnRemoving(GeoPoint* item) {
  const GeoPoint* before = nullptr;
  for (size_t i = 1; i < items_.size(); ++i)
    if (items_[i].get() == item) before = items_[i - 1].get();
  for (KeptLine& kept : kept_)
    if (kept.after == item) kept.after = before;
}

bool WaypointSet::SaveWpt(std::u16string_view path) const {
  if (saveBlocked_) return false;
  std::string out = kHeader;
  size_t next = 0;
  auto keptAfter = [&](const GeoPoint* item) {
    for (; next < kept_.size() && kept_[next].after == item; ++next)
      (out += kept_[next].text) += '\n';
  };
  keptAfter(nullptr);
  int number = 1;
  for (const auto& item : Items()) {
    out += FormatWptLine(number++, *item);
    keptAfter(item.get());
  }
  // None is left while the lines keep the list's order; should one be, it is still not lost.
  for (; next < kept_.size(); ++next) (out += kept_[next].text) += '\n';
  out += cutTail_;
  return platform::WriteFileAtomically(path, out.data(), out.size());
}

}  // namespace nivalo
