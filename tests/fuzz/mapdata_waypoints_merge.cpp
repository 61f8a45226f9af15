// Arbitrary bytes as two waypoint files, the one read and the one another program put in its
// place meanwhile: the user's changes merge into the second whatever either holds. A second
// file that is refused is kept byte for byte; one that is merged into reads back with every
// waypoint the user added, and has no change left to write.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_scratch_folder.h"
#include "mapdata/waypoint_set.h"
#include "platform/files.h"

using namespace nivalo;

using fuzz_files::Slurp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_files::Scratch scratch;
  if (scratch.folder.empty()) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t half = bytes.size() / 2;
  const std::string inPath = scratch.folder + "/in.wpt", otherPath = scratch.folder + "/other.wpt";
  std::ofstream(inPath, std::ios::binary | std::ios::trunc) << bytes.substr(0, half);
  const std::u16string in = platform::DevicePath(inPath);

  WaypointSet set;
  set.LoadWpt(in);
  if (set.LastRead().Refused()) return 0;
  if (set.Count() > 0) set.Item(0)->name = u"Renamed";
  if (set.Count() > 1 && set.SelectIndex(1)) set.RemoveCurrentAndRefresh();
  auto added = std::make_unique<GeoPoint>();
  added->name = u"Added";
  added->latitude = 1.5f;
  added->longitude = 2.5f;
  set.AddItem(std::move(added));
  // The other program's file takes the name by a rename, as a new file.
  const std::string theirs = bytes.substr(half);
  std::ofstream(otherPath, std::ios::binary | std::ios::trunc) << theirs;
  if (std::rename(otherPath.c_str(), inPath.c_str()) != 0) return 0;
  WaypointSet now;
  now.LoadWpt(in);
  const bool refused = now.LastRead().Refused();
  if (set.SaveWpt(in) == refused) std::abort();
  if (refused) {
    if (Slurp(inPath) != theirs) std::abort();
    return 0;
  }
  WaypointSet back;
  back.LoadWpt(in);
  if (back.LastRead().Refused() || back.HasChanges()) std::abort();
  size_t addedBack = 0;
  for (const auto& item : back.Items()) addedBack += item->name == u"Added" ? 1 : 0;
  if (addedBack == 0) std::abort();
  return 0;
}
