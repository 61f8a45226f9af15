// NMEA 0183 decoding of the Herald plug-in: line assembly with the XOR checksum, one short
// function per sentence ($GPRMC, $GPGGA, $GPGSV, $GPGSA), and the copy-out of the newest fix and
// satellite table.
//
// One state per receiver. NmeaFeedBytes runs on the GPS port's thread while NmeaTakeFix and
// NmeaTakeSatellites run on the main thread: everything a parsed sentence changes is guarded by
// the state's own lock, taken around each sentence and each copy-out, so a copy is never torn.
// The input buffer and pending counters belong to the feeding thread alone. Nothing allocates.
#pragma once

#include <cstdint>
#include <mutex>

#include "plugin_api/plugin_api.h"

namespace herald {

constexpr uint32_t kInputSize = 16384;  // at most kInputSize - 1 bytes are ever pending
constexpr int kLineSize = 132;          // longest line kept, terminator included
constexpr int kUsedPrnCount = 12;
constexpr int32_t kSampleSize = 150;

struct NmeaState {
  NmeaState();

  // Guarded by `lock`.
  GpsFix fix;                 // the record being built; copied out whole when flagged
  uint8_t fixIsNew;
  uint8_t satellitesAreNew;
  SatelliteInfo working[kSatelliteTableSize];    // the $GPGSV cycle being read
  SatelliteInfo published[kSatelliteTableSize];  // the last complete cycle
  uint32_t publishedCount;
  int32_t workingCount;
  int32_t expectedCount;      // satellites in view announced by the cycle, 0..24
  int32_t usedPrns[kUsedPrnCount];  // of the last $GPGSA; -1 is an empty slot
  int32_t expectedMessage;    // number of the next $GPGSV message of the cycle

  // Feeding thread only.
  uint32_t pendingOffset;
  uint32_t pendingCount;
  uint8_t input[kInputSize];

  std::mutex lock;
};

// Back to the state at load: no fix, empty tables, nothing pending (used PRNs 0, not -1).
void NmeaReset(NmeaState& state);

// 1 when a '$' followed by "GP", "PS", "Mi" or "TO" starts at any position but the last three.
int32_t NmeaDetect(const uint8_t* bytes, int32_t length);

// Appends a chunk of received bytes and decodes every complete line.
void NmeaFeedBytes(NmeaState& state, const uint8_t* bytes, uint32_t length);

// Decodes one line from '$' to its end (star and checksum digits included, no line end),
// splitting it in place. The caller holds the state's lock.
void NmeaParseSentence(NmeaState& state, char* line);

// Copies the fix (44 bytes) when one was flagged since the last take and clears the flag.
bool NmeaTakeFix(NmeaState& state, GpsFix* out);
// Copies the published table (24 entries) and its count when one was published since the last
// take and clears the flag.
bool NmeaTakeSatellites(NmeaState& state, SatelliteInfo* table, int32_t* count);

}  // namespace herald
