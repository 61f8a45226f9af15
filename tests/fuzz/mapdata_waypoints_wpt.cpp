// Arbitrary bytes as a waypoint file: every waypoint read lies on the globe; a file refused is
// never written over; a save without a change writes nothing; after a rename and an addition
// every waypoint reads back as it is held, and the file read back has no change to write.
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
  const std::string inPath = scratch.folder + "/in.wpt";
  std::ofstream(inPath, std::ios::binary | std::ios::trunc) << bytes;
  const std::u16string in = platform::DevicePath(inPath);

  WaypointSet read;
  if (read.LoadWpt(in) != (read.Count() > 0)) std::abort();
  for (const auto& item : read.Items())
    if (item->x < -33554432 || item->x > 33554432 || item->y < -16777216 || item->y > 16777216)
      std::abort();
  auto added = std::make_unique<GeoPoint>();
  added->name = u"Added";
  added->latitude = 1.5f;
  added->longitude = 2.5f;
  if (read.LastRead().Refused()) {
    read.AddItem(std::move(added));
    if (read.SaveWpt(in) || Slurp(inPath) != bytes) std::abort();
    return 0;
  }
  if (read.HasChanges() || !read.SaveWpt(in) || Slurp(inPath) != bytes) std::abort();

  if (read.Count() > 0) read.Item(0)->name = u"Renamed";
  read.AddItem(std::move(added));
  if (!read.SaveWpt(in)) std::abort();
  WaypointSet back;
  back.LoadWpt(in);
  if (back.LastRead().Refused() || back.Count() != read.Count() || back.HasChanges()) std::abort();
  for (size_t i = 0; i < read.Count(); ++i) {
    const GeoPoint& a = *read.Item(i);
    const GeoPoint& b = *back.Item(i);
    if (a.name != b.name || a.latitude != b.latitude || a.longitude != b.longitude ||
        a.symbol != b.symbol || std::memcmp(&a.altitude, &b.altitude, sizeof a.altitude) != 0)
      std::abort();
  }
  return 0;
}
