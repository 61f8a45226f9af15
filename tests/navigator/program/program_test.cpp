// The real nivalo executable on a temporary program folder: start-up, frames, exit, files.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "navigator/program/program_run.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "support/shipped_plugin.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::InOrder;
using program_test::KeepArtefact;
using program_test::ProgramRun;
using program_test::RunResult;
using program_test::Slurp;
using testing_support::TempFolder;

const char kScreenXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<screens>
  <resolution name="480x640">
    <menu>skin\menu_480x640.xml</menu>
    <splashscreen>splash.png</splashscreen>
    <textcoord>0, 300, 480, 320</textcoord>
    <pointer>pointer.png</pointer>
    <squareage>9</squareage>
    <squarecount>3.5</squarecount>
  </resolution>
</screens>
)";

// The saved view and position lie on the fixture map's crossing.
const char kConfigXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<config><vehicle>5</vehicle><mapdirectory>Maps\</mapdirectory><dayskin>day.skn</dayskin>
<nightskin>night.skn</nightskin><maporientation>2</maporientation><autochangeskin>0</autochangeskin>
<navigation><scale>0.5</scale><axy>30</axy><viewpos>37.65, 55.75</viewpos>
<mapposabs>37.65, 55.75</mapposabs><maxfps>20</maxfps></navigation></config>
)";

// Roads drawn with an inner band of a colour nothing else on the screen has (R 255, G 192, B 0).
const char kDaySkin[] =
    "[COMMON]\n"
    "SkyColor=DAA353\n"
    "TextColor=000000\n"
    "[POLYLINES]\n"
    "4 0 13 404040 0 9 00C0FF\n"
    "[POLYGONS]\n"
    "4b 0 E8F0F0\n";

const char kTrack[] =
    "OziExplorer Track Point File Version 2.1\r\n"
    "WGS 84\r\n"
    "Altitude is in Feet\r\n"
    "Reserved 3\r\n"
    "0,2,255,Trip,0,0,2,8421376\r\n"
    "2\r\n"
    "55.7500000,37.6500000,0,492,46373.5000000,,\r\n"
    "55.7510000,37.6510000,0,492,46373.5000116,,\r\n";

// A map of one square around 37.65 E 55.75 N: two long roads crossing at its middle.
ndm::FileSpec CrossingMap() {
  const float units = float(int64_t(1) << 26) / 360.0f;
  const MapPoint c{int32_t(37.65f * units), int32_t(55.75f * units)};
  auto at = [&](int32_t dx, int32_t dy) { return MapPoint{c.x + dx, c.y + dy}; };
  ndm::FileSpec spec;
  spec.fileId = 7;
  spec.maps.emplace_back();
  ndm::MapSpec& m = spec.maps.back();
  m.squareSize = 360;
  ndm::SquareData& square = m.Square(376, 557);
  ndm::Polyline a;
  a.type = 0x04;
  a.points = {at(-1500, 0), at(1500, 0)};
  a.name = u"Main";
  ndm::Polyline b = a;
  b.points = {at(0, -1500), at(0, 1500)};
  b.name = u"Cross";
  square.polylines = {a, b};
  return spec;
}

// Pixels of the generated skin's panel colour (R 38, G 52, B 74) in a snapshot.
size_t PanelPixels(const platform::RgbImage& image) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    if (std::abs(image.rgb[i] - 38) < 8 && std::abs(image.rgb[i + 1] - 52) < 6 &&
        std::abs(image.rgb[i + 2] - 74) < 8)
      ++n;
  return n;
}

// Pixels of the road colour in a snapshot.
size_t RoadPixels(const platform::RgbImage& image) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    if (image.rgb[i] > 240 && image.rgb[i + 1] > 180 && image.rgb[i + 1] < 205 &&
        image.rgb[i + 2] < 16)
      ++n;
  return n;
}

// A program folder with the executable, the font, the screen description and the settings.
class ProgramFolder : public ProgramRun {
 public:
  ProgramFolder() {
    fs::copy_file(NIVALO_PROGRAM_DIR "/nivalo", Path("nivalo"));
    fs::copy_file(NIVALO_FONT, Path("DejaVuSans.ttf"));
    // The map's background colour is the skin's.
    fs::copy_file(NIVALO_SOURCE_DIR "/data/day.skn", Path("day.skn"));
    folder().WriteFile("screen.xml", kScreenXml);
    folder().WriteFile("config.xml", kConfigXml);
    folder().MakeDir("Maps");
    std::string error;
    EXPECT_TRUE(ndm::WriteFile(CrossingMap(), Path("Maps/crossing.ndm"), &error)) << error;
    folder().WriteFile("day.skn", kDaySkin);
    folder().WriteFile("night.skn", kDaySkin);
    // The skin the build generates: its menu file and images.
    fs::copy(NIVALO_PROGRAM_DIR "/skin", Path("skin"), fs::copy_options::recursive);
    folder().MakeDir("data");
    folder().MakeDir("data/language");
    fs::copy_file(NIVALO_SOURCE_DIR "/data/language/russian.xml",
                  Path("data/language/russian.xml"));
    fs::copy_file(NIVALO_SOURCE_DIR "/data/typesdesc.xml", Path("typesdesc.xml"));
  }
  void CopyPlugins() {
    fs::copy(NIVALO_PROGRAM_DIR "/Plugins", Path("Plugins"), fs::copy_options::recursive);
  }
};

