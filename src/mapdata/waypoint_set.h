// The user's waypoints: one collection read from and written to an OziExplorer waypoint file
// (UTF-8 text, one waypoint a line, altitudes in feet, -777 meaning none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mapdata/geo_object_set.h"

namespace nivalo {

// Ends the field starting at `text` by writing a terminator over the next ',' or '*'; returns
// the text after the separator, or the terminating zero when there is none.
char* CutWptField(char* text);

class WaypointSet : public GeoObjectSet {
 public:
  // Lines longer than this are skipped on reading (only that line).
  static constexpr size_t kMaxLineBytes = 1024;
  // Commas cannot appear inside a field; names store them as this character, as OziExplorer does.
  static constexpr char16_t kCommaStandIn = u'\u00D1';

  static WaypointSet& Instance();

  // Reads a waypoint file, appending to the collection. False when the file cannot be read or
  // holds no waypoint; a file that exists but cannot be read blocks later saves, so a list that
  // was never loaded whole is not written over the user's file.
  bool LoadWpt(std::u16string_view path);
  // Writes the whole collection through a temporary file and a rename; false when the file
  // cannot be created or written, or when the earlier load of an existing file failed.
  bool SaveWpt(std::u16string_view path) const;

  // One line of the file without its line end: 1 with `out` filled, 0 for an empty line.
  static int ParseWptLine(std::string_view line, GeoPoint* out);
  static std::string FormatWptLine(int number, const GeoPoint& point);

  // Rename or remove the current waypoint (the last one when none is current); false when empty.
  bool RenameCurrentAndRefresh(const char16_t* name);
  bool RemoveCurrentAndRefresh();

  bool IsLoaded() const { return loaded_; }

 private:
  bool loaded_ = false;
  bool saveBlocked_ = false;
};

}  // namespace nivalo
