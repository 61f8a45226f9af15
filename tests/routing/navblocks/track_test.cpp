#include "routing/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/geo_format.h"
#include "mapdata/map_object.h"
#include "platform/text.h"
#include "support/c_locale.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "mapdata/map_types.h"

namespace nivalo {

namespace {

const char kHeader[] =
    "OziExplorer Track Point File Version 2.1\r\n"
    "WGS 84\r\n"
    "Altitude is in Feet\r\n"
    "Reserved 3\r\n"
    "0,2,255,Moscow ring road,0,0,2,8421376\r\n"
    "12\r\n";

// A drive as OziExplorer writes it: padded fields, altitude in feet, the OLE date, then the date
// and time as text. Points a second apart, about 50 km/h north-east.
std::string RealTrack() {
  std::string s = kHeader;
  for (int i = 0; i < 12; ++i) {
    s += testing_support::FormatC("  55.%06d,  37.%06d,%d,    %5.1f,%.7f, 20-May-10, 12:00:%02d\r\n",
                                  750000 + i * 90, 600000 + i * 160, i == 0 ? 1 : 0,
                                  492.1 + i * 0.5, 40318.5 + i / 86400.0, i);
  }
  return s;
}

std::string Date(double oleDate) { return testing_support::FormatC("%.10f", oleDate); }

class TrackFile : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& bytes) {
    folder_.WriteFile("track.plt", bytes);
    return folder_.device() + u"track.plt";
  }
  testing_support::TempFolder folder_;
};


TEST_F(TrackFile, OnePointLine) {
  Track t;
  ASSERT_TRUE(t.Load(Write(std::string(kHeader) + "55.75,37.5,0,120,40318.5,,\r\n")));
  ASSERT_EQ(t.Count(), 1u);
  const TrackPoint& p = t.Points()[0];
  EXPECT_EQ(p.latitude, 55.75f);
  EXPECT_EQ(p.longitude, 37.5f);
  EXPECT_FLOAT_EQ(p.altitude, 120 * 0.3048f);  // feet in the file, metres in the fix
  EXPECT_EQ(p.speed, 0.0f);
  EXPECT_EQ(p.course, -1.0f);
  EXPECT_EQ(p.fix, 1);
  EXPECT_EQ(p.year, 0);
  EXPECT_EQ(p.hdop, 0.0f);
}

TEST_F(TrackFile, RealWorldSample) {
  Track t;
  ASSERT_TRUE(t.Load(Write(RealTrack())));
  ASSERT_EQ(t.Count(), 12u);
  EXPECT_FLOAT_EQ(t.Points()[0].latitude, 55.75f);
  EXPECT_FLOAT_EQ(t.Points()[0].longitude, 37.6f);
  EXPECT_NEAR(t.Points()[0].altitude, 150.0f, 0.01f);  // 492.1 ft
  EXPECT_EQ(t.Points()[0].speed, 0.0f);
  // 0.00009 deg north and 0.00016 deg east (x cos 55.75) a second: about 55 km/h.
  const double metres = std::hypot(0.00009, 0.00016 * std::cos(55.75 * 3.141592653589793 / 180)) *
                        kEarthRadius * 3.141592653589793 / 180;
  for (uint32_t i = 1; i < t.Count(); ++i)
    EXPECT_NEAR(t.Points()[i].speed, metres * 3.6, 3.0) << "point " << i;
}

TEST_F(TrackFile, SpeedFromDistanceAndDate) {
  Track t;
  ASSERT_TRUE(t.Load(Write(std::string(kHeader) +
                           "10.000,20.0,0,0,40318.5,x\r\n"
                           "10.001,20.0,0,0," +
                           Date(40318.5 + 1 / 86400.0) + ",x\r\n")));
  ASSERT_EQ(t.Count(), 2u);
  // 0.001 x pi / 180 x kEarthRadius m in one second.
  EXPECT_NEAR(t.Points()[1].speed, 0.001 * 3.141592653589793 / 180 * kEarthRadius * 3.6, 1.0);
}

