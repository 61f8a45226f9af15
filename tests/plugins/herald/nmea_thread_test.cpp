// The port thread feeds while the main thread takes fixes and satellite tables: every copy must
// be one whole sentence's state, never a mix of two (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "plugins/herald/nmea.h"
#include "support/nmea_sentence.h"

namespace nivalo {

namespace {

using testing_support::NmeaSentence;

// Every field of the fix is a function of the whole degrees of latitude.
std::string Rmc(int degrees) {
  char body[128];
  std::snprintf(body, sizeof body, "GPRMC,12%02d%02d,A,%02d00.000,N,%03d00.000,E,%d.0,%d.0,%02d0510,,",
                degrees % 60, degrees % 60, degrees, 2 * degrees, degrees, degrees, 1 + degrees % 28);
  return NmeaSentence(body);
}

// A cycle of n satellites whose entries are functions of their PRN.
std::string GsvCycleText(int n) {
  int messages = (n + 3) / 4;
  std::string out;
  int prn = 1;
  for (int m = 1; m <= messages; ++m) {
    std::string body = "GPGSV," + std::to_string(messages) + "," + std::to_string(m) + "," +
                       std::to_string(n);
    for (int g = 0; g < 4 && prn <= n; ++g, ++prn) {
      body += "," + std::to_string(prn) + "," + std::to_string(10 + prn) + "," +
              std::to_string(100 + prn) + "," + std::to_string(30 + prn);
    }
    out += NmeaSentence(body);
  }
  return out;
}

TEST(NmeaThreads, CopiesAreNeverTorn) {
  auto state = std::make_unique<herald::NmeaState>();
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    for (int k = 0; k < 4000; ++k) {
      std::string chunk = Rmc(10 + k % 80) + GsvCycleText(1 + k % 24);
      // Odd chunk sizes, as a serial port delivers them.
      for (size_t at = 0; at < chunk.size(); at += 61) {
        std::string piece = chunk.substr(at, 61);
        herald::NmeaFeedBytes(*state, reinterpret_cast<const uint8_t*>(piece.data()),
                              uint32_t(piece.size()));
      }
    }
    done = true;
  });

  int fixes = 0;
  int tables = 0;
  for (;;) {
    bool finished = done.load();
    GpsFix fix{};
    if (herald::NmeaTakeFix(*state, &fix)) {
      ++fixes;
      int degrees = int(fix.latitude);
      ASSERT_EQ(fix.latitude, float(degrees));
      ASSERT_EQ(fix.longitude, float(2 * degrees));
      ASSERT_EQ(fix.speed, float(degrees * 1.852));
      ASSERT_EQ(fix.course, float(degrees));
      ASSERT_EQ(fix.minute, degrees % 60);
      ASSERT_EQ(fix.second, degrees % 60);
      ASSERT_EQ(fix.day, 1 + degrees % 28);
    }
    SatelliteInfo table[kSatelliteTableSize];
    int32_t count = -1;
    if (herald::NmeaTakeSatellites(*state, table, &count)) {
      ++tables;
      ASSERT_GE(count, 1);
      ASSERT_LE(count, kSatelliteTableSize);
      for (int i = 0; i < kSatelliteTableSize; ++i) {
        int prn = i < count ? i + 1 : 0;
        ASSERT_EQ(table[i].prn, prn);
        ASSERT_EQ(table[i].elevation, prn ? 10 + prn : 0);
        ASSERT_EQ(table[i].azimuth, prn ? 100 + prn : 0);
        ASSERT_EQ(table[i].snr, prn ? 30 + prn : 0);
      }
    }
    if (finished) break;
  }
  feeder.join();
  EXPECT_GT(fixes, 0);
  EXPECT_GT(tables, 0);
}

}  // namespace

}  // namespace nivalo
