// speedcam.txt is outside input: any bytes must load without fault, and every camera read
// must lie on the globe.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "routing/speed_camera_set.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  SpeedCameraSet set;
  const bool ok = set.LoadStream(f);
  std::fclose(f);
  if (ok != (set.Count() > 0)) std::abort();
  for (const auto& item : set.Items())
    if (item->x < -33554432 || item->x > 33554432 || item->y < -16777216 || item->y > 16777216)
      std::abort();
  return 0;
}
