#include "plugins/herald/nmea.h"
#include "support/nmea_sentence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace nivalo {

namespace {

using herald::NmeaState;

using testing_support::NmeaSentence;

void Feed(NmeaState& s, const std::string& bytes) {
  herald::NmeaFeedBytes(s, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

std::unique_ptr<NmeaState> NewState() { return std::make_unique<NmeaState>(); }

const std::string kRmc = NmeaSentence("GPRMC,123519.25,A,4807.038,N,01131.000,E,10.0,084.4,200510,003.1,W");

TEST(NmeaRmc, ValidSentenceGivesFlaggedFix) {
  auto s = NewState();
  Feed(*s, kRmc);
  GpsFix fix{};
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  EXPECT_FLOAT_EQ(fix.latitude, 48.0f + 7.038f / 60.0f);
  EXPECT_FLOAT_EQ(fix.longitude, 11.0f + 31.0f / 60.0f);
  EXPECT_FLOAT_EQ(fix.speed, 18.52f);
  EXPECT_FLOAT_EQ(fix.course, 84.4f);
  EXPECT_EQ(fix.fix, 1);
  EXPECT_EQ(fix.year, 2010);
  EXPECT_EQ(fix.month, 5);
  EXPECT_EQ(fix.day, 20);
  EXPECT_EQ(fix.hour, 12);
  EXPECT_EQ(fix.minute, 35);
  EXPECT_EQ(fix.second, 19);
  EXPECT_EQ(fix.fraction, 250);  // milliseconds
  // Taken once.
  EXPECT_FALSE(herald::NmeaTakeFix(*s, &fix));
}

TEST(NmeaRmc, FieldRules) {
  struct Case {
    const char* body;
    float latitude, longitude, course;
    int fraction;
  };
  const Case cases[] = {
      // Minutes are cut to seven characters: 07.0382.
      {"GPRMC,123519,A,4807.038247,S,01131.5,W,0,,200510,,", -(48.0f + float(7.0382) * (1.0f / 60)),
       -(11.0f + float(31.5) * (1.0f / 60)), -1.0f, 0},
      // The fraction of the second in milliseconds, whether in tenths, hundredths or thousandths.
      {"GPRMC,123519.5,A,4807.0,N,01100.0,E,0,359.9,200510,,", 48.0f + 7.0f / 60, 11.0f, 359.9f, 500},
      {"GPRMC,123519.05,A,4807.0,N,01100.0,E,0,359.9,200510,,", 48.0f + 7.0f / 60, 11.0f, 359.9f, 50},
      {"GPRMC,123519.10,A,4807.0,N,01100.0,E,0,359.9,200510,,", 48.0f + 7.0f / 60, 11.0f, 359.9f, 100},
      {"GPRMC,123519.125,A,4807.0,N,01100.0,E,0,0,200510,,", 48.0f + 7.0f / 60, 11.0f, 0.0f, 125},
      {"GPRMC,123519.-5,A,4807.0,N,01100.0,E,0,0,200510,,", 48.0f + 7.0f / 60, 11.0f, 0.0f, 0},
      // Short fields are read as far as they go, never past their end.
      {"GPRMC,1,A,4,N,1,E,0,0,2,,", 4.0f, 1.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto s = NewState();
    Feed(*s, NmeaSentence(c.body));
    GpsFix fix{};
    ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
    EXPECT_FLOAT_EQ(fix.latitude, c.latitude);
    EXPECT_FLOAT_EQ(fix.longitude, c.longitude);
    EXPECT_FLOAT_EQ(fix.course, c.course);
    EXPECT_EQ(fix.fraction, c.fraction);
  }
}

// A 10 Hz receiver, whichever number of decimals its times have: its fixes are 100 ms apart,
// also across the whole second.
TEST(NmeaRmc, TheFixesOfATenHertzReceiverAreATenthOfASecondApart) {
  for (const int decimals : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(decimals) + " decimals");
    auto s = NewState();
    int64_t last = -1;
    for (int tenth = 0; tenth < 25; ++tenth) {
      char time[16];
      std::snprintf(time, sizeof time, "1235%02d.%0*d", 19 + tenth / 10, decimals,
                    (tenth % 10) * (decimals == 1 ? 1 : decimals == 2 ? 10 : 100));
      Feed(*s, NmeaSentence(std::string("GPRMC,") + time + ",A,4807.0,N,01100.0,E,19.4,90,200510,,"));
      GpsFix fix{};
      ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix)) << time;
      const int64_t ms = int64_t(fix.second) * 1000 + fix.fraction;
      if (last >= 0) {
        EXPECT_EQ(ms - last, 100) << time;
      }
      last = ms;
    }
  }
}

TEST(NmeaRmc, StatusVoidAfterFixHandsOutOneEmptyRecord) {
  auto s = NewState();
  Feed(*s, kRmc);
  GpsFix fix{};
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  const std::string voidRmc = NmeaSentence("GPRMC,123520,V,,,,,,,200510,,");
  Feed(*s, voidRmc);
  std::memset(&fix, 0xAB, sizeof fix);
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  GpsFix zero{};
  EXPECT_EQ(std::memcmp(&fix, &zero, sizeof fix), 0);
  Feed(*s, voidRmc);
  EXPECT_FALSE(herald::NmeaTakeFix(*s, &fix));
}

TEST(NmeaRmc, ZeroLatitudeUpdatesTimeButFlagsNothing) {
  auto s = NewState();
  Feed(*s, kRmc);
  GpsFix fix{};
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  Feed(*s, NmeaSentence("GPRMC,130000,A,0000.000,N,01131.000,E,20.0,,210510,,"));
  EXPECT_FALSE(herald::NmeaTakeFix(*s, &fix));
  // The record being built has the new time, date, speed and course, and the old position.
  EXPECT_EQ(s->fix.hour, 13);
  EXPECT_EQ(s->fix.day, 21);
  EXPECT_FLOAT_EQ(s->fix.speed, 37.04f);
  EXPECT_EQ(s->fix.course, -1.0f);
  EXPECT_FLOAT_EQ(s->fix.latitude, 48.0f + 7.038f / 60.0f);
  Feed(*s, kRmc);
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  EXPECT_FLOAT_EQ(fix.latitude, 48.0f + 7.038f / 60.0f);
}

// Numbers that strtod would read as not-a-number, infinity or beyond the float range never reach
// the host: such text gives 0 like any other non-numeric text. Hex floats stop after their "0".
TEST(NmeaNumbers, NonNumericAndOutOfRangeTextGivesZero) {
  const char* texts[] = {"nan", "NaN", "-nan", "nan(1)", "inf", "-inf", "INF", "infinity",
                         "-Infinity", "0x1p3", "0x1p200", "1e39", "-1e39", "1e999", "abc"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string t = text;
    auto s = NewState();
    Feed(*s, NmeaSentence("GPGSA,A,3,01,,,,,,,,,,,," + t + "," + t + "," + t));
    Feed(*s, NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9," + t + ",M,46.9,M,,"));
    Feed(*s, NmeaSentence("GPRMC,123519,A,48" + t + ",N,011" + t + ",E," + t + "," + t + ",200510,,"));
    GpsFix fix{};
    ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
    EXPECT_EQ(fix.latitude, 48.0f);
    EXPECT_EQ(fix.longitude, 11.0f);
    EXPECT_EQ(fix.speed, 0.0f);
    EXPECT_EQ(fix.course, 0.0f);
    EXPECT_EQ(fix.altitude, 0.0f);
    EXPECT_EQ(fix.pdop, 0.0f);
    EXPECT_EQ(fix.hdop, 0.0f);
    EXPECT_EQ(fix.vdop, 0.0f);
  }
  // Plain numbers at the edge of the range still count.
  auto s = NewState();
  Feed(*s, NmeaSentence("GPRMC,123519,A,4807.5,N,01130.0,E,1e30,3e38,200510,,"));
  GpsFix fix{};
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  EXPECT_FLOAT_EQ(fix.speed, 1.852e30f);
  EXPECT_FLOAT_EQ(fix.course, 3e38f);
}

TEST(NmeaGga, AltitudeOnlyFromPlainGpsQuality) {
  auto s = NewState();
  Feed(*s, NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
  Feed(*s, NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,999.0,M,46.9,M,,"));
  Feed(*s, kRmc);
  GpsFix fix{};
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  EXPECT_FLOAT_EQ(fix.altitude, 545.4f);
}

TEST(NmeaGsa, FixModeAndDilutionReachTheNextPosition) {
  auto s = NewState();
  Feed(*s, NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
  GpsFix fix{};
  EXPECT_FALSE(herald::NmeaTakeFix(*s, &fix));  // no flag of its own
  Feed(*s, NmeaSentence("GPGSA,A,2,04,05,,09,12,,,24,,,,,,,"));  // empty DOPs keep the old values
  Feed(*s, kRmc);
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  EXPECT_EQ(fix.fix, 1);  // the flagged RMC sets 1
  EXPECT_FLOAT_EQ(fix.pdop, 2.5f);
  EXPECT_FLOAT_EQ(fix.hdop, 1.3f);
  EXPECT_FLOAT_EQ(fix.vdop, 2.1f);
  Feed(*s, NmeaSentence("GPGSA,A,3,,,,,,,,,,,,,1,1,1"));
  Feed(*s, NmeaSentence("GPRMC,123520,V,,,,,,,200510,,"));
  ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
  EXPECT_EQ(fix.fix, 0);
}

// A GSV cycle of three messages for `inView` satellites with PRNs 1, 2, ...
std::vector<std::string> GsvCycle(int inView, int messages = 3) {
  std::vector<std::string> out;
  int prn = 1;
  for (int m = 1; m <= messages; ++m) {
    std::string body = "GPGSV," + std::to_string(messages) + "," + std::to_string(m) + "," +
                       std::to_string(inView);
    for (int g = 0; g < 4 && prn <= inView; ++g, ++prn) {
      body += "," + std::to_string(prn) + "," + std::to_string(10 + prn) + "," +
              std::to_string(100 + prn) + "," + std::to_string(30 + prn);
    }
    out.push_back(NmeaSentence(body));
  }
  return out;
}

TEST(NmeaGsv, CompleteCyclePublishesTableWithUsedFlags) {
  auto s = NewState();
  Feed(*s, NmeaSentence("GPGSA,A,3,02,05,,,,,,,,,,,2.5,1.3,2.1"));
  for (const std::string& m : GsvCycle(10)) Feed(*s, m);
  SatelliteInfo table[kSatelliteTableSize];
  int32_t count = -1;
  ASSERT_TRUE(herald::NmeaTakeSatellites(*s, table, &count));
  EXPECT_EQ(count, 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].prn, i + 1);
    EXPECT_EQ(table[i].elevation, 11 + i);
    EXPECT_EQ(table[i].azimuth, 101 + i);
    EXPECT_EQ(table[i].snr, 31 + i);
    EXPECT_EQ(table[i].used, (i + 1 == 2 || i + 1 == 5) ? 1 : 0);
  }
  EXPECT_EQ(table[10].prn, 0);
  EXPECT_FALSE(herald::NmeaTakeSatellites(*s, table, &count));
}

TEST(NmeaGsv, LostMessageDropsTheCycle) {
  auto s = NewState();
  std::vector<std::string> cycle = GsvCycle(10);
  Feed(*s, cycle[0]);
  Feed(*s, cycle[2]);
  SatelliteInfo table[kSatelliteTableSize];
  int32_t count = 0;
  EXPECT_FALSE(herald::NmeaTakeSatellites(*s, table, &count));
  for (const std::string& m : cycle) Feed(*s, m);
  ASSERT_TRUE(herald::NmeaTakeSatellites(*s, table, &count));
  EXPECT_EQ(count, 10);
}

TEST(NmeaGsv, CountsAreBoundedByTheTable) {
  auto s = NewState();
  for (const std::string& m : GsvCycle(30, 8)) Feed(*s, m);
  SatelliteInfo table[kSatelliteTableSize];
  int32_t count = 0;
  ASSERT_TRUE(herald::NmeaTakeSatellites(*s, table, &count));
  EXPECT_EQ(count, 24);
  EXPECT_EQ(table[23].prn, 24);

  // A negative count from the receiver publishes an empty table, not a huge count.
  Feed(*s, NmeaSentence("GPGSV,1,1,-5,01,10,100,30"));
  ASSERT_TRUE(herald::NmeaTakeSatellites(*s, table, &count));
  EXPECT_EQ(count, 0);
}

TEST(NmeaChecksum, AcceptanceTable) {
  struct Case {
    std::string line;
    bool accepted;
  };
  const std::string body = "GPRMC,123519,A,4807.038,N,01131.000,E,10.0,084.4,200510,003.1,W";
  uint8_t x = 0;
  for (char c : body) x ^= uint8_t(c);
  char wrong[8];
  std::snprintf(wrong, sizeof wrong, "*%02X\r\n", uint8_t(x ^ 1));
  const Case cases[] = {
      {NmeaSentence(body), true},
      {NmeaSentence(body, true), true},           // lower-case digits
      {"$" + body + wrong, false},            // wrong checksum
      {"$" + body + "\n", false},             // no star, XOR not 0
      {"$" + body + "*0" + NmeaSentence(body).substr(body.size() + 2), true},  // last two digits count
      {NmeaSentence("GNRMC" + body.substr(5)), false},  // other talker
      {NmeaSentence("GPRMB" + body.substr(5)), false},  // other sentence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto s = NewState();
    Feed(*s, c.line);
    GpsFix fix{};
    EXPECT_EQ(herald::NmeaTakeFix(*s, &fix), c.accepted);
  }
}

TEST(NmeaChecksum, SentenceWithoutStarAcceptedWhenXorIsZero) {
  // Append a character that brings the XOR of the body to 0 without breaking the last field.
  std::string body = "GPRMC,123519,A,4807.038,N,01131.000,E,10.0,084.4,200510,003.1,W,";
  uint8_t x = 0;
  for (char c : body) x ^= uint8_t(c);
  body += char(x);
  ASSERT_NE(x, 0);
  auto s = NewState();
  Feed(*s, "$" + body + "\r\n");
  GpsFix fix{};
  EXPECT_TRUE(herald::NmeaTakeFix(*s, &fix));
}

TEST(NmeaAssembly, ChunkBoundariesDoNotMatter) {
  const std::string stream = "garbage\r\n" + kRmc + NmeaSentence("GPGSA,A,3,01,,,,,,,,,,,,2.5,1.3,2.1") +
                             GsvCycle(6, 2)[0] + GsvCycle(6, 2)[1] + "$GPR" + kRmc;
  for (size_t chunk = 1; chunk <= stream.size(); chunk += (chunk < 20 ? 1 : 37)) {
    SCOPED_TRACE(chunk);
    auto s = NewState();
    int fixes = 0;
    GpsFix fix{};
    for (size_t at = 0; at < stream.size(); at += chunk) {
      Feed(*s, stream.substr(at, chunk));
      fixes += herald::NmeaTakeFix(*s, &fix);
    }
    EXPECT_GE(fixes, 1);
    EXPECT_FLOAT_EQ(fix.latitude, 48.0f + 7.038f / 60.0f);
    SatelliteInfo table[kSatelliteTableSize];
    int32_t count = 0;
    ASSERT_TRUE(herald::NmeaTakeSatellites(*s, table, &count));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(table[0].used, 1);
  }
}

TEST(NmeaAssembly, OverlongLinesAreDroppedAndDecodingGoesOn) {
  const std::string longLine = "$GPRMC," + std::string(300, '7') + "\r\n";
  const std::string stars(400, '*');
  for (const std::string& noise : {longLine, stars + "\r\n", "$" + stars + "\r\n"}) {
    SCOPED_TRACE(noise.substr(0, 20));
    auto s = NewState();
    Feed(*s, noise);
    Feed(*s, kRmc);
    GpsFix fix{};
    EXPECT_TRUE(herald::NmeaTakeFix(*s, &fix));
  }
}

TEST(NmeaAssembly, FullBufferWithoutLineEndIsDiscarded) {
  auto s = NewState();
  // 16383 bytes without a line end stay pending.
  Feed(*s, std::string(herald::kInputSize - 1, 'x'));
  EXPECT_EQ(s->pendingCount, herald::kInputSize - 1);
  // The next chunk does not fit: it is dropped, and so are the stale bytes.
  Feed(*s, kRmc);
  EXPECT_EQ(s->pendingCount, 0u);
  GpsFix fix{};
  EXPECT_FALSE(herald::NmeaTakeFix(*s, &fix));
  Feed(*s, kRmc);
  EXPECT_TRUE(herald::NmeaTakeFix(*s, &fix));
}

// A chunk that does not fit is dropped whole; the sentence begun in the pending bytes stays and
// is completed by the next chunk. Only bytes before its '$', which can never reach the parser,
// make room.
TEST(NmeaAssembly, DroppedChunkKeepsThePendingSentence) {
  const size_t half = 20;
  for (const std::string& before : {std::string(), std::string(10000, 'n'), std::string(16000, '*')}) {
    SCOPED_TRACE(before.size());
    auto s = NewState();
    Feed(*s, before + kRmc.substr(0, half));
    ASSERT_EQ(s->pendingCount, before.size() + half);
    Feed(*s, std::string(herald::kInputSize - half, 'z'));  // does not fit: dropped
    EXPECT_EQ(s->pendingCount, half);
    GpsFix fix{};
    EXPECT_FALSE(herald::NmeaTakeFix(*s, &fix));
    Feed(*s, kRmc.substr(half));
    ASSERT_TRUE(herald::NmeaTakeFix(*s, &fix));
    EXPECT_FLOAT_EQ(fix.latitude, 48.0f + 7.038f / 60.0f);
  }
}

TEST(NmeaAssembly, PendingBytesMoveToTheFrontWhenNeeded) {
  auto s = NewState();
  std::string filler = "\n" + std::string(10000, 'y') + "\n";
  Feed(*s, filler + "$GPRMC,12");  // consumed up to the last line end, the start stays pending
  EXPECT_EQ(s->pendingCount, 9u);
  EXPECT_EQ(s->pendingOffset, filler.size());
  Feed(*s, std::string(8000, 'z'));  // would pass the end: moved to the front first
  EXPECT_EQ(s->pendingOffset, 0u);
  EXPECT_EQ(s->pendingCount, 8009u);
}

TEST(NmeaDetect, Table) {
  struct Case {
    std::string sample;
    int32_t result;
  };
  const Case cases[] = {
      {"$GP", 0},        {"x$GP", 0},      {"$GPx", 1},      {"abc$GP", 0},   {"ab$TOx", 1}, {"$PSxx", 1},
      {"$Mixx", 1},      {"$GNRMC,", 0},   {"GPGP$G", 0},   {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(herald::NmeaDetect(reinterpret_cast<const uint8_t*>(c.sample.data()),
                                 int32_t(c.sample.size())),
              c.result);
  }
  EXPECT_EQ(herald::kSampleSize, 150);
}

}  // namespace

}  // namespace nivalo
