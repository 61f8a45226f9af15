// Arbitrary receiver bytes into Herald's feed entry, in chunks whose sizes come from the input,
// with the main thread's copy-outs in between.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugins/herald/nmea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto state = std::make_unique<herald::NmeaState>();
  herald::NmeaReset(*state);
  size_t at = 0;
  while (at < size) {
    size_t chunk = 1 + (data[at] % 97) * 3;
    if (chunk > size - at) chunk = size - at;
    herald::NmeaFeedBytes(*state, data + at, uint32_t(chunk));
    GpsFix fix;
    if (herald::NmeaTakeFix(*state, &fix)) {
      // The host is never handed a non-finite number.
      for (float v : {fix.latitude, fix.longitude, fix.speed, fix.course, fix.altitude, fix.pdop,
                      fix.hdop, fix.vdop}) {
        if (!std::isfinite(v)) __builtin_trap();
      }
    }
    SatelliteInfo table[kSatelliteTableSize];
    int32_t count = 0;
    if (herald::NmeaTakeSatellites(*state, table, &count) && (count < 0 || count > kSatelliteTableSize)) {
      __builtin_trap();
    }
    at += chunk;
  }
  return 0;
}