TEST(NivaloProgram, StartsRunsFramesAndSavesSettings) {
  ProgramFolder p;
  p.CopyPlugins();
  p.folder().MakeDir("Tracks");
  p.folder().WriteFile("Tracks/trip.plt", kTrack);
  p.folder().WriteFile("Tracks/.hidden.plt", kTrack);
  RunResult r = p.Run(30);
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  EXPECT_NE(r.out.find("Selected menu: skin\\menu_480x640.xml"), std::string::npos) << r.out;
  EXPECT_TRUE(InOrder(p.Log(),
                      {"Nivalo v.0.9.6", "OEM: ", "Platform: ", "Free memory ", "Disk free ",
                       "Resolution: 480x640", "Loading plugins...", "Plugins loaded: 2",
                       "Loading plugins done", "Run main loop", "Loading fonts", "Loading maps",
                       "Map folder: ", "Loading map: ", "crossing.ndm", "Loading tracks",
                       "Track files: 1", "Loading waypoints", "Loading speedcam",
                       "Try to load demo track...", "Detect coords source...", "Loading menu",
                       "Init search keyboard", "Loading typesdesc.xml", "Loading Guide",
                       "Loading favorites", "Start-up done", "Main loop ended with status 0x0",
                       "Exit"}));
  // A whole folder gives none of the damaged-file messages.
  for (const char* message : {"cannot be read", "cannot be loaded", "is missing", "No maps loaded"})
    EXPECT_EQ(p.Log().find(message), std::string::npos) << message;
  // Without demo.plt there is no demo mode.
  EXPECT_EQ(p.Log().find("Demo mode"), std::string::npos);
  // The settings read at start-up are written back at exit.
  AppSettings saved;
  ASSERT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1);
  EXPECT_EQ(saved.vehicle, 5);
  EXPECT_EQ(saved.maporientation, 2);
  EXPECT_EQ(saved.dayskin, u"day.skn");
  EXPECT_EQ(saved.autochangeskin, 0);
  EXPECT_FLOAT_EQ(saved.scale, 0.5f);
  EXPECT_NEAR(saved.viewpos.x, 37.65f, 0.01f);
  EXPECT_NEAR(saved.viewpos.y, 55.75f, 0.01f);
  // The own position of the last run is where the next starts.
  EXPECT_NEAR(saved.mapposabs.x, 37.65f, 0.01f);
  EXPECT_NEAR(saved.mapposabs.y, 55.75f, 0.01f);
  // Frames were presented: the first is the splash, the last shows the map's roads.
  std::vector<std::string> shots = p.Snapshots();
  ASSERT_GE(shots.size(), 2u);
  platform::RgbImage first, last;
  ASSERT_TRUE(platform::ReadPngRgb(shots.front(), first));
  ASSERT_TRUE(platform::ReadPngRgb(shots.back(), last));
  EXPECT_EQ(last.width, 480);
  EXPECT_EQ(last.height, 640);
  EXPECT_EQ(RoadPixels(first), 0u);
  EXPECT_GT(RoadPixels(last), 500u) << "no road of the fixture map in " << shots.back();
  // The skin's top and bottom bars frame the map (480 x 44 and 480 x 80 at this size).
  EXPECT_GT(PanelPixels(last), 480u * 60) << "no skin in " << shots.back();
  KeepArtefact(shots.back(), "nivalo_headless.png");
}

const char kDamagedXml[] = "<?xml version=\"1.0\"?><favorites><poi lon=\"37.6\"><caption>Дом";
const char kWptHeader[] = "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";
// A waypoint file whose header was hit by zeros: no waypoint file any more, so not read.
const std::string kDamagedWpt = "OziExplorer Wa" + std::string(6, '\0') + (kWptHeader + 20) +
                                "1,Home,55.75,37.6\n";

