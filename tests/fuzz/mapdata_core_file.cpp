// Whole map files: written to a temporary file and opened through the reader, every square of
// every map read in both index modes, the routing section and the border links read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "mapdata/map_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "mapdata/map_types.h"

using namespace nivalo;

// Writes the input to one file per process, reads it in index mode 0 and then 1, and exercises
// each map it yields. Mode 0 follows the map's own index entries, while mode 1 works out square
// ids from the map's bounds. Both then read the routing data and update the squares for a small
// view. Nothing is compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/nivalo_fuzz_map_" + std::to_string(getpid()) + ".ndm";
  platform::SetMessageRecorder([](std::u16string_view, std::u16string_view) {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (uint32_t mode : {0u, 1u}) {
    MapLoadOptions options;
    options.indexMode = mode;
    MapFileContents file;
    if (!ReadMapFile(platform::DevicePath(path), options, file)) continue;
    for (auto& m : file.maps) {
      int reads = 0;
      if (mode == 0) {
        for (const SquareIndexEntry& e : m->index) {
          delete m->ReadBlock(&e, kMaskAll);
          if (++reads > 64) break;
        }
      } else {
        const RectI& b = m->squareBounds;
        // Rows spend the budget too, so a huge row range with x0 above x1 still ends after 64
        // rows. The 64-bit counters can step past a bound of 2147483647.
        for (int64_t r = b.y0; r <= b.y1 && reads < 64; ++r, ++reads)
          for (int64_t c = b.x0; c <= b.x1 && reads < 64; ++c, ++reads)
            delete m->LoadSquareById(uint32_t(c) + uint32_t(r) * m->squaresPerRow, kMaskAll);
      }
      m->ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES | RO_ADJNODES, false);
      m->ReadAllAdjNodes(nullptr);
      PointF outline[4] = {{37.0f, 55.0f}, {37.01f, 55.0f}, {37.01f, 55.01f}, {37.0f, 55.01f}};
      m->UpdateSquaresForView(outline);
    }
  }
  platform::SetMessageRecorder(nullptr);
  std::remove(path.c_str());
  return 0;
}