TEST_F(TrackFile, SameDateGivesZeroAndTheNextSpeedIsMeasuredFromTheEarlierPoint) {
  Track t;
  ASSERT_TRUE(t.Load(Write(std::string(kHeader) +
                           "10.000,20.0,0,0,40318.5,x\n"
                           "10.005,20.0,0,0,40318.5,x\n"
                           "10.002,20.0,0,0," +
                           Date(40318.5 + 2 / 86400.0) + ",x\n")));
  ASSERT_EQ(t.Count(), 3u);
  EXPECT_EQ(t.Points()[1].speed, 0.0f);
  // 0.002 deg in two seconds from the first point, not 0.003 deg from the second.
  EXPECT_NEAR(t.Points()[2].speed, 0.001 * 3.141592653589793 / 180 * kEarthRadius * 3.6, 1.0);
}

TEST_F(TrackFile, DamagedAndForeignLinesAreSkippedOneByOne) {
  const std::string longLine = "55.7," + std::string(300, '1') + ",0,0,40318.5,x\r\n";
  static const char kWithNul[] = "55.78,37.53,0,\0,40318.6,,\r\n";
  std::string text = std::string(kHeader) + "55.75,37.50,0,100,40318.5,,\r\n" +  // good
                     "\r\n" +                                                    // empty
                     "\n" +                                                      // empty
                     "55.76,37.51,0\r\n" +                           // stops before the altitude
                     "55.76,37.51,0,100\r\n" +                       // stops before the date
                     longLine +                                      // longer than a line may be
                     "OziExplorer Track Point File Version 2.1\r\n"  // a second file pasted in
                     "1,Home, 55.750000, 37.600000,40318.5,0,1,3,0,65535,,0,0,0,-777,6,0,17\r\n"
                     "55.7x,37.52,0,100,40318.6,,\r\n" +           // damaged number
                     ",37.52,0,100,40318.6,,\r\n" +                // missing latitude
                     "55.77,37.52,0,1e999,40318.6,,\r\n" +         // altitude out of range
                     std::string(kWithNul, sizeof kWithNul - 1) +  // stray NUL
                     "55.79,37.54,0,-777,40318.7,,\r\n" +          // good, altitude unknown
                     "55.80,37.55,0,200,40318.8\r\n" +             // good, date without comma: 0
                     "55.81,37.56,0,,40318.9,,";  // good, empty altitude, no line end
  Track t;
  ASSERT_TRUE(t.Load(Write(text)));
  ASSERT_EQ(t.Count(), 4u);
  EXPECT_FLOAT_EQ(t.Points()[0].latitude, 55.75f);
  EXPECT_FLOAT_EQ(t.Points()[1].latitude, 55.79f);
  EXPECT_EQ(t.Points()[1].altitude, -777.0f);
  EXPECT_FLOAT_EQ(t.Points()[2].latitude, 55.80f);
  EXPECT_FLOAT_EQ(t.Points()[2].altitude, 200 * 0.3048f);
  EXPECT_EQ(t.Points()[2].speed, 0.0f);  // date 0 lies before the previous one
  EXPECT_FLOAT_EQ(t.Points()[3].latitude, 55.81f);
  EXPECT_EQ(t.Points()[3].altitude, 0.0f);
}

TEST_F(TrackFile, LineLengthLimit) {
  // A line of exactly 255 characters before its line end is read; one more and it is skipped.
  auto padded = [](size_t length) {
    std::string l = "55.75,37.5,0,100,40318.5,";
    l += std::string(length - l.size(), 'x');
    return l + "\n";
  };
  Track t;
  ASSERT_TRUE(t.Load(Write(std::string(kHeader) + padded(255) + padded(256) + padded(255))));
  EXPECT_EQ(t.Count(), 2u);
}

