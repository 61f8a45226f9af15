#include "mapdata/waypoint_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/allocation_probe.h"
#include "support/c_locale.h"
#include "support/failing_file_system.h"
#include "support/log_capture.h"
#include "support/overtaking_file_system.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

// One folder for the whole program, removed when it ends.
std::string TempPath(const char* name) {
  static const testing_support::TempFolder folder;
  return folder.Path(name);
}
std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::unique_ptr<GeoPoint> Point(const char16_t* name, float lat, float lon, float alt) {
  auto p = std::make_unique<GeoPoint>();
  p->name = name;
  p->latitude = lat;
  p->longitude = lon;
  p->altitude = alt;
  p->symbol = -3;
  return p;
}

const char* kHeader = "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";

TEST(WaypointFile, RoundTripKeepsCyrillicNamesCommasPositionsAndAltitudes) {
  const std::string path = TempPath("round.wpt");
  WaypointSet out;
  out.AddItem(Point(u"Дом, милый дом", 55.751244f, 37.618423f, 512.0f));
  out.AddItem(Point(u"Work", -33.5f, -70.25f, -777.0f));
  ASSERT_TRUE(out.SaveWpt(U16(path)));

  WaypointSet in;
  ASSERT_TRUE(in.LoadWpt(U16(path)));
  ASSERT_EQ(in.Count(), 2u);
  EXPECT_EQ(in.Item(0)->name, u"Дом, милый дом");
  EXPECT_FLOAT_EQ(in.Item(0)->latitude, 55.751244f);
  EXPECT_FLOAT_EQ(in.Item(0)->longitude, 37.618423f);
  EXPECT_FLOAT_EQ(in.Item(0)->altitude, 512.0f);
  EXPECT_EQ(in.Item(0)->symbol, -3);
  EXPECT_EQ(in.Item(0)->kind, -1);
  EXPECT_EQ(in.Item(0)->x, static_cast<int32_t>(37.618423f * 186413.52f));
  EXPECT_EQ(in.Item(1)->name, u"Work");
  EXPECT_FLOAT_EQ(in.Item(1)->altitude, -777.0f);
  EXPECT_TRUE(in.IsLoaded());
}

TEST(WaypointFile, LineFormatHasFifteenFields) {
  GeoPoint p = *Point(u"A", 1.5f, 2.25f, 100.0f);
  EXPECT_EQ(WaypointSet::FormatWptLine(1, p),
            "1,A,1.500000,2.250000,,0,1,3,0,65535,,-3,0,0,100\n");
}

TEST(WaypointFile, OverlongLineSkipsOnlyThatLine) {
  const std::string path = TempPath("long.wpt");
  std::string text = kHeader;
  text += "1,First,10.0,20.0,,0,1,3,0,65535,,0,0,0,5\n";
  text += "2," + std::string(5000, 'x') + ",11.0,21.0,,0,1,3,0,65535,,0,0,0,5\n";
  text += "\n3,Third,12.0,22.0\n";  // short line: missing fields read as 0
  WriteText(path, text);
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(U16(path)));
  ASSERT_EQ(set.Count(), 2u);
  EXPECT_EQ(set.Item(0)->name, u"First");
  EXPECT_EQ(set.Item(1)->name, u"Third");
  EXPECT_FLOAT_EQ(set.Item(1)->altitude, 0.0f);
}

TEST(WaypointFile, EmptyOrMissingFileLoadsNothing) {
  WaypointSet set;
  EXPECT_FALSE(set.LoadWpt(U16(TempPath("missing.wpt"))));
  // Nothing to keep: no file is made.
  EXPECT_TRUE(set.SaveWpt(U16(TempPath("missing.wpt"))));
  EXPECT_FALSE(platform::FileExists(U16(TempPath("missing.wpt"))));
  const std::string path = TempPath("empty.wpt");
  WriteText(path, kHeader);
  EXPECT_FALSE(set.LoadWpt(U16(path)));
  EXPECT_FALSE(set.IsLoaded());
}

TEST(WaypointFile, SaveReportsFailureAndKeepsTheOldFile) {
  WaypointSet set;
  set.AddItem(Point(u"A", 1, 2, 3));
  EXPECT_FALSE(set.SaveWpt(U16(testing::TempDir() + "no/such/folder/x.wpt")));
}

TEST(WaypointFile, UnreadableFileIsNotOverwrittenByAShorterList) {
  const std::string path = TempPath("unreadable.wpt");
  std::remove(path.c_str());
  platform::MakeDirectory(U16(path));  // exists but cannot be read as a file
  WaypointSet set;
  EXPECT_FALSE(set.LoadWpt(U16(path)));
  set.AddItem(Point(u"New", 1, 2, 3));
  EXPECT_FALSE(set.SaveWpt(U16(path)));
  EXPECT_TRUE(platform::IsDirectory(U16(path)));
}

// GPSBabel reads what we write and we read what it writes.
class GpsBabel : public testing::Test {
 protected:
  void SetUp() override {
    // The other program of these tests: a machine without it fails them under CI.
    NIVALO_REQUIRE(std::system("gpsbabel -V >/dev/null 2>&1") == 0, "gpsbabel");
  }
  // What GPSBabel reads of a waypoint file, as CSV; empty when it failed.
  static std::string Reads(const std::string& path) {
    const std::string cmd =
        "gpsbabel -i ozi,codec=UTF-8 -f '" + path + "' -o unicsv -F - 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "";
  }
};

TEST_F(GpsBabel, ReadsOurFile) {
  const std::string path = TempPath("ours.wpt");
  const std::string csv = TempPath("ours.csv");
  WaypointSet set;
  // GPSBabel knows nothing of the comma stand-in, so its names here have no comma.
  set.AddItem(Point(u"Привет мир", 55.75f, 37.62f, 1000.0f));
  ASSERT_TRUE(set.SaveWpt(U16(path)));
  const std::string cmd = "gpsbabel -w -i ozi,codec=UTF-8 -f '" + path +
                          "' -o unicsv -F - > '" + csv + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = ReadText(csv);
  std::istringstream lines(out);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  int number = 0;
  double lat = 0, lon = 0;
  ASSERT_EQ(testing_support::ScanC(row.c_str(), "%d,%lf,%lf,", &number, &lat, &lon), 3) << out;
  EXPECT_NEAR(lat, 55.75, 1e-5);
  EXPECT_NEAR(lon, 37.62, 1e-5);
  EXPECT_NE(row.find(",\"Привет мир\",304.8,"), std::string::npos) << out;  // 1000 feet
}

TEST_F(GpsBabel, WeReadItsFile) {
  const std::string csv = TempPath("theirs.csv");
  const std::string path = TempPath("theirs.wpt");
  WriteText(csv, "No,Latitude,Longitude,Name,Altitude\n1,59.5,30.25,\"Мост разводной\",30.48\n");
  const std::string cmd = "gpsbabel -w -i unicsv,codec=UTF-8 -f '" + csv +
                          "' -o ozi,codec=UTF-8 -F '" + path + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(U16(path))) << ReadText(path);
  ASSERT_EQ(set.Count(), 1u);
  EXPECT_EQ(set.Item(0)->name, u"Мост разводной") << ReadText(path);
  EXPECT_NEAR(set.Item(0)->latitude, 59.5f, 1e-5);
  EXPECT_NEAR(set.Item(0)->longitude, 30.25f, 1e-5);
  EXPECT_NEAR(set.Item(0)->altitude, 100.0f, 0.01);  // feet
}