// The shipped Herald.so with its dynamic segment placed far past its loaded segments, where the
// system loader would read it and die.
void InstallHeraldWithItsDynamicSegmentOutside(const ProgramFolder& p) {
  ASSERT_TRUE(testing_support::InstallShippedPlugin(p.folder(), "Herald"));
  std::string library = Slurp(p.Path("Plugins/Herald/Herald.so"));
  ElfW(Ehdr) header;
  ASSERT_GE(library.size(), sizeof header);
  std::memcpy(&header, library.data(), sizeof header);
  for (size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const size_t at = header.e_phoff + i * sizeof segment;
    ASSERT_LE(at + sizeof segment, library.size());
    std::memcpy(&segment, library.data() + at, sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    segment.p_vaddr = 0x40000000;
    std::memcpy(library.data() + at, &segment, sizeof segment);
  }
  p.folder().WriteFile("Plugins/Herald/Herald.so", library);
}

// Damaged or missing data files: each is said in the log and the program still runs and exits
// cleanly. Each case is a test of its own.
struct DamageCase {
  const char* name;
  void (*damage)(const ProgramFolder&);
  const char* message;
  std::vector<std::string> absent = {};  // files the run must not write
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }
const DamageCase kDamageCases[] = {
    {"no maps", [](const ProgramFolder& p) { fs::remove_all(p.Path("Maps")); },
     "No maps loaded"},
    {"damaged map",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("Maps/crossing.ndm", std::string(4096, '\x5A'));
     },
     "No maps loaded", {"Maps/address.idx", "Maps/globadj.idx"}},
    {"damaged map among good ones",
     [](const ProgramFolder& p) { p.folder().WriteFile("Maps/bad.ndm", std::string(4096, 'Z')); },
     "bad.ndm is no map file: skipped"},
    {"damaged globadj.idx",
     [](const ProgramFolder& p) { p.folder().WriteFile("Maps/globadj.idx", "GLOB and no more"); },
     "globadj.idx is damaged or does not fit the maps: rebuilding"},
    {"damaged address.idx",
     [](const ProgramFolder& p) { p.folder().WriteFile("Maps/address.idx", "ADDR and no more"); },
     "address.idx is damaged (header): rebuilding"},
    {"damaged lastroute.idx",
     [](const ProgramFolder& p) { p.folder().WriteFile("lastroute.idx", "RDAT\x02"); },
     "lastroute.idx is damaged: no route restored"},
    {"damaged splash image",
     [](const ProgramFolder& p) { p.folder().WriteFile("splash.png", "\x89PNG\r\n\x1a\n cut"); },
     "splash.png\n"},
    {"damaged pointer image",
     [](const ProgramFolder& p) { p.folder().WriteFile("pointer.png", "no image"); },
     "pointer.png\n"},
    {"damaged vsa.xml",
     [](const ProgramFolder& p) { p.folder().WriteFile("vsa.xml", "<vsa><speed"); },
     "vsa.xml is damaged: read up to the error"},
    {"damaged plugins_config.xml",
     [](const ProgramFolder& p) { p.folder().WriteFile("plugins_config.xml", "<plugins_config><plugin"); },
     "plugins_config.xml is damaged: read up to the error"},
    {"no skin", [](const ProgramFolder& p) { fs::remove(p.Path("day.skn")); },
     "day.skn cannot be read"},
    {"no language file",
     [](const ProgramFolder& p) { fs::remove(p.Path("data/language/russian.xml")); },
     "Language file data\\language\\russian.xml cannot be read"},
    {"damaged language file",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("data/language/russian.xml", "<translate><item name=");
     },
     "Language file data\\language\\russian.xml cannot be read"},
    {"no menu file", [](const ProgramFolder& p) { fs::remove_all(p.Path("skin")); },
     "menu_480x640.xml cannot be read: no screens"},
    {"no typesdesc.xml", [](const ProgramFolder& p) { fs::remove(p.Path("typesdesc.xml")); },
     "typesdesc.xml is missing"},
    {"damaged demo.plt",
     [](const ProgramFolder& p) { p.folder().WriteFile("demo.plt", "not a track\n"); },
     "demo.plt cannot be read"},
    {"cut demo.plt",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("demo.plt", std::string(kTrack) + "55.7520000,37.65");
     },
     "demo.plt: line 9 skipped (cut: no line end)"},
    {"cut speedcam.txt",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("speedcam.txt", "X,Y\n37.65,55.75,1,60,0,90\n37.65,55.7");
     },
     "speedcam.txt: line 3 skipped (cut: no line end)"},
    {"cut track",
     [](const ProgramFolder& p) {
       p.folder().MakeDir("Tracks");
       p.folder().WriteFile("Tracks/trip.plt", std::string(kTrack) + "55.7520000,37.65");
     },
     "trip.plt: line 9 skipped (cut: no line end)"},
    {"damaged speedcam.txt",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("speedcam.txt", "X,Y\nno camera here\n");
     },
     "speedcam.txt cannot be read"},
    {"damaged track",
     [](const ProgramFolder& p) {
       p.folder().MakeDir("Tracks");
       p.folder().WriteFile("Tracks/bad.plt", "OziExplorer\n");
     },
     "bad.plt cannot be read"},
    {"no font", [](const ProgramFolder& p) { fs::remove(p.Path("DejaVuSans.ttf")); },
     "DejaVuSans.ttf cannot be loaded"},
    {"no screen.xml", [](const ProgramFolder& p) { fs::remove(p.Path("screen.xml")); },
     "screen.xml cannot be read"},
    {"bad screen.xml",
     [](const ProgramFolder& p) { p.folder().WriteFile("screen.xml", "<screens><resolution"); },
     "screen.xml cannot be read"},
    {"bad config.xml",
     [](const ProgramFolder& p) { p.folder().WriteFile("config.xml", "<config><vehicle>5</con"); },
     "config.xml cannot be read"},
    {"no plug-ins", [](const ProgramFolder&) {}, "Plugins loaded: 0"},
    {"plug-in whose dynamic segment lies outside it", InstallHeraldWithItsDynamicSegmentOutside,
     "Herald.so: damaged: its dynamic segment"},
    {"empty day.skn", [](const ProgramFolder& p) { p.folder().WriteFile("day.skn", ""); },
     "day.skn holds no styles: the built-in colours are used"},
    {"demo.plt with a point outside the world",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("demo.plt", std::string(kTrack) + "5577047257,37.652,0,492,46373.5000232,,\r\n");
     },
     "demo.plt: line 9 skipped (position outside the world)"},
    // The user's own files: said, and never written over with what could be read of them.
    {"damaged favorites.xml",
     [](const ProgramFolder& p) { p.folder().WriteFile("favorites.xml", kDamagedXml); },
     "favorites.xml is kept as it is (not read whole): it is not written at exit"},
    {"damaged peers.xml",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("peers.xml", "<?xml version=\"1.0\"?><peers><peer><name>Анна");
     },
     "peers.xml is kept as it is (not read whole): it is not written at exit"},
    {"damaged waypoints.wpt",
     [](const ProgramFolder& p) { p.folder().WriteFile("waypoints.wpt", kDamagedWpt); },
     "waypoints.wpt is kept as it is (not a waypoint file): it is not written at exit"},
    {"favorites.xml of another kind",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("favorites.xml", "<peers><peer><name>Anna</name></peer></peers>");
     },
     "favorites.xml is kept as it is (its root element is <peers>, not <favorites>): it is not "
     "written at exit"},
    {"peers.xml of another kind",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("peers.xml", "<config><vehicle>5</vehicle></config>");
     },
     "peers.xml is kept as it is (its root element is <config>, not <peers>): it is not written "
     "at exit"},
    {"waypoints.wpt in another datum",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("waypoints.wpt",
                            "OziExplorer Waypoint File Version 1.1\nPulkovo 1942\nReserved 2\n"
                            "Reserved 3\n1,Kremlin,55.752000,37.617000,45000.5,0,1,3,0,65535,"
                            "Red Square,0,0,0,-777,6,0,17\n");
     },
     "waypoints.wpt is kept as it is (datum \"Pulkovo 1942\", not \"WGS 84\"): it is not "
     "written at exit"},
    {"config.xml of another kind",
     [](const ProgramFolder& p) {
       p.folder().WriteFile("config.xml", "<favorites><poi lat=\"1\" lon=\"2\"/></favorites>");
     },
     "config.xml is kept as it is (its root element is <favorites>, not <config>): it is not "
     "written at exit"},
};

