// Style files: sections, values by type, comments, damaged lines, both line ends, clamping,
// and the day/night selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/skipped_lines.h"
#include "app/tracer.h"
#include "mapview/map_skin.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

using testing_support::TempFolder;

// A small skin with every kind of line; "\n" is replaced by the line end under test.
const char* const kSkin =
    "; skin for tests\n"
    "skycolor=112233\n"  // before any section: ignored
    "[COMMON]\n"
    "SkyColor=DAA353\n"
    "textcolor=0x000010 ; comment\n"
    "routecolor =00FF00\n"  // blank before '=': ignored
    "geonetcolor=1FFFFFF\n"  // above the colour range: clamped
    "unknown=123456\n"
    "\n"
    "[POLYLINES]\n"
    "  12 1 a ff0000 0 0 0 ; main road\n"
    "2 2 3\n"
    "3  5\n"  // two blanks: an extra 0 value
    "4a 1 1 ff 0 0 0\n"  // type 74: out of range
    "5 0 1000 ff 1 200 ffffffff\n"  // widths and colour beyond range: clamped
    "[POLYGONS]\n"
    "4b 0 e0e0e0\n"
    "14 1 forest.bmp\n"
    "99 0 123456\n"  // type 153: out of range
    "7 0 ff\n"
    "7 0 fe\n";  // a type twice: the last line wins

std::string WithLineEnds(const char* text, const std::string& end) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      out += end;
    } else {
      out += *p;
    }
  }
  return out;
}

class SkinLineEnds : public ::testing::TestWithParam<std::string> {};