// Where the file stops without a line end, its last line may be cut: it is read when every
// field the point takes is whole (a comma follows the date), else skipped; either way the log
// names the file.
TEST_F(TrackFile, ALastLineWithoutLineEndIsNamedAndReadOnlyWhole) {
  struct Case {
    const char* last;
    bool taken;
    const char* logged;  // after the file's name; nullptr: nothing
  } cases[] = {
      {"55.76,37.51,0,100,40318.6,,", true, ": line 8 has no line end: taken\n"},
      {"55.76,37.51,0,100,40318.6, 20-May-10, 14:24:00", true, ": line 8 has no line end: taken\n"},
      {"55.76,37.51,0,100,40318.6", false, ": line 8 skipped (cut: no line end)\n"},
      {"55.76,37.51,0,10", false, ": line 8 skipped (cut: no line end)\n"},
      {"55.7", false, ": line 8 skipped (cut: no line end)\n"},
      {"55.76,37.51,0,100,40318.6\r\n", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    testing_support::LogCapture log;
    Track t;
    const std::u16string path = Write(std::string(kHeader) + "55.75,37.50,0,100,40318.5,,\r\n" + c.last);
    ASSERT_TRUE(t.Load(path));
    ASSERT_EQ(t.Count(), c.taken ? 2u : 1u);
    if (c.taken) {
      EXPECT_FLOAT_EQ(t.Points()[1].latitude, 55.76f);
    }
    if (c.logged) {
      EXPECT_EQ(log.Count(platform::Utf16ToUtf8(path) + c.logged), 1u) << log.Text();
    } else {
      EXPECT_EQ(log.Text().find("line 8"), std::string::npos) << log.Text();
    }
  }
}

// A point outside the world (a latitude typed without its point) is no point: skipped and named
// in the log with its line, and the next point's speed is measured from the last one taken.
// The poles and the date line are in the world.
TEST_F(TrackFile, APointOutsideTheWorldIsSkippedAndNamed) {
  struct Case {
    const char* position;
    bool taken;
  } cases[] = {
      {"5577047257,37.6298985", false}, {"90.0001,37.6", false},   {"-90.0001,37.6", false},
      {"55.75,180.0001", false},        {"55.75,-180.0001", false}, {"55.75,1e30", false},
      {"90,180", true},                 {"-90,-180", true},         {"55.75,37.6", true},
  };
  const std::string first = "55.7047257,37.6272377,0,492,40318.5,,\r\n";
  const std::string last = "55.7054016,37.6304725,0,492,40318.50002,,\r\n";
  Track withoutIt;
  ASSERT_TRUE(withoutIt.Load(Write(std::string(kHeader) + first + last)));
  ASSERT_EQ(withoutIt.Count(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    testing_support::LogCapture log;
    const std::u16string path =
        Write(std::string(kHeader) + first + c.position + ",0,492,40318.50001,,\r\n" + last);
    Track t;
    ASSERT_TRUE(t.Load(path));
    ASSERT_EQ(t.Count(), c.taken ? 3u : 2u);
    const std::string said = platform::Utf16ToUtf8(path) + ": line 8 skipped (position outside the world)\n";
    EXPECT_EQ(log.Count(said), c.taken ? 0u : 1u) << log.Text();
    if (!c.taken) {
      EXPECT_EQ(t.Points()[1].speed, withoutIt.Points()[1].speed);
    }
  }
}

TEST_F(TrackFile, NoPointsOrNoFile) {
  Track t;
  EXPECT_FALSE(t.Load(Write(kHeader)));
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_FALSE(t.Load(Write("55.75,37.5,0,100,40318.5,,\n")));  // the header swallows it
  EXPECT_FALSE(t.Load(Write("")));
  EXPECT_FALSE(t.Load(folder_.device() + u"missing.plt"));
  GpsFix out{};
  EXPECT_FALSE(t.NextEmulatedFix(&out, nullptr));
}

TEST_F(TrackFile, EmulatedFixesRepeatEndlessly) {
  Track t;
  ASSERT_TRUE(t.Load(Write(std::string(kHeader) + "1,2,0,0,1,x\n3,4,0,0,2,x\n5,6,0,0,3,x\n")));
  const float expected[] = {1, 3, 5, 1, 3, 5, 1};
  for (size_t i = 0; i < std::size(expected); ++i) {
    GpsFix f{};
    uint8_t restarted = 9;
    ASSERT_TRUE(t.NextEmulatedFix(&f, &restarted));
    EXPECT_EQ(f.latitude, expected[i]) << i;
    EXPECT_EQ(restarted, i % 3 == 0 ? 1 : 0) << i;
    EXPECT_EQ(f.course, -1.0f);
  }
  EXPECT_FALSE(t.NextEmulatedFix(nullptr, nullptr));
}

TEST_F(TrackFile, NextPointStopsAtTheEnd) {
  Track t;
  ASSERT_TRUE(t.Load(Write(std::string(kHeader) + "1,2,0,0,1,x\n3,4,0,0,2,x\n")));
  GpsFix f{};
  ASSERT_TRUE(t.NextPoint(&f));
  EXPECT_EQ(f.latitude, 1.0f);
  ASSERT_TRUE(t.NextPoint(&f));
  EXPECT_EQ(f.latitude, 3.0f);
  f.latitude = 99;
  EXPECT_FALSE(t.NextPoint(&f));
  EXPECT_EQ(f.latitude, 0.0f);  // cleared
  EXPECT_EQ(f.course, -1.0f);
}

TEST_F(TrackFile, ToPolylineDropsRepeatedUnits) {
  Track t;
  // At zoom 10 one unit is about 0.35 degrees: the second point lands on the first's unit.
  ASSERT_TRUE(t.Load(
      Write(std::string(kHeader) + "10.0,20.1,0,0,1,x\n10.1,20.2,0,0,2,x\n-5.0,25.0,0,0,3,x\n")));
  MapPolyline line;
  line.type = 7;
  ASSERT_TRUE(t.ToPolyline(10, &line));
  ASSERT_EQ(line.points.count(), 2u);
  EXPECT_EQ(line.points[0], (MapPoint{int32_t(1024 * 20.1f * 0.0027777778f),
                                      int32_t(1024 * 10.0f * 0.0027777778f)}));
  EXPECT_EQ(line.points[1], (MapPoint{int32_t(1024 * 25.0f * 0.0027777778f),
                                      int32_t(1024 * -5.0f * 0.0027777778f)}));
  EXPECT_EQ(line.level, 10);
  EXPECT_EQ(line.type, -1);
  EXPECT_EQ(std::u16string(line.Name()), u"Track");
  EXPECT_EQ(line.bounds,
            (RectI{line.points[0].x, line.points[1].y, line.points[1].x, line.points[0].y}));

  // The cursor has reached the end: nothing is left for a second conversion.
  EXPECT_FALSE(t.ToPolyline(10, &line));
  t.Clear();
  EXPECT_EQ(t.Count(), 0u);
}

TEST(TrackParts, CutFieldsAndAngles) {
  char text[] = " 1.5, 2.25,rest";
  float f = -1;
  double d = -1;
  char* rest = Track::CutFloat(text, &f);
  EXPECT_EQ(f, 1.5f);
  rest = Track::CutDouble(rest, &d);
  EXPECT_EQ(d, 2.25);
  f = -1;
  char* end = Track::CutFloat(rest, &f);  // no comma: nothing converted
  EXPECT_EQ(f, -1.0f);
  EXPECT_EQ(*end, '\0');

  EXPECT_EQ(GreatCircleAngle(37.5, 55.75, 37.5, 55.75), 0.0);
  EXPECT_NEAR(GreatCircleAngle(0, 0, 180, 0), 3.141592653589793, 1e-7);
  EXPECT_NEAR(GreatCircleAngle(0, 0, 0, 1), 3.141592653589793 / 180, 1e-12);
}

}  // namespace

}  // namespace nivalo