// GPSBabel writes a "*" inside a name as it stands. Such a line is kept as it stands, the
// waypoint the user adds is written beside it, and GPSBabel reads both back; it reads the
// byte-order mark and the last line without its line end that we read too.
TEST_F(GpsBabel, ItsLineWithAStarIsKeptBesideTheUsersNewWaypoint) {
  const std::string csv = TempPath("star.csv");
  const std::string path = TempPath("star.wpt");
  WriteText(csv, "No,Latitude,Longitude,Name,Altitude\n1,55.77,37.63,\"Star*Name\",30.48\n");
  const std::string write = "gpsbabel -w -i unicsv,codec=UTF-8 -f '" + csv +
                            "' -o ozi,codec=UTF-8 -F '" + path + "' 2>/dev/null";
  ASSERT_EQ(std::system(write.c_str()), 0);
  const std::string theirs = ReadText(path);
  const std::string starLine = theirs.substr(theirs.find("1,Star*Name,"));
  WaypointSet set;
  set.LoadWpt(U16(path));
  set.AddItem(Point(u"Новая", 55.5f, 37.5f, GeoPoint::kNoAltitude));
  ASSERT_TRUE(set.SaveWpt(U16(path)));
  const std::string ours = ReadText(path);
  EXPECT_NE(ours.find(starLine), std::string::npos) << ours;
  std::string out = Reads(path);
  EXPECT_NE(out.find("55.770000,37.630000,\"Star*Name\""), std::string::npos) << out;
  EXPECT_NE(out.find("55.500000,37.500000,\"Новая\""), std::string::npos) << out;

  // Ours with a byte-order mark and without the last line end, as an editor saves it.
  std::string edited = "\xEF\xBB\xBF" + ours;
  edited.pop_back();
  WriteText(path, edited);
  WaypointSet again;
  ASSERT_TRUE(again.LoadWpt(U16(path)));
  ASSERT_EQ(again.Count(), 1u);
  EXPECT_EQ(again.Item(0)->name, u"Новая");
  out = Reads(path);
  EXPECT_NE(out.find("\"Новая\""), std::string::npos) << out;
}

// A file as GPSBabel writes it from a GPX file: descriptions, dates, proximity and fields past
// the 15th that this program does not show, and a line with a "*" in its name that it cannot read.
const std::string kGpsBabelMade =
    "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
    "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,17\r\n"
    "2,Arbat*Old,55.749000,37.590000,,0,1,3,0,65535,Street,0,0,0,-777,6,0,17\r\n"
    "3,Park,55.731000,37.603000,46357.5,0,1,3,0,65535,Gorky Park,0,0,0,400,6,0,17\r\n"
    "4,Bridge,55.740000,37.600000,46357.6,0,1,3,0,65535,Big Stone,0,0,0,-777,6,0,17\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every point of the file reads in GPSBabel as it did, after a run that changed nothing and
