// The user's waypoints: one collection read from and written to an OziExplorer waypoint file
// (UTF-8 text, one waypoint a line, altitudes in feet, -777 meaning none).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mapdata/geo_object_set.h"
#include "mapdata/list_page.h"

namespace nivalo {

// Ends the field starting at `text` by writing a terminator over the next ',' or '*'; returns
// the text after the separator, or the terminating zero when there is none.
char* CutWptField(char* text);

// What the waypoint information screen shows of the current waypoint: the latitude under the
// latitude variable and the longitude under the longitude one.
struct WaypointInfo {
  std::u16string name;       // at most 31 characters
  std::u16string latitude;   // "%f" of the latitude in degrees
  std::u16string longitude;  // "%f" of the longitude
};

class WaypointSet : public GeoObjectSet {
 public:
  // Lines longer than this are skipped on reading (only that line); the file then counts as not
  // read whole, so it is not written over.
  static constexpr size_t kMaxLineBytes = 1024;
  // Commas cannot appear inside a field; names store them as this character, as OziExplorer does.
  static constexpr char16_t kCommaStandIn = u'\u00D1';

  static WaypointSet& Instance();

  // Reads a waypoint file, appending to the collection. False when the file cannot be read,
  // is not a waypoint file (its first line is not the header) or holds no waypoint. A line
  // that holds no waypoint (no numbers for the position, a position off the globe, not text,
  // cut off by the end of the file) is skipped with a log line. A file that exists but was not
  // read whole this way blocks later saves, so the user's file is never written over with what
  // could be read of it, nor is a file that is something else.
  bool LoadWpt(std::u16string_view path);
  // Writes the whole collection through a temporary file and a rename; false when the file
  // cannot be created or written, or when the earlier load of an existing file failed.
  bool SaveWpt(std::u16string_view path) const;

  // One line of the file without its line end: 1 with `out` filled, 0 for an empty line, -1
  // for a line that holds no waypoint (`out` unchanged).
  static int ParseWptLine(std::string_view line, GeoPoint* out);
  static std::string FormatWptLine(int number, const GeoPoint& point);

  // Adds the waypoint (listed in the grid) and refreshes the page; the collection's add.
  void AddItem(std::unique_ptr<GeoPoint> item) override { AddAndRefresh(std::move(item)); }
  void AddAndRefresh(std::unique_ptr<GeoPoint> item);
  // Rename or remove the current waypoint (the last one when none is current); false when empty.
  bool RenameCurrentAndRefresh(const char16_t* name);
  bool RemoveCurrentAndRefresh();

  // The list screen: the rows of the current page, handed to the screen's hook too.
  ListPage ShowPage();
  void SetPageHook(std::function<void(const ListPage&)> hook) { pager_.SetHook(std::move(hook)); }
  bool NextPage();
  bool PrevPage();
  const ListPager& Pager() const { return pager_; }
  // Makes the waypoint of row 1..7 of the current page current; a row beyond the list changes
  // nothing (the previous current waypoint stays).
  bool SelectRow(int32_t row);
  // The current waypoint's texts; false when there is none.
  bool CurrentInfo(WaypointInfo* out) const;
  bool IsSaveBlocked() const { return saveBlocked_; }

  bool IsLoaded() const { return loaded_; }

 private:
  bool loaded_ = false;
  bool saveBlocked_ = false;
  ListPager pager_;
};

}  // namespace nivalo
