// The shipped plug-ins as the program runs them: Herald.so and trailkeep.so loaded through the
// plug-in manager from a program folder, a recorded receiver stream fed through Herald's feed
// entry, every fix handed to trailkeep, and the track file checked byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/plugin_manager.h"
#include "plugin_host.h"
#include "plugins/trailkeep/track_format.h"
#include "support/gps_fix.h"
#include "support/nmea_sentence.h"

namespace nivalo {

namespace {

using plugins_test::PluginHostTest;
using plugins_test::ReadText;
using plugins_test::RealPlugin;

using testing_support::NmeaSentence;

// A receiver's output: the sentences of interest between things a decoder must survive.
std::string RecordedStream() {
  const std::string gsv = NmeaSentence("GPGSV,2,1,06,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45") +
                          NmeaSentence("GPGSV,2,2,06,24,10,100,30,30,11,101,31");
  std::string s;
  s += NmeaSentence("GPGGA,120000,5545.000,N,03730.000,E,1,08,0.9,100.0,M,14.0,M,,");
  s += NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
  s += NmeaSentence("GPRMC,120000,A,5545.000,N,03730.000,E,10.0,90.0,200510,,");
  s += gsv;
  s += "$GPRMC,120001,A,5600.000,N,03800.000,E,10.0,90.0,200510,,*00\r\n";  // bad checksum
  s += std::string("\x00\xff garbage $$ ***\r\n", 19);
  s += "$GPGGA," + std::string(300, '9');  // a long line without line end
  s += NmeaSentence("GPGGA,120002,5545.060,N,03730.000,E,1,08,0.9,120.5,M,14.0,M,,");
  s += NmeaSentence("GPRMC,120002.50,A,5545.060,N,03730.120,E,0.0,,200510,,");
  s += gsv;
  s += NmeaSentence("GPRMC,120003,V,,,,,,,200510,,");  // signal lost: one empty record
  s += gsv;
  s += NmeaSentence("GNRMC,120004,A,1000.000,N,01000.000,E,1.0,1.0,200510,,");  // other talker
  s += gsv;
  s += NmeaSentence("GPRMC,235959,A,5545.060,S,03730.120,W,5.5,180.0,311210,,");
  s += gsv;
  return s;
}

TEST_F(PluginHostTest, HeraldFeedsTrailkeepThroughTheManager) {
  AddPlugin("Herald", RealPlugin("Herald"));
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 2) << (messages.messages.empty() ? "" : "a library was refused");
  EXPECT_TRUE(messages.messages.empty());
  const char16_t* tracksPath = nullptr;
  ASSERT_TRUE(manager.config().GetParam(u"TRAILKEEP", u"tracks_path", &tracksPath));
  EXPECT_EQ(std::u16string(tracksPath), u"\\");  // seeded with the default at first start

  int index = 0;
  bool active = false;
  PluginDescriptor* herald = manager.FindNextOfKind(kPluginProtocol, &index, &active);
  ASSERT_NE(herald, nullptr);
  EXPECT_TRUE(active);
  EXPECT_EQ(std::u16string(herald->name), u"HERALD");
  EXPECT_EQ(herald->sampleSize(), 150);
  const std::string stream = RecordedStream();
  EXPECT_EQ(herald->detect(reinterpret_cast<const uint8_t*>(stream.data()), 150), 1);

  std::time_t before = std::time(nullptr);
  manager.ActivateKind(kPluginTracker);
  std::vector<GpsFix> fixes;
  int tables = 0;
  for (size_t at = 0; at < stream.size(); at += 61) {
    std::string chunk = stream.substr(at, 61);
    herald->feedBytes(reinterpret_cast<const uint8_t*>(chunk.data()), uint32_t(chunk.size()));
    GpsFix fix;
    if (herald->getPosition(&fix)) {
      fixes.push_back(fix);
      manager.SendFixToTrackers(&fix);
    }
    SatelliteInfo table[kSatelliteTableSize];
    int32_t count = 0;
    if (herald->getSatellites(table, &count)) {
      ++tables;
      ASSERT_EQ(count, 6);
      EXPECT_EQ(table[0].prn, 4);
      EXPECT_EQ(table[0].elevation, 40);
      EXPECT_EQ(table[0].azimuth, 83);
      EXPECT_EQ(table[0].snr, 46);
      EXPECT_EQ(table[0].used, 1);
      EXPECT_EQ(table[5].prn, 30);
      EXPECT_EQ(table[5].used, 0);
      EXPECT_EQ(table[6].prn, 0);
    }
  }
  manager.DeactivateKind(kPluginTracker);  // closes the track file
  std::time_t after = std::time(nullptr);

