// The user's waypoints: one collection read from and written to an OziExplorer waypoint file
// (UTF-8 text, one waypoint a line, altitudes in feet, -777 meaning none). Other programs keep
// more in the file than this one shows (descriptions, dates, colours, fields past the 15th, a
// datum), so the file is kept as read and written back as it stood wherever the user changed
// nothing; lines that hold no waypoint are kept the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/user_file.h"
#include "mapdata/geo_object_set.h"
#include "mapdata/list_page.h"

namespace nivalo {

// A waypoint line's fields end at the next ',' or '*'. Returns the field at the start of
// `*text` and moves `*text` past the field and its separator; at the line's end, where no
// separator follows, `*text` is left empty there, so the fields past the end read as empty.
std::string_view CutWptField(std::string_view* text);

// What the waypoint information screen shows of the current waypoint: the latitude under the
// latitude variable and the longitude under the longitude one.
struct WaypointInfo {
  std::u16string name;       // at most 31 characters
  std::u16string latitude;   // "%f" of the latitude in degrees
  std::u16string longitude;  // "%f" of the longitude
};

class WaypointSet : public GeoObjectSet {
 public:
  // Lines longer than this are not read as waypoints; like every line that holds none, they
  // are kept as they stand.
  static constexpr size_t kMaxLineBytes = 1024;
  // Commas cannot appear inside a field; names store them as this character, as OziExplorer does.
  static constexpr char16_t kCommaStandIn = u'\u00D1';

  static WaypointSet& Instance();

  // Reads a waypoint file, appending to the collection. False when the file cannot be read,
  // is not a waypoint file (its first line, after a UTF-8 byte-order mark, is not the header)
  // or holds no waypoint. A line that holds no waypoint (no numbers for the position, a
  // position off the globe, not text, too long, cut off by the end of the file) is skipped
  // with a log line and kept as it stands, so a save loses nothing of the file. What the read
  // found is kept (LastRead): a file that exists but cannot be read, or is something else, is
  // refused and never written over; so is a file whose datum is not "WGS 84": its waypoints
  // are read, but the user's would be written into it in the wrong datum.
  bool LoadWpt(std::u16string_view path);
  // Writes the collection through a temporary file and a rename when the user changed it
  // since the load, by the rule of the user's files (app/user_file.h): the file's header and
  // every line of it as it stood (a removed waypoint's line left out), a waypoint the user
  // changed with only the fields of the change written anew, the added waypoints after the
  // file's lines and a line cut off at the file's end still last and still cut. A file another
  // program changed meanwhile is read again and the user's changes applied to it as it is now
  // (MergeInto). True when the file holds the collection; false when it cannot be created or
  // written, or when it was refused.
  bool SaveWpt(std::u16string_view path, const LockWait& wait = LockWait());
  // Whether a save would write: a waypoint added, removed or changed since the load.
  bool HasChanges() const;
  const FileRead& LastRead() const { return read_; }

  // One line of the file without its line end: 1 with `out` filled, 0 for an empty line, -1
  // for a line that holds no waypoint (`out` unchanged).
  static int ParseWptLine(std::string_view line, GeoPoint* out);
  static std::string FormatWptLine(int number, const GeoPoint& point);
  // A waypoint line of a file (without its line end) rewritten for `held`: each field whose
  // value differs from the one `held` keeps is written anew, every other byte stays as it stood.
  static std::string HeldWptLine(std::string_view line, const GeoPoint& held);

  // Adds the waypoint (listed in the grid) and refreshes the page; the collection's add.
  void AddItem(std::unique_ptr<GeoPoint> item) override { AddAndRefresh(std::move(item)); }
  void AddAndRefresh(std::unique_ptr<GeoPoint> item);
  // Rename or remove the current waypoint (the last one when none is current); false when empty.
  bool RenameCurrentAndRefresh(const char16_t* name);
  bool RemoveCurrentAndRefresh();

  // The list screen: the rows of the current page, handed to the screen's hook too (the paging
  // rule is ListPager's); a move shows the page it reaches.
  ListPage ShowPage() { return pager_.Show(PageSource()); }
  ListPager& Pager() { return pager_; }
  const ListPager& Pager() const { return pager_; }
  bool NextPage() { return pager_.Next(PageSource()); }
  bool PrevPage() { return pager_.Prev(PageSource()); }
  // Makes the waypoint of row 1..7 of the current page current; a row beyond the list changes
  // nothing (the previous current waypoint stays).
  bool SelectRow(int32_t row);
  // The current waypoint's texts; false when there is none.
  bool CurrentInfo(WaypointInfo* out) const;
  bool IsLoaded() const { return loaded_; }

 private:
  // A waypoint line of the file: [start, end) its text, [end, next) its line end.
  struct FileLine {
    size_t start;
    size_t end;
    size_t next;
    bool removed;
  };
  class FilePoint;  // a waypoint read from the file, with the number of its line
  class LinePoint;  // a waypoint written anew from its line as it stood
  void OnRemoving(GeoPoint* item) override;
  ListPageSource PageSource() const;
  // Only while the file is still as `unchanged` found it (stamp and bytes), when given.
  WriteOutcome WriteFile(std::u16string_view path, const FileRead* unchanged) const;
  // The file's own line end (of its first line): "\r\n" or "\n".
  std::string_view LineEnd() const;
  // The user's changes (waypoints added, and the file's waypoints changed or removed, found in
  // the file as it is now by what other programs' rewrites leave of them: the name and the
  // position at the file's precision; never by their number, symbol, altitude or the bytes of
  // their lines) applied to the file as it is now, field by field: what the user did not change
  // stays as the other program has it. The collection then holds the result. Written only while
  // the file stays as read, unless `lastTry`.
  FileMerge MergeInto(std::u16string_view path, bool lastTry);
  void TakeFileOf(WaypointSet& other);
  std::string_view Text(size_t from, size_t to) const {
    return {reinterpret_cast<const char*>(text_.data()) + from, to - from};
  }

  // The file as read, held once: the lines between the waypoints' lines (lines that hold none)
  // and the waypoints' own lines are written back from it.
  std::vector<uint8_t> text_;
  size_t headerStart_ = 0;     // after a byte-order mark, which is not written back
  size_t headerEnd_ = 0;       // after the fourth line's end; 0 when the file ended before
  size_t bodyStart_ = 0;
  size_t tailStart_ = 0;       // the last line when the file's end cut it, else the text's end
  std::vector<FileLine> lines_;  // in file order, which is the order of their waypoints
  size_t removedLines_ = 0;
  bool loaded_ = false;
  FileRead read_;
  ListPager pager_;
};

}  // namespace nivalo
