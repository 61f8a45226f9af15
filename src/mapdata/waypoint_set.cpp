#include "mapdata/waypoint_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "app/format.h"
#include "app/numbers.h"
#include "app/skipped_lines.h"
#include "app/text_util.h"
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
// The only datum whose numbers are the program's own.
constexpr std::string_view kDatum = "WGS 84";

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Floats compared as stored, so a NaN read from a file equals itself.
bool SameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

using WptFields = std::array<std::string_view, kFields>;

WptFields CutWptFields(std::string_view line) {
  WptFields fields;
  for (std::string_view& field : fields) field = CutWptField(&line);
  return fields;
}

// The separator after a field of the line as it stands; empty at the line's end.
std::string_view SeparatorAfter(std::string_view line, std::string_view field) {
  const size_t end = size_t(field.data() - line.data()) + field.size();
  return line.substr(end, end < line.size() ? 1 : 0);
}

// Whether a line reaches into its last field. A file's last line without its line end that
// does was saved whole by an editor; one that does not was cut off.
bool ReachesLastField(std::string_view line) {
  for (int i = 0; i < kFields - 1; ++i) CutWptField(&line);
  return !line.empty();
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
  return WideToNarrow(copy);  // at most 255 bytes
}

// What the programs of the field leave of a waypoint when they write its file again, and so
// all that tells two waypoints apart: its name (without the blanks around it) and its position
// at the file's precision, six decimals. GPSBabel renumbers the lines, rewrites the dates,
// writes 0 for every symbol, whole feet for the altitude and -777 for none: each waypoint stays
// the waypoint it was, its symbol and altitude fields changed.
using WaypointKey = std::tuple<std::u16string, int64_t, int64_t>;

// The key of a line that holds a waypoint.
WaypointKey KeyOfLine(std::string_view line) {
  const WptFields fields = CutWptFields(line);
  double latitude = 0, longitude = 0;
  ParseFiniteDecimalA(fields[2], &latitude);
  ParseFiniteDecimalA(fields[3], &longitude);
  return {NameFromFile(TrimBlanks(fields[1])), std::llround(latitude * 1e6),
          std::llround(longitude * 1e6)};
}

// The fields of `to` that the user changed, `from` being the waypoint as it was read: a field
// another program changed and the user did not keeps the other program's value.
void TakeChangedFields(const GeoPoint& from, const GeoPoint& changed, GeoPoint& to) {
  if (changed.name != from.name) to.name = changed.name;
  if (!SameFloat(changed.latitude, from.latitude) || !SameFloat(changed.longitude, from.longitude)) {
    to.latitude = changed.latitude;
    to.longitude = changed.longitude;
    to.x = changed.x;
    to.y = changed.y;
  }
  if (changed.symbol != from.symbol) to.symbol = changed.symbol;
  if (!SameFloat(changed.altitude, from.altitude)) to.altitude = changed.altitude;
}

// The number in a line's first field; 0 where it holds none.
int32_t NumberOfLine(std::string_view line) {
  int32_t number = 0;
  return ParseLeadingIntA(CutWptField(&line), &number) ? number : 0;
}

// A line's first field, its number, made `number`; the rest stays as it stood.
std::string Renumbered(std::string_view line, int number) {
  const size_t separator = std::min(line.find_first_of(",*"), line.size());
  return FormatNarrow("%d", number) + std::string(line.substr(separator));
}

}  // namespace

std::string_view CutWptField(std::string_view* text) {
  const size_t separator = std::min(text->find_first_of(",*"), text->size());
  const std::string_view field = text->substr(0, separator);
  *text = text->substr(std::min(separator + 1, text->size()));
  return field;
}

WaypointSet& WaypointSet::Instance() {
  static WaypointSet set;
  return set;
}

