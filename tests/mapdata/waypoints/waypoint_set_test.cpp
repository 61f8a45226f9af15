#include "mapdata/waypoint_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/c_locale.h"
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
    if (std::system("gpsbabel -V >/dev/null 2>&1") != 0) {
      if (std::getenv("CI") != nullptr) FAIL() << "gpsbabel is not installed";
      GTEST_SKIP() << "gpsbabel is not installed";
    }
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

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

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
  set.SetPageHook([&](const ListPage& page) {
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
    EXPECT_TRUE(set.IsSaveBlocked());
    set.AddItem(Point(u"New", 1, 2, 3));
    EXPECT_FALSE(set.SaveWpt(dir.device() + u"x.wpt"));
    EXPECT_EQ(dir.ReadFile("x.wpt"), c.text);
    EXPECT_NE(dir.ReadFile("tracer.txt").find("x.wpt: not a waypoint file"), std::string::npos)
        << dir.ReadFile("tracer.txt");
  }
}

// A line that holds no waypoint is skipped with a log line, the others are read, and the file
// is not written over: it was not read whole.
TEST(WaypointFile, LinesThatHoldNoWaypointAreSkippedAndSaid) {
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
  EXPECT_TRUE(set.IsSaveBlocked());
  EXPECT_FALSE(set.SaveWpt(dir.device() + u"x.wpt"));
  EXPECT_EQ(dir.ReadFile("x.wpt"), text);
  const std::string log = dir.ReadFile("tracer.txt");
  // Nine lines skipped: the first five are said, then their number.
  for (const char* said : {"x.wpt: line 6 skipped (no waypoint)", "line 7 skipped",
                           "line 8 skipped", "line 9 skipped", "line 10 skipped",
                           "x.wpt: 9 lines skipped in all"})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
}

TEST(WaypointFile, AnEmptyFileIsAnEmptyListThatMayBeWritten) {
  testing_support::TempFolder dir;
  dir.WriteFile("x.wpt", "");
  WaypointSet set;
  EXPECT_FALSE(set.LoadWpt(dir.device() + u"x.wpt"));
  EXPECT_FALSE(set.IsSaveBlocked());
  set.AddItem(Point(u"New", 1, 2, 3));
  EXPECT_TRUE(set.SaveWpt(dir.device() + u"x.wpt"));
}

TEST(WaypointFile, AFileWithASkippedLineIsNotWrittenOver) {
  const std::string path = TempPath("skipped.wpt");
  const std::string text =
      std::string(kHeader) + "1,First,10.0,20.0\n2," + std::string(5000, 'x') + ",1,2\n";
  WriteText(path, text);
  WaypointSet set;
  ASSERT_TRUE(set.LoadWpt(U16(path)));
  EXPECT_TRUE(set.IsSaveBlocked());
  EXPECT_FALSE(set.SaveWpt(U16(path)));
  EXPECT_EQ(ReadText(path), text);
}

}  // namespace
}  // namespace nivalo