// after the user added, renamed and moved waypoints: only what the user changed differs.
TEST_F(GpsBabel, EveryPointReadsAsBeforeAfterAPlainRunAndAfterChanges) {
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", kGpsBabelMade);
  const std::string path = platform::Utf16ToUtf8(dir.device()) + "x.wpt";
  const std::vector<std::string> before = Lines(Reads(dir.Path("x.wpt")));
  ASSERT_EQ(before.size(), 5u);
  {
    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  }
  EXPECT_EQ(dir.ReadFile("x.wpt"), kGpsBabelMade);
  EXPECT_EQ(Lines(Reads(dir.Path("x.wpt"))), before);

  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
  ASSERT_EQ(set.Count(), 3u);  // Arbat*Old is kept as it stands
  ASSERT_TRUE(set.SelectIndex(1));
  ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Парк"));
  set.Item(2)->latitude = 55.75f;
  set.Item(2)->longitude = 37.625f;
  set.AddItem(Point(u"Новая", 55.5f, 37.5f, GeoPoint::kNoAltitude));
  ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  std::vector<std::string> expected = before;
  expected[3].replace(expected[3].find("\"Park\""), 6, "\"Парк\"");
  expected[4].replace(expected[4].find("55.740000,37.600000"), 19, "55.750000,37.625000");
  const std::vector<std::string> after = Lines(Reads(dir.Path("x.wpt")));
  ASSERT_EQ(after.size(), 6u) << dir.ReadFile("x.wpt");
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 5), expected);
  EXPECT_EQ(after[5].rfind("5,55.500000,37.500000,\"Новая\",", 0), 0u) << after[5];
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// A waypoint the user changed is written with the fields of the change anew and every other
// byte of its line as it stood.
TEST(WaypointFile, AChangedWaypointKeepsEveryFieldItDidNotChange) {
  const std::string kremlin =
      "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,17";
  const std::string rest = ",0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,17";
  const struct {
    const char* what;
    std::string line;
    std::function<void(GeoPoint&)> change;
    std::string written;
  } cases[] = {
      {"nothing", kremlin, [](GeoPoint&) {}, kremlin},
      {"a position that float cannot hold", "7,A,55.600000,37.600000", [](GeoPoint&) {},
       "7,A,55.600000,37.600000"},
      {"renamed", kremlin, [](GeoPoint& p) { p.name = u"Кремль"; },
       "1,Кремль,55.752000,37.617000,46357.4166667" + rest},
      {"renamed with a comma", kremlin, [](GeoPoint& p) { p.name = u"A, B"; },
       "1,A\u00D1 B,55.752000,37.617000,46357.4166667" + rest},
      {"moved", kremlin,
       [](GeoPoint& p) {
         p.latitude = 55.5f;
         p.longitude = 37.25f;
       },
       "1,Kremlin,55.500000,37.250000,46357.4166667" + rest},
      {"moved north only", "2,B,10.5,20.25*x,,0", [](GeoPoint& p) { p.latitude = 11.5f; },
       "2,B,11.500000,20.25*x,,0"},
      {"a short line renamed", "3,Home,55.75,37.6", [](GeoPoint& p) { p.name = u"Дом"; },
       "3,Дом,55.75,37.6"},
      {"a short line given an altitude", "3,Home,55.75,37.6",
       [](GeoPoint& p) { p.altitude = 100.0f; }, "3,Home,55.75,37.6,,,,,,,,,,,100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GeoPoint point;
    ASSERT_EQ(WaypointSet::ParseWptLine(c.line, &point), 1);
    c.change(point);
    EXPECT_EQ(WaypointSet::HeldWptLine(c.line, point), c.written);
  }
}

// A file in another datum is read, but the user's waypoints would be written into it in the
// wrong one and the file relabelled: it is said in the log and never written over.
TEST(WaypointFile, AFileInAnotherDatumIsReadButNotWrittenOver) {
  const std::string point = "1,Kremlin,55.752000,37.617000,45000.5,0,1,3,0,65535,Red Square,0,0,"
                            "0,-777,6,0,17\r\n";
  const struct {
    const char* datum;
    bool ours;
  } cases[] = {
      {"Pulkovo 1942", false}, {"European 1950", false}, {"WGS 72", false},
      {"WGS 84", true},        {"WGS 84  ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datum);
    const std::string text = "OziExplorer Waypoint File Version 1.1\r\n" + std::string(c.datum) +
                             "\r\nReserved 2\r\nReserved 3\r\n" + point;
    testing_support::TempFolder dir;
    ASSERT_NE(TracerOpen((dir.device() + u"tracer.txt").c_str()), nullptr);
    dir.WriteFile("x.wpt", text);
    WaypointSet set;
    EXPECT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    TracerClose();
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.LastRead().Refused(), !c.ours);
    set.AddItem(Point(u"New", 55.5f, 37.5f, 3));
    EXPECT_EQ(set.SaveWpt(dir.device() + u"x.wpt"), c.ours);
    const std::string said =
        "x.wpt: datum \"" + std::string(c.datum) + "\", not \"WGS 84\"\n";
    EXPECT_EQ(dir.ReadFile("tracer.txt").find(said) != std::string::npos, !c.ours)
        << dir.ReadFile("tracer.txt");
    if (!c.ours) {
      EXPECT_EQ(dir.ReadFile("x.wpt"), text);
    }
  }
}

// The file's lines are held once, in the text as read; a save streams them back out.
TEST(WaypointFile, JunkCostsItsSizeOnceAndIsWrittenBackWithoutACopy) {
  std::string text = std::string(kHeader) + "1,A,55.750000,37.600000\n";
  const std::string junk = "junk that holds no waypoint, appended to the file\n";
  while (text.size() < (size_t(8) << 20)) text += junk;
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", text);
  WaypointSet set;
  {
    testing_support::AllocationProbe probe;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    EXPECT_LT(probe.Peak(), text.size() + text.size() / 10);
  }
  set.AddItem(Point(u"New", 1, 2, 3));
  {
    testing_support::AllocationProbe probe;
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    EXPECT_LT(probe.Peak(), text.size() / 10);
  }
  // Compared whole, not printed: a diff of megabytes would drown the report.
  EXPECT_TRUE(dir.ReadFile("x.wpt") == text + WaypointSet::FormatWptLine(2, *set.Item(1)));
}

TEST(WaypointEdits, RenameAndRemoveActOnTheCurrentOrLastAndFailWhenEmpty) {
  WaypointSet set;
  EXPECT_FALSE(set.RenameCurrentAndRefresh(u"x"));
  EXPECT_FALSE(set.RemoveCurrentAndRefresh());
  set.AddItem(Point(u"A", 1, 2, 3));
  set.AddItem(Point(u"B", 1, 2, 3));
  ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Последний"));
  EXPECT_EQ(set.Item(1)->name, u"Последний");
  ASSERT_TRUE(set.SelectIndex(0));
  ASSERT_TRUE(set.RemoveCurrentAndRefresh());
  ASSERT_EQ(set.Count(), 1u);
  EXPECT_EQ(set.Item(0)->name, u"Последний");
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// The information screen shows the latitude under its latitude variable (not crossed).
TEST(WaypointInfo, LatitudeAndLongitudeEachUnderTheirOwnNameAndTheNameCut) {
  WaypointSet set;
  WaypointInfo info;
  EXPECT_FALSE(set.CurrentInfo(&info));
  set.AddItem(Point(u"Очень длинное имя точки маршрута номер один", 55.75f, 37.5f, 0));
  ASSERT_TRUE(set.SelectRow(1));
  ASSERT_TRUE(set.CurrentInfo(&info));
  EXPECT_EQ(info.latitude, u"55.750000");
  EXPECT_EQ(info.longitude, u"37.500000");
  EXPECT_EQ(info.name, u"Очень длинное имя точки маршрут");
}

TEST(WaypointPages, RowsCounterSelectionAndTheScreensHook) {
  WaypointSet set;
  int shown = 0;
  ListPage last;
  set.Pager().SetHook([&](const ListPage& page) {
    ++shown;
    last = page;
  });
  for (int i = 0; i < 7; ++i)
    set.AddItem(Point((u"W" + std::u16string(1, char16_t(u'0' + i))).c_str(), 1, 2, 3));
  EXPECT_EQ(shown, 7);
  EXPECT_EQ(last.counter, u" 1/ 2");
  EXPECT_EQ(last.pageCount, u"2");
  EXPECT_EQ(last.rows[6], u"W6");
  ASSERT_TRUE(set.NextPage());
  for (const auto& row : last.rows) EXPECT_EQ(row, u"");
  EXPECT_FALSE(set.NextPage());

  for (int i = 7; i < 12; ++i)
    set.AddItem(Point((u"X" + std::u16string(1, char16_t(u'0' + i))).c_str(), 1, 2, 3));
  ASSERT_TRUE(set.SelectRow(3));  // row 3 of page 2: item 9
  EXPECT_EQ(set.GetCurrentIndex(), 9);
  EXPECT_FALSE(set.SelectRow(7));  // an empty row keeps the current waypoint
  EXPECT_EQ(set.GetCurrentIndex(), 9);
  ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Renamed"));
  EXPECT_EQ(last.rows[2], u"Renamed");
  ASSERT_TRUE(set.RemoveCurrentAndRefresh());
  EXPECT_EQ(last.rows[2], u"X:");
}

// What is not a waypoint file (another of the program's files, random bytes, a file cut inside
// its header) is refused whole, said in the log and never written over.
TEST(WaypointFile, AFileWithoutTheHeaderIsRefusedAndNotWrittenOver) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another program file", "<?xml version=\"1.0\"?>\n<types>\n<type id=\"1\"/>\n</types>\n"},
      {"random bytes", "\x9b\x01\xff,\n\0\x13,7,,,\n\n\n\n1,2,3,4\n"s},
      {"a line of passwd", "root:x:0:0:root:/root:/bin/bash\n1,a,1,2\n2,b,3,4\n3,c,5,6\n4,d,7,8\n"},
      {"cut inside the header", "OziExplorer Waypoint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    ASSERT_NE(TracerOpen((dir.device() + u"tracer.txt").c_str()), nullptr);
    dir.WriteFile("x.wpt", c.text);
    WaypointSet set;
    EXPECT_FALSE(set.LoadWpt(dir.device() + u"x.wpt"));
    TracerClose();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_TRUE(set.LastRead().Refused());
    set.AddItem(Point(u"New", 1, 2, 3));
    EXPECT_FALSE(set.SaveWpt(dir.device() + u"x.wpt"));
    EXPECT_EQ(dir.ReadFile("x.wpt"), c.text);
    EXPECT_NE(dir.ReadFile("tracer.txt").find("x.wpt: not a waypoint file"), std::string::npos)
        << dir.ReadFile("tracer.txt");
  }
}