  ASSERT_EQ(fixes.size(), 4u);
  EXPECT_EQ(fixes[0].fix, 1);
  EXPECT_EQ(fixes[1].fraction, 500);  // ".50" in milliseconds
  EXPECT_EQ(fixes[1].course, -1.0f);
  EXPECT_EQ(fixes[2].fix, 0);  // the empty record of the lost signal
  EXPECT_EQ(fixes[3].latitude, -fixes[1].latitude);
  EXPECT_EQ(tables, 5);

  // The default tracks folder "\" is the program's Tracks folder.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(program.Path("Tracks"))) {
    files.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(files.size(), 1u);
  const std::string& name = files[0];
  ASSERT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.plt)"))) << name;
  bool named = false;
  for (std::time_t t = before; t <= after && !named; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d_%H-%M-%S.plt", &local);
    named = name == expected;
  }
  EXPECT_TRUE(named) << name;

  EXPECT_EQ(ReadText(program.Path("Tracks/" + name)),
            "OziExplorer Track Point File Version 2.1\r\n"
            "WGS 84\r\n"
            "Altitude is in Feet\r\n"
            "Reserved 3\r\n"
            "0,2, 255,\\" + name + ",1,0,0, 255\r\n"
            "0\r\n"
            "55.750000,37.500000,1,328.083990,40318.5000000,20-05-2010,12:00:00,18.520000,2.500000,1.300000,2.100000\r\n"
            "55.750999,37.501999,0,395.341207,40318.5000231,20-05-2010,12:00:02,0.000000,2.500000,1.300000,2.100000\r\n"
            "-55.750999,-37.501999,0,0.000000,40543.9999884,31-12-2010,23:59:59,10.186000,0.000000,0.000000,0.000000\r\n");
}

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

GpsFix ValidFix() { return testing_support::FixAt(37.5f, 55.75f).At(2010, 5, 20, 12); }

// trailkeep with its folder from plugins_config.xml: a second track within the same second
// never empties the first, and deactivating twice closes nothing twice.
TEST_F(PluginHostTest, TrailkeepNeverEmptiesAnEarlierTrack) {
  program.MakeDir("mytracks");
  std::string tracks = program.Path("mytracks/");
  std::u16string tracksDevice = DevicePath("mytracks/");
  std::string utf8Path = trailkeep::Utf16ToUtf8(tracksDevice);
  program.WriteFile("plugins_config.xml",
                    "<plugins_config><plugin name=\"TRAILKEEP\">"
                    "<param name=\"tracks_path\" value=\"" + utf8Path + "\"/>"
                    "</plugin></plugins_config>");
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 1);

  // Names for this second and the next ones are already taken by files that must survive.
  std::time_t now = std::time(nullptr);
  std::vector<std::string> taken;
  for (int s = 0; s < 3; ++s) {
    std::time_t t = now + s;
    std::tm local{};
    localtime_r(&t, &local);
    std::string name = trailkeep::Utf16ToUtf8(trailkeep::TrackFileName(u"", local, 1));
    program.WriteFile("mytracks/" + name, "keep");
    taken.push_back(name);
  }

  GpsFix fix = ValidFix();
  for (int round = 0; round < 2; ++round) {
    manager.ActivateKind(kPluginTracker);
    manager.SendFixToTrackers(&fix);
    manager.DeactivateKind(kPluginTracker);
    manager.DeactivateKind(kPluginTracker);
  }
  for (const std::string& name : taken) EXPECT_EQ(ReadText(tracks + name), "keep") << name;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(tracks)) {
    std::string name = entry.path().filename().string();
    if (ReadText(entry.path().string()) != "keep") written.push_back(name);
  }
  ASSERT_EQ(written.size(), 2u);
  for (const std::string& name : written) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?\.plt)")));
    std::string text = ReadText(tracks + name);
    EXPECT_NE(text.find(",1,0,0, 255\r\n0\r\n"), std::string::npos);
    EXPECT_NE(text.find(utf8Path + name), std::string::npos);
    EXPECT_NE(text.find("\r\n55.750000,37.500000,"), std::string::npos);
  }
}