TEST_P(SkinLineEnds, ReadsEverySection) {
  MapSkin skin;
  skin.LoadText(WithLineEnds(kSkin, GetParam()));

  EXPECT_EQ(skin.GetCommonColor(kSkinSky), 0xDAA353u);  // key matched ignoring case
  EXPECT_EQ(skin.GetCommonColor(kSkinText), 0x10u);
  EXPECT_EQ(skin.GetCommonColor(kSkinRoute), 0xFF00FFu);  // default kept
  EXPECT_EQ(skin.GetCommonColor(kSkinRouteArrow), 0xFF0000u);
  EXPECT_EQ(skin.GetCommonColor(kSkinGeoNet), 0xFFFFFFu);
  EXPECT_EQ(skin.GetCommonColor(5), 0u);

  EXPECT_EQ(skin.GetLineStyle(0x12), (LineStyle{0x12, 1, 10, 0xFF0000, 0, 0, 0}));
  EXPECT_EQ(skin.GetLineStyle(2), (LineStyle{2, 2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(skin.GetLineStyle(3), (LineStyle{3, 0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(skin.GetLineStyle(5),
            (LineStyle{5, 0, MapSkin::kMaxPenWidth, 0xFF, 1, MapSkin::kMaxPenWidth, 0xFFFFFF}));
  EXPECT_EQ(skin.GetLineStyle(6), LineStyle{});  // not in the file: all zero
  // Out of range: the default line style.
  EXPECT_EQ(skin.GetLineStyle(74), (LineStyle{1, 1, 1, 255, 0, 0, 0}));

  EXPECT_EQ(skin.GetAreaStyle(75).color, 0xE0E0E0u);
  EXPECT_EQ(skin.GetAreaStyle(0x14), (AreaStyle{0x14, 1, 0, "forest.bmp"}));
  EXPECT_EQ(skin.GetAreaStyle(7).color, 0xFEu);
  EXPECT_EQ(skin.GetAreaStyle(153), (AreaStyle{1, 0, 255, ""}));
}

INSTANTIATE_TEST_SUITE_P(Ends, SkinLineEnds, ::testing::Values("\n", "\r\n", "\r"));

TEST(Skin, DamagedLinesAreSkippedAndLoggedTheRestIsRead) {
  TempFolder folder;
  ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
  std::string text = "[POLYLINES]\r\n1 1 1 ff\r\n";
  text += "2 1 1 " + std::string(300, 'f') + "\r\n";  // too long
  text += std::string("3 1 1 f\0f", 9) + "\r\n";        // not text
  text += "4 1 2 ff\r\n";
  MapSkin skin;
  skin.LoadText(text);
  TracerClose();
  EXPECT_EQ(skin.GetLineStyle(1).outerColor, 0xFFu);
  EXPECT_EQ(skin.GetLineStyle(2), LineStyle{});
  EXPECT_EQ(skin.GetLineStyle(3), LineStyle{});
  EXPECT_EQ(skin.GetLineStyle(4).outerWidth, 2u);
  const std::string log = folder.ReadFile("tracer.txt");
  EXPECT_NE(log.find("line 3 skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("line 4 skipped"), std::string::npos) << log;
}

// A style line whose type does not read is damage, not type 0: skipped, said, and the style
// of type 0 stays as the file gave it.
TEST(Skin, AStyleWhoseTypeDoesNotReadIsSkippedAndChangesNoOtherStyle) {
  TempFolder folder;
  ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
  MapSkin skin;
  skin.LoadText("[POLYLINES]\n0 1 2 3 4 5 6\nzz qq\n-\n0x\n"
                "[POLYGONS]\n0 0 ff\nzz qq\nx1 0 1\n",
                "night.skn");
  TracerClose();
  EXPECT_EQ(skin.GetLineStyle(0), (LineStyle{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(skin.GetAreaStyle(0), (AreaStyle{0, 0, 0xFF, ""}));
  const std::string log = folder.ReadFile("tracer.txt");
  for (const char* line : {"night.skn: line 3 skipped (no type)", "line 4 skipped",
                           "line 5 skipped", "line 8 skipped", "line 9 skipped"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A file of junk logs a few of its lines and then their number, however long it is.
TEST(Skin, AJunkFileLogsAFewLinesAndTheirCount) {
  TempFolder folder;
  std::string junk = "[POLYLINES]\n";
  for (int i = 0; i < 20000; ++i) junk += i % 2 ? "\x01\x02\n" : "q\n";
  folder.WriteFile("junk.skn", junk);
  ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
  MapSkin skin;
  EXPECT_EQ(skin.Load(folder.device() + u"junk.skn"), 1);
  TracerClose();
  const std::string log = folder.ReadFile("tracer.txt");
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, SkippedLines::kLogged + 1) << log;
  EXPECT_NE(log.find("junk.skn: 20000 lines skipped in all, only the first 5 logged"),
            std::string::npos)
      << log;
}

// An empty or cut style file leaves the map with cleared styles: the log names it, so the user
// can tell why the map looks as it does. A whole file logs nothing.
TEST(Skin, AnEmptyOrCutFileIsNamedInTheLog) {
  std::vector<uint8_t> shipped;
  ASSERT_TRUE(platform::ReadWholeFile(platform::DevicePath(NIVALO_SOURCE_DIR "/data/day.skn"), shipped,
                                     platform::bound::kMapSkin));
  const std::string whole(shipped.begin(), shipped.end());
  const size_t polygons = whole.find("[POLYGONS]");
  ASSERT_NE(polygons, std::string::npos);
  struct Case {
    const char* what;
    std::string content;
    const char* said;  // what the log says after the file's name; null: nothing
  };
  const Case cases[] = {
      {"whole", whole, nullptr},
      {"empty", "", " holds no styles: the built-in colours are used\n"},
      {"cut before its first section", whole.substr(0, whole.find("[COMMON]") + 3),
       " holds no styles: the built-in colours are used\n"},
      {"cut inside its last section", whole.substr(0, polygons + 16), ": line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.WriteFile("day.skn", c.content);
    ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
    MapSkin skin;
    skin.SetFileName(MapSkin::kDay, folder.device() + u"day.skn");
    EXPECT_EQ(skin.Select(MapSkin::kDay), 1);
    TracerClose();
    const std::string log = folder.ReadFile("tracer.txt");
    if (c.said)
      EXPECT_NE(log.find(platform::Utf16ToUtf8(folder.device() + u"day.skn") + c.said),
                std::string::npos)
          << log;
    else
      EXPECT_EQ(log.find("day.skn"), std::string::npos) << log;
  }
}

TEST(Skin, SelectLoadsTheFileOnceAndNeverMixesDayAndNight) {
  TempFolder folder;
  folder.WriteFile("day.skn", "[POLYLINES]\n1 1 3 ff\n[COMMON]\nskycolor=abcdef\n");
  folder.WriteFile("night.skn", "[POLYLINES]\r\n2 1 4 ff\r\n");
  MapSkin skin;
  skin.SetFileName(MapSkin::kDay, folder.device() + u"day.skn");
  skin.SetFileName(MapSkin::kNight, folder.device() + u"night.skn");
  EXPECT_EQ(skin.Current(), MapSkin::kNone);

  EXPECT_EQ(skin.Select(MapSkin::kDay), 1);
  EXPECT_EQ(skin.GetLineStyle(1).outerWidth, 3u);
  EXPECT_EQ(skin.GetCommonColor(kSkinSky), 0xABCDEFu);
  EXPECT_EQ(skin.Select(MapSkin::kDay), 0);  // already current: not reloaded

  EXPECT_EQ(skin.Select(MapSkin::kNight), 1);
  EXPECT_EQ(skin.GetLineStyle(1), LineStyle{});  // the day style is gone
  EXPECT_EQ(skin.GetLineStyle(2).outerWidth, 4u);
  EXPECT_EQ(skin.GetCommonColor(kSkinSky), 0xABCDEFu);  // common colours stay
}

TEST(Skin, MissingFileLeavesClearedTables) {
  TempFolder folder;
  MapSkin skin;
  skin.LoadText("[POLYLINES]\n1 1 3 ff\n");
  EXPECT_EQ(skin.Load(folder.device() + u"none.skn"), 0);
  skin.SetFileName(MapSkin::kNight, folder.device() + u"none.skn");
  EXPECT_EQ(skin.Select(MapSkin::kNight), 1);
  EXPECT_EQ(skin.GetLineStyle(1), LineStyle{});
}


// Relative luminance of a 0x00BBGGRR colour, as screen contrast is measured.
double Luminance(COLORREF c) {
  auto linear = [](uint32_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c & 0xFF) + 0.7152 * linear((c >> 8) & 0xFF) +
         0.0722 * linear((c >> 16) & 0xFF);
}

double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The manoeuvre arrow is filled over the ground and the route line: in both shipped skins it
// must stand out from either.
TEST(Skin, ShippedManoeuvreArrowsStandOut) {
  for (const char* name : {"day.skn", "night.skn"}) {
    const std::string path = std::string(NIVALO_SOURCE_DIR) + "/data/" + name;
    MapSkin skin;
    ASSERT_EQ(skin.Load(std::u16string(path.begin(), path.end())), 1) << name;
    const COLORREF arrow = skin.GetCommonColor(kSkinRouteArrow);
    EXPECT_GE(Contrast(arrow, skin.GetAreaStyle(0x4B).color), 3.0) << name;
    EXPECT_GE(Contrast(arrow, skin.GetCommonColor(kSkinRoute)), 3.0) << name;
  }
}

}  // namespace
}  // namespace nivalo
