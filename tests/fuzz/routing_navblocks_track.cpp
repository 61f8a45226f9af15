// Track files (OziExplorer ".plt") are outside input: any bytes must load without fault.
#include <cstdint>
#include <cstdio>

#include "mapdata/map_object.h"
#include "routing/track.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  Track track;
  if (track.LoadStream(f)) {
    GpsFix fix{};
    uint8_t restarted = 0;
    for (uint32_t i = 0; i <= track.Count(); ++i) track.NextEmulatedFix(&fix, &restarted);
    MapPolyline line;
    track.ToPolyline(26, &line);
  }
  std::fclose(f);
  return 0;
}