// Unloading while active closes the track with everything written; invalid fixes and fixes
// while inactive leave no trace.
TEST_F(PluginHostTest, TrailkeepClosesItsTrackAtUnload) {
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 1);
  GpsFix fix = ValidFix();
  manager.SendFixToTrackers(&fix);  // not active yet
  manager.ActivateKind(kPluginTracker);
  manager.DeactivateKind(kPluginTracker);  // no fix: no file
  EXPECT_FALSE(std::filesystem::exists(program.Path("Tracks")) &&
               !std::filesystem::is_empty(program.Path("Tracks")));
  manager.ActivateKind(kPluginTracker);
  manager.SendFixToTrackers(&fix);
  GpsFix invalid = fix;
  invalid.fix = 0;
  manager.SendFixToTrackers(&invalid);
  fix.second = 1;
  manager.SendFixToTrackers(&fix);
  manager.UnloadAll();

  const std::vector<std::filesystem::path> files = FilesIn(program.Path("Tracks"));
  ASSERT_EQ(files.size(), 1u);
  std::string text = ReadText(files[0].string());
  EXPECT_EQ(text.substr(text.find("0\r\n5") + 3),
            "55.750000,37.500000,1,0.000000,40318.5000000,20-05-2010,12:00:00,0.000000,0.000000,0.000000,0.000000\r\n"
            "55.750000,37.500000,0,0.000000,40318.5000116,20-05-2010,12:00:01,0.000000,0.000000,0.000000,0.000000\r\n");
}

// A track file that cannot be created is not reported: the next valid fix tries again, and the
// first point that reaches a file starts its segment.
TEST_F(PluginHostTest, TrailkeepTriesAgainAfterAFailedFileCreation) {
  const std::u16string tracksDevice = DevicePath("later/");
  program.WriteFile("plugins_config.xml",
                    "<plugins_config><plugin name=\"TRAILKEEP\">"
                    "<param name=\"tracks_path\" value=\"" + trailkeep::Utf16ToUtf8(tracksDevice) +
                        "\"/></plugin></plugins_config>");
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 1);
  manager.ActivateKind(kPluginTracker);
  GpsFix fix = ValidFix();
  manager.SendFixToTrackers(&fix);  // the folder is missing: no file, nothing kept
  EXPECT_FALSE(std::filesystem::exists(program.Path("later")));
  program.MakeDir("later");
  fix.second = 1;
  manager.SendFixToTrackers(&fix);
  fix.second = 2;
  manager.SendFixToTrackers(&fix);
  manager.UnloadAll();

  const std::vector<std::filesystem::path> files = FilesIn(program.Path("later"));
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadText(files[0].string());
  EXPECT_EQ(text.substr(0, 42), "OziExplorer Track Point File Version 2.1\r\n");
  EXPECT_EQ(text.substr(text.find("0\r\n5") + 3),
            "55.750000,37.500000,1,0.000000,40318.5000116,20-05-2010,12:00:01,0.000000,0.000000,0.000000,0.000000\r\n"
            "55.750000,37.500000,0,0.000000,40318.5000231,20-05-2010,12:00:02,0.000000,0.000000,0.000000,0.000000\r\n");
}

// A host that offers only five function slots gives trailkeep its getter but no setter.
TEST_F(PluginHostTest, TrailkeepUsesOnlyTheSlotsTheHostHas) {
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  HostInterface& host = HostInterfaceInstance();
  intptr_t saved = host.functionCount;
  host.functionCount = 5;
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  host.functionCount = saved;
  ASSERT_EQ(manager.count(), 1);
  EXPECT_FALSE(manager.config().GetParam(u"TRAILKEEP", u"tracks_path", nullptr));
}

}  // namespace

}  // namespace nivalo