int WaypointSet::ParseWptLine(std::string_view line, GeoPoint* out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return 0;
  // A line with a NUL is not text.
  if (line.find('\0') != std::string_view::npos) return -1;
  const WptFields fields = CutWptFields(line);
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
  out->symbol = static_cast<int16_t>(std::atoi(std::string(fields[11]).c_str()));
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

class WaypointSet::FilePoint : public GeoPoint {
 public:
  FilePoint(const GeoPoint& point, size_t line) : GeoPoint(point), line(line) {}
  size_t line;  // in lines_
};

// A waypoint of the user's that a merge found no more in the file as it is now: written after
// the file's lines from its line as it stood, so it keeps what the program does not show (its
// description, its date).
class WaypointSet::LinePoint : public GeoPoint {
 public:
  LinePoint(const GeoPoint& point, std::string_view line) : GeoPoint(point), line(line) {}
  std::string line;  // without its line end
};

std::string WaypointSet::HeldWptLine(std::string_view line, const GeoPoint& held) {
  GeoPoint stood;
  if (ParseWptLine(line, &stood) != 1) return FormatWptLine(1, held);
  struct Field {
    int index;  // from 0
    bool same;
  };
  // Only the fields this program keeps; in file order.
  const Field fields[] = {
      {1, held.name == stood.name},
      {2, SameFloat(held.latitude, stood.latitude)},
      {3, SameFloat(held.longitude, stood.longitude)},
      {11, held.symbol == stood.symbol},
      {14, SameFloat(held.altitude, stood.altitude)},
  };
  if (std::all_of(std::begin(fields), std::end(fields), [](const Field& f) { return f.same; }))
    return std::string(line);
  bool changed[kFields] = {};
  int last = 0;
  for (const Field& f : fields) {
    if (f.same) continue;
    changed[f.index] = true;
    last = f.index;
  }
  const std::string all = FormatWptLine(0, held);
  const WptFields written = CutWptFields(std::string_view(all).substr(0, all.size() - 1));
  const WptFields stoodFields = CutWptFields(line);
  // Up to the last changed field each field as it stood or anew, with its separator as it
  // stood or, where a short line lacks it, a comma; after it the line as it stood.
  std::string out;
  for (int i = 0; i < last; ++i) {
    out += changed[i] ? written[size_t(i)] : stoodFields[size_t(i)];
    const std::string_view separator = SeparatorAfter(line, stoodFields[size_t(i)]);
    out += separator.empty() ? std::string_view(",") : separator;
  }
  out += written[size_t(last)];
  const std::string_view lastStood = stoodFields[size_t(last)];
  out += line.substr(size_t(lastStood.data() - line.data()) + lastStood.size());
  return out;
}

bool WaypointSet::LoadWpt(std::u16string_view path) {
  std::vector<uint8_t> data;
  FileRead found;
  found.path = std::u16string(path);
  // A refusal stays: the collection holds what a refused file gave.
  auto keep = [&](FileReadState state, std::string reason = {}) {
    found.state = state;
    found.reason = std::move(reason);
    if (!read_.Refused()) read_ = found;
  };
  if (!platform::ReadWholeFile(path, data, platform::bound::kWaypoints, &found.stamp)) {
    found.stamp = platform::StampOf(path);
    if (found.stamp.exists) keep(FileReadState::kRefused, "cannot be read");
    else keep(FileReadState::kAbsent);
    return false;
  }
  found.digest = platform::DigestOf(data.data(), data.size());
  const std::string name = "Waypoints " + platform::Utf16ToUtf8(path);
  std::string_view file(reinterpret_cast<const char*>(data.data()), data.size());
  const size_t headerStart = file.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  // An empty file holds nothing that a save could lose.
  if (headerStart == file.size()) {
    keep(FileReadState::kEmpty);
    return false;
  }
  if (!file.substr(headerStart).starts_with(kHeaderStart)) {
    // Something else, perhaps another of the program's files: neither read nor written over.
    TracerPrintf(1, "%s: not a waypoint file\n", name.c_str());
    keep(FileReadState::kRefused, "not a waypoint file");
    return false;
  }
  std::string refusal;
  size_t bodyStart = headerStart;
  int headerLines = 0;
  for (; headerLines < kHeaderLines && bodyStart < file.size(); ++headerLines) {
    const size_t end = std::min(file.find('\n', bodyStart), file.size());
    const std::string_view datum = TrimBlanks(file.substr(bodyStart, end - bodyStart));
    if (headerLines == 1 && datum != kDatum) {
      // Rewritten, the file would tell other programs a wrong datum; the user's waypoints
      // would sit in it in the wrong one.
      const size_t shown = platform::Utf8PrefixLength(datum, 64);
      refusal = "datum \"" + std::string(datum.substr(0, shown)) + "\", not \"WGS 84\"";
      // Whoever loads it says once what is not written.
      TracerPrintf(1, "%s: %s\n", name.c_str(), refusal.c_str());
    }
    bodyStart = std::min(end + 1, file.size());
  }
  if (refusal.empty()) keep(FileReadState::kRead);
  else keep(FileReadState::kRefused, refusal);
  const bool wholeHeader = headerLines == kHeaderLines && file[bodyStart - 1] == '\n';
  // The text is held once: the first file whole, a later one's lines after the earlier's.
  if (text_.empty()) {
    text_ = std::move(data);
    headerStart_ = headerStart;
    headerEnd_ = wholeHeader ? bodyStart : 0;
    bodyStart_ = bodyStart;
  } else {
    if (text_.back() != '\n') text_.push_back('\n');
    const size_t at = text_.size();
    text_.insert(text_.end(), data.begin() + ptrdiff_t(bodyStart), data.end());
    bodyStart = at;
  }
  data = {};
  tailStart_ = text_.size();
  loaded_ = true;
  const size_t before = Count();
  SkippedLines skipped(name);
  GeoPoint point;
  size_t lineNumber = size_t(headerLines);
  for (size_t start = bodyStart; start < text_.size();) {
    ++lineNumber;
    const std::string_view rest = Text(start, text_.size());
    const size_t found = rest.find('\n');
    const std::string_view line = rest.substr(0, found);
    const size_t next = found == std::string_view::npos ? text_.size() : start + found + 1;
    const size_t lineStart = std::exchange(start, next);
    // An empty line holds nothing.
    if (line.empty() || line == "\r") continue;
    const bool cut = found == std::string_view::npos && !ReachesLastField(line);
    const char* reason = nullptr;
    if (cut) {
      reason = "cut off by the end of the file";  // as in a file copied only in part
      tailStart_ = lineStart;
    } else if (line.size() > kMaxLineBytes) {
      reason = "too long";
    } else if (ParseWptLine(line, &point) == 1) {
      const size_t end = lineStart + line.size() - (line.back() == '\r' ? 1 : 0);
      lines_.push_back({lineStart, end, next, false});
      items_.push_back(std::make_unique<FilePoint>(point, lines_.size() - 1));
    } else {
      reason = "no waypoint";
    }
    if (reason) skipped.Skip(lineNumber, reason);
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
  if (const auto* read = dynamic_cast<const FilePoint*>(item)) {
    lines_[read->line].removed = true;
    ++removedLines_;
  }
}

bool WaypointSet::HasChanges() const {
  if (removedLines_ > 0) return true;
  for (const auto& item : items_) {
    const auto* read = dynamic_cast<const FilePoint*>(item.get());
    if (!read) return true;
    const FileLine& line = lines_[read->line];
    const std::string_view stood = Text(line.start, line.end);
    if (HeldWptLine(stood, *item) != stood) return true;
  }
  return false;
}

bool WaypointSet::SaveWpt(std::u16string_view path, const LockWait& wait) {
  // Written as it stands only while the file is the one read; a new one is simply written.
  const FileRead* unchanged = path == read_.path ? &read_ : nullptr;
  return SaveUserFile(path, read_, HasChanges(), [&] { return WriteFile(path, unchanged); },
                      [&](bool lastTry) { return MergeInto(path, lastTry); }, wait);
}

FileMerge WaypointSet::MergeInto(std::u16string_view path, bool lastTry) {
  WaypointSet now;
  now.LoadWpt(path);
  FileMerge m;
  m.now = now.read_;
  if (m.now.Refused()) return m;
  // The waypoints of the file as it is now, by their keys; waypoints that stand
  // twice are taken in file order.
  std::map<WaypointKey, std::vector<GeoPoint*>> standing;
  for (auto it = now.items_.rbegin(); it != now.items_.rend(); ++it) {
    const FileLine& line = now.lines_[static_cast<const FilePoint&>(**it).line];
    standing[KeyOfLine(now.Text(line.start, line.end))].push_back(it->get());
  }
  auto take = [&](std::string_view stood) -> GeoPoint* {
    auto found = standing.find(KeyOfLine(stood));
    if (found == standing.end() || found->second.empty()) return nullptr;
    GeoPoint* point = found->second.back();
    found->second.pop_back();
    return point;
  };
  std::vector<const GeoPoint*> held(lines_.size(), nullptr);  // by line; null when removed
  for (const auto& item : items_) {
    if (const auto* read = dynamic_cast<const FilePoint*>(item.get()))
      held[read->line] = item.get();
  }
  size_t added = 0, changed = 0, removed = 0, anew = 0, gone = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view stood = Text(lines_[i].start, lines_[i].end);
    GeoPoint read;
    ParseWptLine(stood, &read);  // it was read from this line
    GeoPoint* there = take(stood);
    if (!held[i]) {
      // Removed here: where another program changed or removed it already, its word stands.
      if (!there) {
        ++gone;
      } else if (now.SelectItem(there) && now.RemoveCurrent()) {
        ++removed;
      }
    } else if (HeldWptLine(stood, *held[i]) != stood) {
      if (there) {
        TakeChangedFields(read, *held[i], *there);
        ++changed;
      } else {
        // Changed here, changed or removed there: the user's waypoint is not lost.
        now.items_.push_back(std::make_unique<LinePoint>(*held[i], stood));
        ++anew;
      }
    }
  }
  for (const auto& item : items_) {
    if (dynamic_cast<const FilePoint*>(item.get())) continue;
    if (const auto* kept = dynamic_cast<const LinePoint*>(item.get()))
      now.items_.push_back(std::make_unique<LinePoint>(*kept));
    else
      now.items_.push_back(std::make_unique<GeoPoint>(*item));
    ++added;
  }
  m.merged = MergeCounts({{added, "added"},
                          {changed, "changed"},
                          {removed, "removed"},
                          {anew, "changed here and changed or removed there, written anew"},
                          {gone, "removed here and already changed or removed there"}});
  m.outcome = now.HasChanges() ? now.WriteFile(path, lastTry ? nullptr : &m.now)
                               : WriteOutcome::kWritten;
  if (m.outcome == WriteOutcome::kWritten) TakeFileOf(now);
  return m;
}

void WaypointSet::TakeFileOf(WaypointSet& other) {
  ClearCurrent();
  other.ClearCurrent();
  items_.swap(other.items_);
  text_.swap(other.text_);
  headerStart_ = other.headerStart_;
  headerEnd_ = other.headerEnd_;
  bodyStart_ = other.bodyStart_;
  tailStart_ = other.tailStart_;
  lines_.swap(other.lines_);
  removedLines_ = other.removedLines_;
  loaded_ = Count() > 0;
  RebuildGrid();
  ShowPage();
}

std::string_view WaypointSet::LineEnd() const {
  const std::string_view text = Text(headerStart_, text_.size());
  const size_t first = text.find('\n');
  return first != std::string_view::npos && first > 0 && text[first - 1] == '\r' ? "\r\n"
                                                                                 : "\n";
}

WriteOutcome WaypointSet::WriteFile(std::u16string_view path,
                                    const FileRead* unchanged) const {
  platform::AtomicFileWriter out;
  if (!out.Open(path)) return WriteOutcome::kFailed;
  if (unchanged) out.RequireUnchanged(unchanged->stamp, unchanged->digest);
  // Lines written anew end as the file's own lines do.
  const std::string_view lineEnd = LineEnd();
  bool lineEnded = true;
  auto put = [&](std::string_view part) {
    if (part.empty()) return;
    out.Write(part.data(), part.size());
    lineEnded = part.back() == '\n';
  };
  auto endLine = [&] {
    if (!lineEnded) put(lineEnd);
  };
  auto putLine = [&](std::string_view line) {
    endLine();
    put(line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0)));
    put(lineEnd);
  };
  if (headerEnd_ > 0) {
    put(Text(headerStart_, headerEnd_));
  } else {
    for (std::string_view header = kHeader; !header.empty();) {
      const size_t end = header.find('\n') + 1;
      putLine(header.substr(0, end));
      header.remove_prefix(end);
    }
  }
  // The lines that follow the waypoint line `i` - 1 (the header for 0) up to the next waypoint
  // line that stays; a removed waypoint's line is left out, the lines after it are not.
  auto keptBefore = [&](size_t i) {
    for (;; ++i) {
      const size_t from = i == 0 ? bodyStart_ : lines_[i - 1].next;
      put(Text(from, i < lines_.size() ? lines_[i].start : tailStart_));
      if (i >= lines_.size() || !lines_[i].removed) return;
    }
  };
  keptBefore(0);
  // A waypoint written again from its old line follows the file's lines, whose numbers another
  // program may have changed: its old number may be another's now. It takes one that no line
  // of the file and no added waypoint has.
  int32_t highest = int32_t(std::min<size_t>(items_.size(), INT32_MAX));
  for (std::string_view body = Text(bodyStart_, text_.size()); !body.empty();) {
    const size_t end = std::min(body.find('\n'), body.size());
    highest = std::max(highest, NumberOfLine(body.substr(0, end)));
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  int32_t nextFree = highest < INT32_MAX ? highest + 1 : highest;
  int number = 0;
  for (const auto& item : items_) {
    ++number;
    if (const auto* read = dynamic_cast<const FilePoint*>(item.get())) {
      const FileLine& line = lines_[read->line];
      const std::string_view stood = Text(line.start, line.end);
      const std::string held = HeldWptLine(stood, *item);
      put(held);
      // A line rewritten takes the file's line end too; a last line without one stays so.
      const std::string_view end = Text(line.end, line.next);
      put(held == stood || end.empty() ? end : lineEnd);
      keptBefore(read->line + 1);
    } else if (const auto* kept = dynamic_cast<const LinePoint*>(item.get())) {
      putLine(Renumbered(HeldWptLine(kept->line, *item), nextFree));
      if (nextFree < INT32_MAX) ++nextFree;
    } else {
      putLine(FormatWptLine(number, *item));
    }
  }
  if (tailStart_ < text_.size()) {
    endLine();
    put(Text(tailStart_, text_.size()));
  }
  if (out.Commit()) return WriteOutcome::kWritten;
  return out.Moved() ? WriteOutcome::kMoved : WriteOutcome::kFailed;
}

}  // namespace nivalo