// A line that holds no waypoint is skipped with a log line, the others are read, and a save
// writes every skipped line back as it stood, in its place; the line the file's end cut off
// stays last and cut.
TEST(WaypointFile, LinesThatHoldNoWaypointAreSkippedSaidAndKept) {
  using namespace std::string_literals;
  const std::string text = std::string(kHeader) +
                           "1,Good,55.75,37.6\n"
                           "2,No point,55.75,37607300\n"  // a longitude typed without its point
                           "3,Pole,90.5,37.6\n"
                           "4,West,55.75,-180.25\n"
                           "5,Words,north,east\n"
                           "6,Empty,,\n"
                           "7,Short\n"
                           "8,Nan,nan,inf\n"
                           "9,Nul,55.75,\0\n"s
                           "\n"
                           "11,Edge,-90,180\n"
                           "12,Cut,55.75,37."s;  // the file ends inside the line
  testing_support::TempFolder dir;
  ASSERT_NE(TracerOpen((dir.device() + u"tracer.txt").c_str()), nullptr);
  dir.WriteFile("x.wpt", text);
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
  TracerClose();
  ASSERT_EQ(set.Count(), 2u);
  EXPECT_EQ(set.Item(0)->name, u"Good");
  EXPECT_EQ(set.Item(1)->name, u"Edge");
  EXPECT_EQ(set.Item(1)->x, static_cast<int32_t>(180.0f * 186413.52f));
  EXPECT_EQ(set.Item(1)->y, static_cast<int32_t>(-90.0f * 186413.52f));
  EXPECT_FALSE(set.LastRead().Refused());
  set.AddItem(Point(u"New", 1, 2, 3));
  ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  const std::string cut = "12,Cut,55.75,37.";
  EXPECT_EQ(dir.ReadFile("x.wpt"), text.substr(0, text.size() - cut.size()) +
                                       WaypointSet::FormatWptLine(3, *set.Item(2)) + cut);
  const std::string log = dir.ReadFile("tracer.txt");
  // Nine lines skipped: the first five are said, then their number.
  for (const char* said : {"x.wpt: line 6 skipped (no waypoint)", "line 7 skipped",
                           "line 8 skipped", "line 9 skipped", "line 10 skipped",
                           "x.wpt: 9 lines skipped in all",
                           "x.wpt: skipped lines are kept as they stand and written back (9)"})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
}

TEST(WaypointFile, AnEmptyFileIsAnEmptyListThatMayBeWritten) {
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", "");
  WaypointSet set;
  EXPECT_FALSE(set.LoadWpt(dir.device() + u"x.wpt"));
  EXPECT_FALSE(set.LastRead().Refused());
  set.AddItem(Point(u"New", 1, 2, 3));
  EXPECT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
}

// What the field's programs and editors write: a save without a change writes nothing, and one
// after a waypoint is added writes every line of the file back as it stood, the new waypoint
// after them.
TEST(WaypointFile, FilesOfTheFieldAreReadAndWrittenBackWhole) {
  const std::string line = "1,First,10.000000,20.000000,,0,1,3,0,65535,,0,0,0,5\n";
  const std::string star =
      "9,Star*Name,55.770000,37.630000,,0,1,3,0,65535,Star*Name,0,0,0,100,6,0,17\r\n";
  const std::string crlfHeader =
      "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
  const std::string overlong = "2," + std::string(5000, 'x') + ",1,2\n";
  const std::string last = "1,Last,1.5,2.5,,0,1,3,0,65535,Last,0,0,0,-777,6,0,17";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::u16string> names;  // the waypoints read
    std::string added;  // as written after a waypoint is added; ~ stands for its line, which
                        // ends as the file's own lines do
  } cases[] = {
      {"GPSBabel's * inside a name", crlfHeader + line + star + "3,After,1.5,2.5\r\n",
       {u"First", u"After"}, crlfHeader + line + star + "3,After,1.5,2.5\r\n~"},
      {"a skipped line before the first waypoint", kHeader + star + line, {u"First"},
       kHeader + star + line + "~"},
      {"only a skipped line", kHeader + star, {}, kHeader + star + "~"},
      {"a line too long", kHeader + line + overlong, {u"First"}, kHeader + line + overlong + "~"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + std::string(kHeader) + line, {u"First"},
       kHeader + line + "~"},
      {"a whole last line without its line end", kHeader + line.substr(0, line.size() - 1),
       {u"First"}, kHeader + line + "~"},
      {"GPSBabel's last line without its line end", crlfHeader + last, {u"Last"},
       crlfHeader + last + "\r\n~"},
      {"a last line cut inside its fields", kHeader + line + "2,Cut,1.5,2.5,,0,1,3,0", {u"First"},
       kHeader + line + "~2,Cut,1.5,2.5,,0,1,3,0"},
      {"a header without a line end", "OziExplorer Waypoint File Version 1.0\nWGS 84", {},
       kHeader + std::string("~")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    dir.WriteFile("x.wpt", c.text);
    WaypointSet set;
    EXPECT_EQ(set.LoadWpt(dir.device() + u"x.wpt"), !c.names.empty());
    std::vector<std::u16string> names;
    for (const auto& item : set.Items()) names.push_back(item->name);
    EXPECT_FALSE(set.LastRead().Refused());
    EXPECT_EQ(names, c.names);
    {
      // Nothing changed: the file is not even opened for writing.
      testing_support::FailingFileSystem noWrite(testing_support::FailingFileSystem::kOpen);
      EXPECT_FALSE(set.HasChanges());
      EXPECT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    }
    EXPECT_EQ(dir.ReadFile("x.wpt"), c.text);
    set.AddItem(Point(u"New", 10, 20, 30));
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    std::string expected = c.added;
    std::string added = WaypointSet::FormatWptLine(int(set.Count()), *set.Items().back());
    if (c.text.starts_with(crlfHeader)) added.insert(added.size() - 1, "\r");
    expected.replace(expected.find('~'), 1, added);
    EXPECT_EQ(dir.ReadFile("x.wpt"), expected);
    // What was written reads back the same and, unchanged, stays as it is.
    WaypointSet back;
    back.LoadWpt(dir.device() + u"x.wpt");
    EXPECT_EQ(back.Count(), set.Count());
    EXPECT_FALSE(back.HasChanges());
  }
}

