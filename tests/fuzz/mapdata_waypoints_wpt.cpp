// Arbitrary bytes as a waypoint file: every waypoint read lies on the globe; a file refused is
// never written over; what was read, with the lines kept as they stood, is written, read back
// whole, and a second write gives the same file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_scratch_folder.h"
#include "mapdata/waypoint_set.h"
#include "platform/files.h"

using namespace nivalo;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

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
  if (read.IsSaveBlocked()) {
    if (read.SaveWpt(in) || Slurp(inPath) != bytes) std::abort();
    return 0;
  }

  const std::string outPath = scratch.folder + "/out.wpt";
  const std::u16string out = platform::DevicePath(outPath);
  if (!read.SaveWpt(out)) std::abort();
  const std::string first = Slurp(outPath);
  WaypointSet back;
  back.LoadWpt(out);
  if (back.IsSaveBlocked() || back.Count() != read.Count()) std::abort();
  if (!back.SaveWpt(out) || Slurp(outPath) != first) std::abort();
  return 0;
}