class NivaloDamagedFolder : public ::testing::TestWithParam<DamageCase> {};
INSTANTIATE_TEST_SUITE_P(
    Files, NivaloDamagedFolder, ::testing::ValuesIn(kDamageCases),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_P(NivaloDamagedFolder, IsReportedAndTheRunGoesOn) {
  const DamageCase& c = GetParam();
  ProgramFolder p;
  c.damage(p);
  const char* const kOwn[] = {"favorites.xml", "peers.xml", "waypoints.wpt", "config.xml"};
  std::map<std::string, std::string> before;
  for (const char* own : kOwn) before[own] = Slurp(p.Path(own));
  RunResult r = p.Run(5);
  EXPECT_EQ(r.status, 0) << r.out << p.Log();
  std::string log = p.Log();
  EXPECT_NE(log.find(c.message), std::string::npos) << log;
  EXPECT_NE(log.find("Start-up done"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(p.Path("config.xml")));
  for (const std::string& file : c.absent) EXPECT_FALSE(fs::exists(p.Path(file))) << file;
  for (const char* own : kOwn) {
    const size_t named = std::string(c.name).find(own);
    if (named != std::string::npos && (named == 0 || c.name[named - 1] == ' ')) {
      EXPECT_EQ(Slurp(p.Path(own)), before[own]) << own << " was written over";
    }
  }
}

// The setting wptfile names a waypoint file in the program folder: a name that leads out of it
// is refused, and a file there that is no waypoint file is neither read nor written over.
TEST(NivaloProgram, TheWaypointFileIsAWaypointFileInTheProgramFolder) {
  const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
  TempFolder elsewhere;
  elsewhere.WriteFile("passwd", passwd);
  // A copy of passwd beside the program folder, under a name of its own.
  auto beside = [](const ProgramFolder& p) {
    const fs::path folder = fs::path(p.Path("nivalo")).parent_path();
    return folder.parent_path() / (folder.filename().string() + "-passwd");
  };
  using Path = std::function<std::string(const ProgramFolder&)>;
  const struct {
    const char* what;
    Path setting;  // the value of wptfile
    Path target;   // the file it names
    const char* message;
  } cases[] = {
      {"a file beside the folder",
       [&](const ProgramFolder& p) { return "..\\" + beside(p).filename().string(); },
       [&](const ProgramFolder& p) { return beside(p).string(); },
       "is not a file in the program folder: no waypoints are read or written"},
      {"an absolute path",
       [&](const ProgramFolder&) { return platform::Utf16ToUtf8(elsewhere.device()) + "passwd"; },
       [&](const ProgramFolder&) { return elsewhere.Path("passwd"); },
       "is not a file in the program folder: no waypoints are read or written"},
      {"another data file", [](const ProgramFolder&) { return std::string("typesdesc.xml"); },
       [](const ProgramFolder& p) { return p.Path("typesdesc.xml"); },
       "typesdesc.xml: not a waypoint file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder p;
    if (!fs::exists(c.target(p))) std::ofstream(c.target(p)) << passwd;
    const std::string before = Slurp(c.target(p));
    std::string config = kConfigXml;
    config.replace(config.find("<config>"), 8, "<config><wptfile>" + c.setting(p) + "</wptfile>");
    p.folder().WriteFile("config.xml", config);
    RunResult r = p.Run(5);
    EXPECT_EQ(r.status, 0) << r.out << p.Log();
    EXPECT_NE(p.Log().find(c.message), std::string::npos) << p.Log();
    EXPECT_EQ(Slurp(c.target(p)), before) << c.target(p) << " was written over";
    std::error_code ignored;
    fs::remove(beside(p), ignored);
  }
}

// A waypoint file of another program (a newer version, descriptions, dates, colours, fields
// past the 15th, CR LF, numbers that a float cannot hold) is left byte for byte as it was by a
// run in which the user changed nothing.
TEST(NivaloProgram, APlainRunLeavesTheWaypointFileAsItWas) {
  const std::string text =
      "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
      "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,"
      "17\r\n"
      "7,Pond,55.600000,37.600000,,0,1,3,255,65535,Old pond,0,0,50,-777,6,0,17\r\n";
  ProgramFolder p;
  p.folder().WriteFile("waypoints.wpt", text);
  RunResult r = p.Run(5);
  EXPECT_EQ(r.status, 0) << r.out << p.Log();
  EXPECT_NE(p.Log().find("Main loop ended"), std::string::npos) << p.Log();
  EXPECT_EQ(Slurp(p.Path("waypoints.wpt")), text);
}

// Runs in which the user moves nothing leave config.xml as it is, though the view keeps its
// centre in map units (55.704998 would come back as 55.705002) and a tilt within what the screen
// shows (60 degrees on 480x640 would come back as 57.46).
TEST(NivaloProgram, RunsThatChangeNothingLeaveTheSettingsFileAlone) {
  ProgramFolder p;
  ASSERT_EQ(p.Run(5).status, 0) << p.Log();
  const std::u16string path = p.folder().device() + u"config.xml";
  {
    AppSettings left;
    ASSERT_EQ(left.Load(path), 1);
    left.viewpos = FloatPoint{37.610001f, 55.704998f};
    left.ayz = 60.0f;
    ASSERT_EQ(left.Save(path), 1);
  }
  const platform::FileStamp before = platform::StampOf(path);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const RunResult r = p.Run(5);
    ASSERT_EQ(r.status, 0) << r.out << p.Log();
    EXPECT_NE(p.Log().find("Main loop ended"), std::string::npos) << p.Log();
    EXPECT_TRUE(platform::StampOf(path) == before) << "config.xml was written again";
  }
  AppSettings now;
  ASSERT_EQ(now.Load(path), 1);
  EXPECT_EQ(now.viewpos, (FloatPoint{37.610001f, 55.704998f}));
  EXPECT_EQ(now.ayz, 60.0f);
}

// After an exit the program folder holds none of the program's temporaries, and a file of the
// user's kept as it is is named at exit as at start-up. An empty favourites file is no such
// file: it is an empty list.
TEST(NivaloProgram, AnExitLeavesNoTemporariesAndNamesWhatWasKept) {
  const struct {
    const char* what;
    std::string favorites;
    bool kept;
  } cases[] = {
      {"favorites.xml of another kind", "<peers><peer><name>Anna</name></peer></peers>", true},
      {"an empty favorites.xml", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder p;
    p.folder().WriteFile("favorites.xml", c.favorites);
    const RunResult r = p.Run(5);
    ASSERT_EQ(r.status, 0) << r.out << p.Log();
    const std::string log = p.Log();
    const std::string kept = "favorites.xml is kept as it is";
    if (c.kept) {
      EXPECT_TRUE(InOrder(log, {"Loading favorites", kept, "Start-up done",
                                "Main loop ended with status 0x0", kept, "Exit"}));
    } else {
      EXPECT_EQ(log.find(kept), std::string::npos) << log;
      EXPECT_NE(log.find("favorites.xml holds nothing"), std::string::npos) << log;
    }
    EXPECT_EQ(Slurp(p.Path("favorites.xml")), c.favorites);
    for (const auto& e : fs::directory_iterator(p.folder().native())) {
      const std::string name = e.path().filename();
      EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find('~') == std::string::npos)
          << name << " is left in the program folder";
    }
  }
}

// What a kill during a save left of the user's files (their temporaries, named after a process
// that is gone) is removed at start-up, even of a file the run does not write; a live process's
// temporary, and whatever else is named like one, stays. Lists that are symbolic links (to a
// card) are written where they point, so their temporaries lie beside the file the link names:
// those go the same way.
TEST(NivaloProgram, StartUpRemovesTheStaleTemporariesOfTheUsersFiles) {
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string gone = std::to_string(dead);
  const std::string live = std::to_string(::getpid());
  for (const std::string beside : {"", "card/"}) {
    SCOPED_TRACE(beside.empty() ? "plain lists" : "lists linked to a card");
    ProgramFolder p;
    p.folder().WriteFile("waypoints.wpt", std::string(kWptHeader) + "1,Home,55.75,37.6\n");
    if (!beside.empty()) {
      p.folder().MakeDir("card");
      for (const char* list : {"waypoints.wpt", "favorites.xml", "peers.xml", "config.xml"}) {
        if (fs::exists(p.Path(list))) fs::rename(p.Path(list), p.Path(beside + list));
        fs::create_symlink(beside + list, p.Path(list));
      }
    }
    const std::vector<std::string> stale = {beside + "waypoints.wpt.tmp~" + gone + ".3",
                                            beside + "favorites.xml.tmp~" + gone + ".1",
                                            beside + "peers.xml.tmp~" + gone + ".12",
                                            beside + "config.xml.tmp~" + gone + ".2"};
    const std::vector<std::string> kept = {beside + "waypoints.wpt.tmp~" + live + ".1",
                                           beside + "waypoints.wpt.tmp~" + gone,
                                           beside + "waypoints.wpt.tmp~" + gone + ".1.copy",
                                           beside + "notes.txt.tmp~" + gone + ".1"};
    for (const auto& name : stale) p.folder().WriteFile(name, std::string(4096, 'x'));
    for (const auto& name : kept) p.folder().WriteFile(name, "kept");
    RunResult r = p.Run(5);
    EXPECT_EQ(r.status, 0) << r.out << p.Log();
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(p.Path(name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(p.Path(name))) << name;
  }
}

TEST(NivaloProgram, ASecondInstanceLeavesAndTheFirstStays) {
  ProgramFolder p;
  pid_t first = p.Start(150);  // five seconds of frames
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.Log().find("Start-up done") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(p.Log().find("Start-up done"), std::string::npos) << p.Log();
  std::string logBefore = p.Log();

  RunResult second = p.Run(5);
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("Nivalo is running already"), std::string::npos) << second.out;
  EXPECT_EQ(kill(first, 0), 0) << "the first instance ended";
  // The second wrote nothing into the first's log.
  EXPECT_EQ(p.Log().compare(0, logBefore.size(), logBefore), 0);

  EXPECT_EQ(ProgramFolder::Wait(first), 0);
  EXPECT_NE(p.Log().find("Main loop ended with status 0x0"), std::string::npos);
}

// Two starts at once (a double tap on a launcher, an autostart beside the user's own start): the
// second finds the lock held and asks the first to the front while the first is still starting
// up (the shipped folder: its plug-ins are tried and loaded meanwhile). The first takes the
// request and runs on to its end; the second leaves.
TEST(NivaloProgram, TwoStartsAtOnceLeaveTheFirstRunning) {
  for (const int apartMs : {2, 5, 10, 20}) {
    SCOPED_TRACE(std::to_string(apartMs) + " ms apart");
    program_test::DefaultProgramFolder p;
    const pid_t first = p.Start(60);
    std::this_thread::sleep_for(std::chrono::milliseconds(apartMs));
    const RunResult second = p.Run(60);
    EXPECT_EQ(second.status, 0) << second.out;
    // -1: ended by a signal.
    EXPECT_EQ(ProgramRun::Wait(first), 0) << "the first start did not run to its end\n"
                                             << p.Log();
    EXPECT_TRUE(InOrder(p.Log(), {"Start-up done", "Main loop ended with status 0x0"})) << p.Log();
  }
}

// The font file copied over in place while the program runs (as an unzip or a card update of
// the program folder does), then cut: the program draws on from the bytes it read and ends well.
TEST(NivaloProgram, AFontCopiedOverAndCutWhileTheProgramRunsEndsNothing) {
  program_test::DefaultProgramFolder p;
  p.SetInput("60 tap 180 230\n");  // the map's menu, texts not drawn before
  const pid_t pid = p.Start(90);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (p.Log().find("Start-up done") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(p.Log().find("Start-up done"), std::string::npos) << p.Log();
  {
    std::ofstream over(p.Path("DejaVuSans.ttf"), std::ios::binary | std::ios::trunc);
    over << Slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  }
  std::filesystem::resize_file(p.Path("DejaVuSans.ttf"), 1000);
  EXPECT_EQ(ProgramRun::Wait(pid), 0) << p.Log();
  EXPECT_TRUE(InOrder(p.Log(), {"Start-up done", "Main loop ended with status 0x0", "Exit"}));
}

// The lines of a log that report a file or a step going wrong.
std::vector<std::string> WarningLines(const std::string& log) {
  static const char* const kWords[] = {"cannot", "can't", "couldn't", "could not", "skipped",
                                       "damaged", "missing", "no maps", "not registered", "wrong",
                                       "invalid", "does not fit", "error", "failed", "not found",
                                       "unknown"};
  std::vector<std::string> found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : kWords)
      if (lower.find(word) != std::string::npos) {
        found.push_back(line);
        break;
      }
  }
  return found;
}

// The program folder the build makes (data/, the skin, the demo town, the prompts, the plug-ins)
// is read whole without a single complaint, and the demo drive starts on its map.
TEST(NivaloProgram, ReadsTheDefaultProgramFolderWithoutAWarning) {
  TempFolder folder;
  for (const auto& e : fs::directory_iterator(NIVALO_PROGRAM_DIR)) {
    std::string name = e.path().filename();
    // What earlier runs left there is not part of the folder.
    if (name == "tracer.txt" || name == "nivalo.lock" || name == "lastroute.idx") continue;
    fs::copy(e.path(), folder.Path(name), fs::copy_options::recursive);
  }
  // What a run without waypoints leaves behind is an empty list, not a damaged file.
  folder.WriteFile("waypoints.wpt", kWptHeader);
  folder.MakeDir("snap");
  for (const char* needed : {"nivalo", "config.xml", "screen.xml", "data/language/russian.xml",
                             "typesdesc.xml", "vsa.xml", "plugins_config.xml", "day.skn",
                             "night.skn", "speedcam.txt", "demo.plt", "DejaVuSans.ttf",
                             "skin/menu_480x640.xml", "Plugins/Herald/Herald.so"})
    ASSERT_TRUE(fs::exists(folder.Path(needed))) << needed << " is not in the program folder";

  std::string out = folder.Path("stdout.txt");
  program_test::ChildEnvironment env;
  env.Set("NIVALO_DISPLAY", "headless");
  env.Set("NIVALO_FRAMES", "60");
  env.Set("NIVALO_SNAPSHOT", folder.Path("snap"));
  env.Set("NIVALO_AUDIO", "null");
  env.Unset("NIVALO_INPUT");
  pid_t pid = program_test::StartProcess(folder.Path("nivalo"), env, out, false);
  ASSERT_EQ(ProgramFolder::Wait(pid), 0);
  std::string log = Slurp(folder.Path("tracer.txt"));
  // Standard output carries only the screen choice: no parser complained about a file.
  EXPECT_EQ(Slurp(out),
            "Selected menu: skin\\menu_480x640.xml\nfullScreen: True\nResolution: 480x640\n");
  // Every command the skin names is registered.
  std::vector<std::string> warnings = WarningLines(log);
  EXPECT_TRUE(warnings.empty()) << warnings.front() << "\n" << log;
  EXPECT_TRUE(InOrder(log, {"Plugins loaded: 2", "Loading map: ", "nivalsk.ndm", "Loading map: ",
                            "ozyorsk.ndm", "Loading map: ", "zarechny.ndm", "Loading speedcam",
                            "Try to load demo track...", "Loading menu", "Loading typesdesc.xml",
                            "Demo mode", "Start-up done", "Main loop ended with status 0x0"}));
  // demo.plt was read, so the GPS is not looked for.
  EXPECT_EQ(log.find("Detect coords source"), std::string::npos);
  AppSettings saved;
  EXPECT_EQ(saved.Load(folder.device() + u"config.xml"), 1);
  // The last frame shows the demo town: many colours, not a blank or out-of-map screen.
  std::vector<std::string> shots;
  for (const auto& e : fs::directory_iterator(folder.Path("snap"))) shots.push_back(e.path());
  ASSERT_FALSE(shots.empty());
  std::sort(shots.begin(), shots.end());
  platform::RgbImage last;
  ASSERT_TRUE(platform::ReadPngRgb(shots.back(), last));
  std::vector<uint32_t> colours;
  for (size_t i = 0; i + 2 < last.rgb.size(); i += 3)
    colours.push_back(uint32_t(last.rgb[i]) << 16 | uint32_t(last.rgb[i + 1]) << 8 |
                      last.rgb[i + 2]);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_GT(colours.size(), 20u) << shots.back();
  KeepArtefact(shots.back(), "nivalo_default_folder.png");
}

// Under a display server (xvfb-run in CI) the same start opens the SDL2 window.
TEST(NivaloProgram, OpensTheSdlWindowUnderADisplayServer) {
  const char* x = std::getenv("DISPLAY");
  if (!x || !*x) GTEST_SKIP() << "no display server (DISPLAY is unset); run under xvfb-run";
  ProgramFolder p;
  RunResult r = p.Run(30, "sdl");
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  EXPECT_NE(p.Log().find("Start-up done"), std::string::npos) << p.Log();
  // The window's last picture, read back from the window when it closed, is kept.
  platform::RgbImage image;
  ASSERT_TRUE(platform::ReadPngRgb(p.Path("snap/window.png"), image));
  EXPECT_EQ(image.width, 480);
  EXPECT_EQ(image.height, 640);
  KeepArtefact(p.Path("snap/window.png"), "nivalo_sdl_window.png");
}

// A skin of one navigation screen with a zoom button and a button naming a command the program
// does not have, driven by scripted taps.
const char kCommandsMenu[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<menu>
  <navigationscreen>
    <maparea>0, 0, 479, 639</maparea>
    <button img="button.png"><coord>0, 0, 59, 59</coord><sizewh>60, 60</sizewh>
      <text>+</text><callback>callBackPlus</callback></button>
    <button img="button.png"><coord>420, 0, 479, 59</coord><sizewh>60, 60</sizewh>
      <text>?</text><callback>callBackNoSuchCommand</callback></button>
  </navigationscreen>
</menu>
)";

// The fixture's settings without their saved scale, which sits at the closest zoom already.
std::string ConfigWithoutSavedScale() {
  std::string config = kConfigXml;
  const std::string scale = "<scale>0.5</scale>";
  config.erase(config.find(scale), scale.size());
  return config;
}

// The one-screen skin above on the fixture's settings without their saved scale, with the demo
// town's first map under the view so that taps on it find a map point.
class CommandsProgramFolder : public ProgramFolder {
 public:
  CommandsProgramFolder() {
    folder().WriteFile("config.xml", ConfigWithoutSavedScale());
    folder().WriteFile("screen.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<screens><resolution name="480x640"><menu>commands.xml</menu><squareage>9</squareage>
<squarecount>3.5</squarecount></resolution></screens>
)");
    folder().WriteFile("commands.xml", kCommandsMenu);
    fs::copy_file(NIVALO_PROGRAM_DIR "/Maps/nivalsk.ndm", Path("Maps/nivalsk.ndm"));
  }
};

TEST(NivaloProgram, TapsReachTheSkinsButtonsAndTheMap) {
  CommandsProgramFolder p;
  p.SetInput("5 tap 30 30\n10 tap 450 30\n15 tap 240 400\n");
  RunResult r = p.Run(30);
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  std::string log = p.Log();
  // The unknown name is said once and the rest of the skin works.
  EXPECT_NE(log.find("Callback callBackNoSuchCommand is not registered"), std::string::npos)
      << log;
  AppSettings saved;
  ASSERT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1);
  // The zoom button zoomed in while the map followed the position...
  EXPECT_NEAR(saved.scaleuser, 1.2f, 0.01f);
  // ...and the tap on the map left it browsing.
  EXPECT_EQ(saved.viewto, 1) << log;
}

TEST(NivaloProgram, TheWheelZoomsAtThePointer) {
  CommandsProgramFolder p;
  p.SetInput("5 wheel 120 240 400\n8 wheel 120 240 400\n");
  RunResult r = p.Run(20);
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  AppSettings saved;
  ASSERT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1);
  EXPECT_GT(saved.scaleuser, 1.2f);  // two notches in
}

TEST(NivaloProgram, HeldKeysZoomAndTurnTheMap) {
  CommandsProgramFolder p;
  // Up zooms in while it is held (the default layout); left turns the map.
  p.SetInput("5 keydown UP\n8 keyup UP\n12 keydown LEFT\n20 keyup LEFT\n");
  RunResult r = p.Run(30);
  ASSERT_EQ(r.status, 0) << r.out << p.Log();
  AppSettings saved;
  ASSERT_EQ(saved.Load(p.folder().device() + u"config.xml"), 1);
  EXPECT_GT(saved.scaleuser, 1.2f);  // more than one step
  EXPECT_NE(saved.axy, 30.0f);
}

}  // namespace
}  // namespace nivalo