// Waypoints the user adds, renames and removes are saved together with the lines kept: a kept
// line stays after the waypoint it followed, or after the one before when that one goes.
TEST(WaypointFile, TheUsersChangesAreSavedAroundTheKeptLines) {
  const std::string text = std::string(kHeader) +
                           "#1 before all\n"
                           "1,A,1.5,2.5\n"
                           "#2 after A\n"
                           "2,B,3.5,4.5\n"
                           "#3 after B\n"
                           "#4 after B\n"
                           "3,C,5.5,6.5\n"
                           "#5 after C\n"
                           "4,D,7.5,8.5\n"
                           "5,Cut,1";
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", text);
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
  ASSERT_EQ(set.Count(), 4u);
  ASSERT_TRUE(set.SelectIndex(1));  // B goes: its lines follow A's
  ASSERT_TRUE(set.RemoveCurrentAndRefresh());
  ASSERT_TRUE(set.SelectIndex(0));  // A goes: its lines and B's follow the header
  ASSERT_TRUE(set.RemoveCurrentAndRefresh());
  ASSERT_TRUE(set.SelectIndex(1));
  ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Дача"));
  set.AddItem(Point(u"New", 10, 20, 30));
  ASSERT_EQ(set.Count(), 3u);
  ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  const auto wpt = [&](int n) { return WaypointSet::FormatWptLine(n, *set.Item(size_t(n - 1))); };
  EXPECT_EQ(dir.ReadFile("x.wpt"), kHeader + std::string("#1 before all\n#2 after A\n#3 after B\n"
                                                        "#4 after B\n3,C,5.5,6.5\n#5 after C\n"
                                                        "4,Дача,7.5,8.5\n") +
                                       wpt(3) + "5,Cut,1");
  EXPECT_EQ(set.Item(1)->name, u"Дача");
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// A waypoint the user deleted, with nothing else changed, is saved as deleted: it is not back
// at the next start.
TEST(WaypointFile, AWaypointDeletedAloneIsSavedAsDeleted) {
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", std::string(kHeader) + "1,Home,55.75,37.6\n2,Work,55.7,37.5\n");
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
  ASSERT_TRUE(set.SelectIndex(0));
  ASSERT_TRUE(set.RemoveCurrentAndRefresh());
  EXPECT_TRUE(set.HasChanges());
  ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  WaypointSet next;
  ASSERT_TRUE(next.LoadWpt(dir.device() + u"x.wpt"));
  ASSERT_EQ(next.Count(), 1u);
  EXPECT_EQ(next.Item(0)->name, u"Work");
}

const std::string kOzi11 =
    "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
const std::string kKremlin =
    "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,0,17\r\n";
const std::string kPark =
    "2,Park,55.731000,37.603000,46357.5,0,1,3,0,65535,Gorky Park,0,0,0,400,6,0,17\r\n";
const std::string kOther =
    "3,FromOtherProgram,55.710000,37.610000,46357.5,0,1,3,0,65535,added elsewhere,0,0,0,-777,6,0,17\r\n";

// What another program does to the file while the program runs: the user's changes (a waypoint
// added, one renamed, one removed) go into the file as it is now, and GPSBabel reads the other
// program's points beside the user's; a file it cannot read any more is kept as it is.
TEST_F(GpsBabel, TheUsersChangesAreMergedIntoWhatAnotherProgramWroteMeanwhile) {
  const std::string start = kOzi11 + kKremlin + kPark;
  struct Case {
    const char* what;
    std::function<void(testing_support::TempFolder&)> elsewhere;
    bool merged;                          // else kept as the other program left it
    std::vector<std::string> names;       // as GPSBabel reads them after the save
    const char* said;
  };
  const Case cases[] = {
      {"a waypoint appended",
       [&](testing_support::TempFolder& d) {
         std::ofstream(d.Path("x.wpt"), std::ios::binary | std::ios::app) << kOther;
       },
       true, {"Кремль", "FromOtherProgram", "Новая"}, "1 added, 1 changed, 1 removed merged"},
      {"replaced by a rename",
       [&](testing_support::TempFolder& d) {
         d.WriteFile("new.wpt", kOzi11 + kOther + kKremlin);
         ASSERT_EQ(std::rename(d.Path("new.wpt").c_str(), d.Path("x.wpt").c_str()), 0);
       },
       true, {"FromOtherProgram", "Кремль", "Новая"},
       "1 added, 1 changed, 1 removed here and already changed or removed there merged"},
      {"the waypoints it renamed and removed changed there too",
       [&](testing_support::TempFolder& d) {
         std::string kremlin = kKremlin;
         kremlin.replace(kremlin.find("Kremlin"), 7, "Kreml");
         d.WriteFile("x.wpt", kOzi11 + kremlin + kOther);
       },
       true, {"Kreml", "FromOtherProgram", "Кремль", "Новая"},
       "1 added, 1 changed here and changed or removed there, written anew, 1 removed here and "
       "already changed or removed there"},
      {"the file deleted",
       [&](testing_support::TempFolder& d) { std::remove(d.Path("x.wpt").c_str()); }, true,
       {"Кремль", "Новая"}, "x.wpt was changed by another program"},
      {"the file emptied", [&](testing_support::TempFolder& d) { d.WriteFile("x.wpt", ""); }, true,
       {"Кремль", "Новая"}, "x.wpt was changed by another program"},
      {"the datum changed",
       [&](testing_support::TempFolder& d) {
         std::string other = start;
         other.replace(other.find("WGS 84"), 6, "Pulkovo 1942");
         d.WriteFile("x.wpt", other);
       },
       false, {}, "x.wpt was changed by another program and cannot be read now (datum \"Pulkovo "
                  "1942\", not \"WGS 84\"): it is kept as it is"},
      {"no waypoint file any more",
       [&](testing_support::TempFolder& d) { d.WriteFile("x.wpt", "<gpx></gpx>\n"); }, false, {},
       "cannot be read now (not a waypoint file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    dir.WriteFile("x.wpt", start);
    const testing_support::LogCapture log;
    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_TRUE(set.SelectIndex(0));
    ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Кремль"));
    ASSERT_TRUE(set.SelectIndex(1));
    ASSERT_TRUE(set.RemoveCurrentAndRefresh());
    set.AddItem(Point(u"Новая", 55.5f, 37.5f, GeoPoint::kNoAltitude));
    c.elsewhere(dir);
    const bool there = platform::FileExists(dir.device() + u"x.wpt");
    const std::string theirs = there ? dir.ReadFile("x.wpt") : "";
    EXPECT_EQ(set.SaveWpt(dir.device() + u"x.wpt"), c.merged);
    EXPECT_TRUE(log.Contains(c.said)) << log.Text();
    if (!c.merged) {
      EXPECT_EQ(dir.ReadFile("x.wpt"), theirs);
      continue;
    }
    std::vector<std::string> names;
    const std::vector<std::string> rows = Lines(Reads(dir.Path("x.wpt")));
    for (size_t i = 1; i < rows.size(); ++i) {
      const size_t open = rows[i].find('"');
      names.push_back(rows[i].substr(open + 1, rows[i].find('"', open + 1) - open - 1));
    }
    EXPECT_EQ(names, c.names) << dir.ReadFile("x.wpt");
    // The other program's lines stand as it wrote them.
    if (theirs.find(kOther) != std::string::npos) {
      EXPECT_NE(dir.ReadFile("x.wpt").find(kOther), std::string::npos) << dir.ReadFile("x.wpt");
    }
    // The collection holds what was written: saved again, nothing changes.
    const std::string written = dir.ReadFile("x.wpt");
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    EXPECT_EQ(dir.ReadFile("x.wpt"), written);
  }
}

// Without a change of the user's, nothing is written, whatever another program did meanwhile.
TEST(WaypointFile, WithoutTheUsersChangesWhatAnotherProgramWroteStays) {
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", kOzi11 + kKremlin);
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
  dir.WriteFile("x.wpt", kOzi11 + kKremlin + kOther);
  EXPECT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  EXPECT_EQ(dir.ReadFile("x.wpt"), kOzi11 + kKremlin + kOther);
  std::remove(dir.Path("x.wpt").c_str());
  EXPECT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
  EXPECT_FALSE(platform::FileExists(dir.device() + u"x.wpt")) << "recreated with the old content";
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

struct GpxPoint {
  const char* name;
  const char* lat;
  const char* lon;
  const char* extra;  // elevation, time, description
};

std::string Gpx(const std::vector<GpxPoint>& points) {
  std::string gpx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (const GpxPoint& p : points)
    gpx += std::string("<wpt lat=\"") + p.lat + "\" lon=\"" + p.lon + "\">" + p.extra +
           "<name>" + p.name + "</name></wpt>\n";
  return gpx + "</gpx>\n";
}

const std::vector<GpxPoint> kSix = {
    {"Kremlin", "55.752", "37.617",
     "<ele>150</ele><time>2026-12-01T10:00:00Z</time><desc>Red Square gate 3</desc>"},
    {"Park", "55.731", "37.603",
     "<ele>122</ele><time>2026-12-01T12:00:00Z</time><desc>Gorky Park</desc>"},
    {"Bridge", "55.740", "37.600", "<time>2026-12-01T14:24:00Z</time><desc>Big Stone</desc>"},
    {"Arbat", "55.749", "37.590", "<time>2026-12-02T09:00:00Z</time><desc>Old street</desc>"},
    {"Theatre", "55.760", "37.620",
     "<ele>140.5</ele><time>2026-12-03T09:30:00Z</time><desc>Bolshoi</desc>"},
    {"Stadium", "55.710", "37.550", "<time>2026-12-04T18:00:00Z</time><desc>Luzhniki</desc>"},
};
const GpxPoint kExtra = {"Extra", "55.700", "37.500",
                         "<time>2026-12-05T08:00:00Z</time><desc>From GPX</desc>"};

std::vector<GpxPoint> Without(std::vector<GpxPoint> points, const std::string& name) {
  std::erase_if(points, [&](const GpxPoint& p) { return p.name == name; });
  return points;
}

// The waypoint lines of a file (without their line ends), by name.
std::map<std::string, std::string> LinesByName(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const std::string& line : Lines(text)) {
    std::string_view rest = line;
    CutWptField(&rest);
    const std::string name(CutWptField(&rest));
    if (!rest.empty()) out[name] = line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0));
  }
  return out;
}

// GPSBabel rewrites the waypoint file while the user changes it: it renumbers the lines and,
// reading a file it made from GPX again, rewrites every date. The user's waypoints are found
// in its file by what is read of them: the renamed and the moved one come out once, with their
// descriptions and dates, the removed one stays gone, and the lines the user did not touch
// stand as GPSBabel wrote them.
TEST_F(GpsBabel, AWaypointIsKnownByWhatIsReadOfItWhateverItsNumberAndDateSay) {
  const auto babel = [](const std::string& args) {
    ASSERT_EQ(std::system(("gpsbabel " + args + " 2>/dev/null").c_str()), 0) << args;
  };
  struct Case {
    const char* what;
    std::vector<GpxPoint> theirs;  // what the other program starts from; empty: the file
    std::string first;             // GPSBabel's inputs before and after the file, if any
    std::string last;
    std::vector<std::string> names;  // after the save, in file order
  };
  const std::vector<std::string> kept = {"Kremlin", "Парк", "Bridge", "Theatre", "Stadium"};
  const auto with = [](std::vector<std::string> names, size_t at, const std::string& name) {
    names.insert(names.begin() + ptrdiff_t(at), name);
    return names;
  };
  const auto without = [](std::vector<std::string> names, const std::string& name) {
    std::erase(names, name);
    return names;
  };
  const Case cases[] = {
      {"re-dated with a waypoint of its own added", {}, "", "-i gpx -f extra.gpx",
       with(with(kept, 5, "Extra"), 6, "Новая")},
      {"renumbered: its own waypoint first", {}, "-i gpx -f extra.gpx", "",
       with(with(kept, 0, "Extra"), 6, "Новая")},
      {"one before the user's removed there", Without(kSix, "Kremlin"), "", "",
       with(without(kept, "Kremlin"), 4, "Новая")},
      {"one after the user's removed there", Without(kSix, "Stadium"), "", "",
       with(without(kept, "Stadium"), 4, "Новая")},
      {"the waypoint the user renamed renamed there too",
       [] {
         std::vector<GpxPoint> points = kSix;
         points[1].name = "Gorky";
         return points;
       }(),
       "", "", {"Kremlin", "Gorky", "Bridge", "Theatre", "Stadium", "Парк", "Новая"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    dir.WriteFile("base.gpx", Gpx(kSix));
    dir.WriteFile("extra.gpx", Gpx({kExtra}));
    const std::string wpt = dir.Path("x.wpt");
    babel("-i gpx -f '" + dir.Path("base.gpx") + "' -o ozi -F '" + wpt + "'");
    const std::map<std::string, std::string> made = LinesByName(dir.ReadFile("x.wpt"));
    ASSERT_EQ(made.size(), 6u) << dir.ReadFile("x.wpt");

    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_EQ(set.Count(), 6u);
    ASSERT_TRUE(set.SelectIndex(1));
    ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Парк"));
    set.Item(2)->latitude = 55.741f;
    ASSERT_TRUE(set.SelectIndex(3));
    ASSERT_TRUE(set.RemoveCurrentAndRefresh());  // Arbat
    set.AddItem(Point(u"Новая", 55.5f, 37.5f, GeoPoint::kNoAltitude));

    // The other program replaces the file: from its own GPX, then reading its file again, as
    // a user's second conversion does.
    if (!c.theirs.empty()) {
      dir.WriteFile("theirs.gpx", Gpx(c.theirs));
      babel("-i gpx -f '" + dir.Path("theirs.gpx") + "' -o ozi -F '" + dir.Path("y.wpt") + "'");
      babel("-i ozi -f '" + dir.Path("y.wpt") + "' -o ozi -F '" + wpt + "'");
    } else {
      dir.WriteFile("y.wpt", dir.ReadFile("x.wpt"));
      const std::string folder = dir.native();
      auto inFolder = [&](std::string args) {
        for (size_t at = args.find("-f "); at != std::string::npos; at = args.find("-f ", at + 3))
          args.insert(at + 3, folder);
        return args;
      };
      babel(inFolder(c.first) + " -i ozi -f '" + dir.Path("y.wpt") + "' " + inFolder(c.last) +
            " -o ozi -F '" + wpt + "'");
    }
    const std::string theirs = dir.ReadFile("x.wpt");
    const std::map<std::string, std::string> there = LinesByName(theirs);

    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    const std::string saved = dir.ReadFile("x.wpt");
    std::vector<std::string> names;
    for (const std::string& line : Lines(saved)) {
      std::string_view rest = line;
      CutWptField(&rest);
      const std::string_view name = CutWptField(&rest);
      if (!rest.empty()) names.emplace_back(name);
    }
    EXPECT_EQ(names, c.names) << saved;
    const std::map<std::string, std::string> after = LinesByName(saved);
    // Untouched lines stand byte for byte as GPSBabel wrote them, with their line ends.
    for (const char* name : {"Kremlin", "Theatre", "Stadium", "Extra", "Gorky"}) {
      if (!there.contains(name) || !after.contains(name)) continue;
      EXPECT_EQ(after.at(name), there.at(name)) << name;
      EXPECT_NE(saved.find(there.at(name) + "\r\n"), std::string::npos) << name;
    }
    // The renamed one keeps its description and date: from GPSBabel's line where it found it,
    // else from the line the user's change was made to.
    const bool renamedThere = !there.contains("Park");
    std::string park = renamedThere ? made.at("Park") : there.at("Park");
    park.replace(park.find(",Park,"), 6, ",Парк,");
    ASSERT_TRUE(after.contains("Парк")) << saved;
    EXPECT_EQ(after.at("Парк").substr(after.at("Парк").find(',')), park.substr(park.find(',')));
    // The moved one moved, once, with the rest of its line as GPSBabel has it.
    std::string bridge = there.at("Bridge");
    bridge.replace(bridge.find("55.740000"), 9, testing_support::FormatC("%f", double(55.741f)));
    EXPECT_EQ(after.at("Bridge"), bridge);
    // Every line ends as the file's own do.
    EXPECT_EQ(saved.find("\r\n\r\n"), std::string::npos);
    size_t lineEnds = 0, crlf = 0;
    for (size_t i = 0; i < saved.size(); ++i) {
      if (saved[i] != '\n') continue;
      ++lineEnds;
      if (i > 0 && saved[i - 1] == '\r') ++crlf;
    }
    EXPECT_EQ(crlf, lineEnds) << saved;
    EXPECT_TRUE(saved.ends_with("\r\n"));
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

using testing_support::OvertakingFileSystem;

std::string OtherLine(int k) {
  return testing_support::FormatC(
      "%d,OTHER%d,55.7%05d,37.61,46357.5,0,1,3,0,65535,elsewhere,0,0,0,-777,6,0,17\r\n", k + 10, k,
      k);
}

// Another program writes the file while the save runs, after the save read it: what it wrote
// is not lost to the save's rename. The stamp is looked at again just before the rename and,
// while it moved, the user's changes are merged again into the file as it is now; meanwhile
// the file is locked, so a program that takes the lock waits.
TEST(WaypointFile, WhatAnotherProgramWritesWhileTheSaveRunsStays) {
  struct Case {
    const char* what;
    int writes;  // of the other program, one at each of the save's first writes
    std::function<void(testing_support::TempFolder&, int k)> write;
    std::vector<std::string> names;  // after the save
  };
  const auto append = [](testing_support::TempFolder& d, int k) {
    std::ofstream(d.Path("x.wpt"), std::ios::binary | std::ios::app) << OtherLine(k);
  };
  const auto replace = [](testing_support::TempFolder& d, int k) {
    // Read, change, write a new file and rename it over the old one.
    std::string text = d.ReadFile("x.wpt");
    const size_t park = text.find(",Park,");
    if (park != std::string::npos) text.replace(park, 6, ",Gorky,");
    d.WriteFile("other.tmp", text + OtherLine(k));
    ASSERT_EQ(std::rename(d.Path("other.tmp").c_str(), d.Path("x.wpt").c_str()), 0);
  };
  const Case cases[] = {
      {"appended to", 3, append, {"Кремль", "Park", "OTHER1", "OTHER2", "OTHER3", "Новая"}},
      {"replaced by a rename", 3, replace,
       {"Кремль", "Gorky", "OTHER1", "OTHER2", "OTHER3", "Новая"}},
      // A writer that never stops: the last try is written whatever it did, and the save ends;
      // only what it wrote during that try is lost.
      {"appended to at every write", 1000000, append, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    dir.WriteFile("x.wpt", kOzi11 + kKremlin + kPark);
    const testing_support::LogCapture log;
    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_TRUE(set.SelectIndex(0));
    ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Кремль"));
    set.AddItem(Point(u"Новая", 55.5f, 37.5f, GeoPoint::kNoAltitude));
    int lockedMeanwhile = 0, calls = 0;
    {
      OvertakingFileSystem elsewhere([&](int call) {
        calls = call;
        // A cooperating program would wait: the file is locked while the save runs.
        const int fd = ::open(dir.Path("x.wpt").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
          ++lockedMeanwhile;
        if (fd >= 0) ::close(fd);
        if (call <= c.writes) c.write(dir, call);
      });
      EXPECT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    }
    const std::string saved = dir.ReadFile("x.wpt");
    std::vector<std::string> names;
    for (const auto& [name, line] : LinesByName(saved)) names.push_back(name);
    std::vector<std::string> expected = c.names;
    if (expected.empty()) {
      expected = {"Кремль", "Park", "Новая"};
      for (int k = 1; k < calls; ++k) expected.push_back("OTHER" + std::to_string(k));
      EXPECT_GT(calls, 8);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << saved;
    EXPECT_GE(lockedMeanwhile, 1);
    EXPECT_TRUE(log.Contains("x.wpt was changed by another program while this one ran: 1 added, "
                             "1 changed merged into it as it is now\n"))
        << log.Text();
    // What the other program wrote stands as it wrote it.
    EXPECT_NE(saved.find(OtherLine(1)), std::string::npos) << saved;
    // And the collection holds the file: saved again, nothing changes.
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    EXPECT_EQ(dir.ReadFile("x.wpt"), saved);
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// Lines written anew (added, rewritten for a change, written again after a merge) end as the
// file's own lines do, its first line's end deciding; the lines the user did not touch keep
// theirs.
TEST(WaypointFile, LinesWrittenAnewEndAsTheFilesOwnLinesDo) {
  const std::string crlf =
      "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
  const std::string lf = "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\nReserved 3\n";
  const struct {
    const char* what;
    std::string text;
    std::string expected;  // after the first waypoint is renamed "A2" and "New" is added
  } cases[] = {
      {"CRLF, an editor's LF line among them", crlf + "1,A,1.5,2.5\n2,B,3.5,4.5\r\n",
       crlf + "1,A2,1.5,2.5\r\n2,B,3.5,4.5\r\n"
              "3,New,10.000000,20.000000,,0,1,3,0,65535,,0,0,0,-777\r\n"},
      {"LF, a CRLF line among them", lf + "1,A,1.5,2.5\r\n2,B,3.5,4.5\r\n",
       lf + "1,A2,1.5,2.5\n2,B,3.5,4.5\r\n3,New,10.000000,20.000000,,0,1,3,0,65535,,0,0,0,-777\n"},
      {"CRLF, the last line without one", crlf + "1,A,1.5,2.5,,0,1,3,0,65535,,0,0,0,-777",
       crlf + "1,A2,1.5,2.5,,0,1,3,0,65535,,0,0,0,-777\r\n"
              "2,New,10.000000,20.000000,,0,1,3,0,65535,,0,0,0,-777\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    dir.WriteFile("x.wpt", c.text);
    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_TRUE(set.SelectIndex(0));
    ASSERT_TRUE(set.RenameCurrentAndRefresh(u"A2"));
    auto added = Point(u"New", 10, 20, GeoPoint::kNoAltitude);
    added->symbol = 0;
    set.AddItem(std::move(added));
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    EXPECT_EQ(dir.ReadFile("x.wpt"), c.expected);
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// GPSBabel, as the other program, reads and writes the waypoint file again while the user
// changes it: it writes 0 for every symbol (field 12), whole feet for the altitude, -777 where a
// line has none and positions with six decimals. Whatever kind of file it rewrote, each
// waypoint is still the one it was: the one the user removed stays removed, the renamed and the
// moved one come out once each, in their places, with GPSBabel's symbol and altitude, and the
// untouched one stands as GPSBabel wrote it.
TEST_F(GpsBabel, ItsRewriteOfSymbolsAltitudesAndDecimalsLeavesEachWaypointTheOneItWas) {
  struct Kind {
    const char* what;
    // Latitude, longitude, symbol (field 12) and altitude (field 15) of the four waypoints;
    // an empty symbol: a line of the four first fields only.
    const char* points[4][4];
  };
  const Kind kinds[] = {
      {"symbols in field 12",
       {{"55.752000", "37.617000", "2", "400"},
        {"55.731000", "37.603000", "5", "410"},
        {"55.740000", "37.600000", "7", "420"},
        {"55.760000", "37.620000", "0", "430"}}},
      {"altitudes in tenths of feet",
       {{"55.752000", "37.617000", "0", "492.1"},
        {"55.731000", "37.603000", "0", "122.7"},
        {"55.740000", "37.600000", "0", "150.5"},
        {"55.760000", "37.620000", "0", "140"}}},
      {"no altitudes",
       {{"55.752000", "37.617000", "0", ""},
        {"55.731000", "37.603000", "0", ""},
        {"55.740000", "37.600000", "0", ""},
        {"55.760000", "37.620000", "0", ""}}},
      {"lines of four fields",
       {{"55.752000", "37.617000", "", ""},
        {"55.731000", "37.603000", "", ""},
        {"55.740000", "37.600000", "", ""},
        {"55.760000", "37.620000", "", ""}}},
      {"positions with more decimals than six",
       {{"51.4779281", "-0.0014821", "0", "150"},
        {"51.4780004", "-0.0015004", "0", "150"},
        {"51.4781000", "-0.0016000", "0", "150"},
        {"51.4782317", "-0.0017093", "0", "150"}}},
  };
  const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    testing_support::TempFolder dir;
    std::string start = kOzi11;
    for (int i = 0; i < 4; ++i) {
      const auto& p = kind.points[i];
      start += std::to_string(i + 1) + "," + names[i] + "," + p[0] + "," + p[1];
      if (*p[2] != '\0')
        start += std::string(",46357.5,0,1,3,0,65535,desc,") + p[2] + ",0,0," + p[3] + ",6,0,17";
      start += "\r\n";
    }
    dir.WriteFile("x.wpt", start);
    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_EQ(set.Count(), 4u);
    ASSERT_TRUE(set.SelectIndex(0));
    ASSERT_TRUE(set.RemoveCurrentAndRefresh());  // Alpha
    ASSERT_TRUE(set.SelectIndex(0));
    ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Браво"));
    const float moved = set.Item(1)->latitude + 0.001f;
    set.Item(1)->latitude = moved;  // Charlie

    const std::string cmd = "gpsbabel -i ozi -f '" + dir.Path("x.wpt") + "' -o ozi -F '" +
                            dir.Path("y.wpt") + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_EQ(std::rename(dir.Path("y.wpt").c_str(), dir.Path("x.wpt").c_str()), 0);
    const std::map<std::string, std::string> theirs = LinesByName(dir.ReadFile("x.wpt"));
    ASSERT_EQ(theirs.size(), 4u) << dir.ReadFile("x.wpt");

    const testing_support::LogCapture log;
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    const std::string saved = dir.ReadFile("x.wpt");
    std::vector<std::string> order;
    for (const std::string& line : Lines(saved)) {
      std::string_view rest = line;
      CutWptField(&rest);
      const std::string_view name = CutWptField(&rest);
      if (!rest.empty()) order.emplace_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Браво", "Charlie", "Delta"})) << saved;
    const std::map<std::string, std::string> after = LinesByName(saved);
    if (after.size() != 3u) continue;
    EXPECT_EQ(after.at("Delta"), theirs.at("Delta"));
    std::string bravo = theirs.at("Bravo");
    bravo.replace(bravo.find(",Bravo,"), 7, ",Браво,");
    EXPECT_EQ(after.at("Браво"), bravo);
    std::string charlie = theirs.at("Charlie");
    std::string_view rest = charlie;
    CutWptField(&rest);
    CutWptField(&rest);
    const std::string_view latitude = CutWptField(&rest);
    charlie.replace(size_t(latitude.data() - charlie.data()), latitude.size(),
                    testing_support::FormatC("%f", double(moved)));
    EXPECT_EQ(after.at("Charlie"), charlie);
    EXPECT_TRUE(log.Contains("2 changed, 1 removed merged")) << log.Text();
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// The user renames a waypoint that another program removed meanwhile: it is written again from
// its old line, after the file's lines as they are now, and takes a number no other line has,
// whether that program renumbered the lines after the one it removed, left a gap, or numbers
// its own far above.
TEST(WaypointFile, AWaypointWrittenAgainFromItsOldLineTakesANumberNoOtherLineHas) {
  const auto line = [](int number, const char* name, const char* latitude) {
    return std::to_string(number) + "," + name + "," + latitude +
           ",37.6,46357.5,0,1,3,0,65535,desc,0,0,0,-777,6,0,17\r\n";
  };
  const struct {
    const char* what;
    std::string theirs;
  } cases[] = {
      {"renumbered after the one removed",
       kOzi11 + line(1, "Alpha", "55.71") + line(2, "Charlie", "55.73") + line(3, "Other", "55.74")},
      {"a gap where it was", kOzi11 + line(1, "Alpha", "55.71") + line(3, "Charlie", "55.73")},
      {"its own numbered far above",
       kOzi11 + line(1, "Alpha", "55.71") + line(3, "Charlie", "55.73") + line(4, "Other", "55.74") +
           line(7, "Far", "55.75")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    dir.WriteFile("x.wpt", kOzi11 + line(1, "Alpha", "55.71") + line(2, "Bravo", "55.72") +
                               line(3, "Charlie", "55.73"));
    WaypointSet set;
    ASSERT_TRUE(set.LoadWpt(dir.device() + u"x.wpt"));
    ASSERT_TRUE(set.SelectIndex(1));
    ASSERT_TRUE(set.RenameCurrentAndRefresh(u"Браво"));
    dir.WriteFile("x.wpt", c.theirs);
    ASSERT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
    const std::string saved = dir.ReadFile("x.wpt");
    std::map<std::string, std::string> numbers;  // number: name
    bool renamed = false;
    for (const auto& [name, text] : LinesByName(saved)) {
      const std::string number = text.substr(0, text.find(','));
      EXPECT_TRUE(numbers.emplace(number, name).second)
          << name << " has the number of " << numbers[number] << "\n" << saved;
      renamed = renamed || name == "Браво";
    }
    EXPECT_TRUE(renamed) << saved;
    EXPECT_EQ(saved.find(c.theirs), 0u) << "the other program's lines stand\n" << saved;
  }
}

}  // namespace
}  // namespace nivalo
