/*
 * Compares the text of a track file with fixed strings, from the day number inside a point line up
 * to the file's name and its place on disk. The functions under test are free functions whose
 * results follow from their arguments, so the tests can run in any order. The one piece of shared
 * state is the process locale, which one test changes and puts back. Line ends and field order are
 * part of the expected text.
 */
#include "plugins/trailkeep/track_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "support/c_locale.h"
#include "support/gps_fix.h"

namespace nivalo {

namespace {

using trailkeep::TrackDateValue;

TEST(TrailkeepDateValue, Table) {
  struct Case {
    int year, month, day, hour, minute, second;
    double expected;
  };
  // Day 0 is 30 December 1899, so 1 January 1900 is 2. The times are whole quarters of a day,
  // which a double holds exactly; that is why the check below can use equality without a
  // tolerance.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},
      {1900, 1, 1, 0, 0, 0, 2.0},
      {2010, 5, 20, 12, 0, 0, 40318.5},
      {2000, 2, 29, 0, 0, 0, 36585.0},  // leap day: January and February count to the year before
      {2000, 3, 1, 6, 0, 0, 36586.25},
      {2010, 12, 31, 18, 0, 0, 40543.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(TrackDateValue(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected);
  }
}

// Longitude comes first here but second in the point line. The course and the 7 ms do not show up
// in the line: 7 ms is about 0.00000008 of a day and would turn the seventh decimal of
// 40318.5000000 into a 1.
GpsFix Fix() {
  return testing_support::FixAt(-37.5f, 55.75f)
      .Altitude(100.0f)
      .Speed(18.52f)
      .Course(90.0f)
      .Dilution(2.5f, 1.25f, 2.0f)
      .At(2010, 5, 20, 12, 0, 0, 7);
}

TEST(TrailkeepPointLine, FieldsInFileOrderWithAltitudeInFeet) {
  EXPECT_EQ(trailkeep::TrackPointLine(Fix(), 1),
            "55.750000,-37.500000,1,328.083990,40318.5000000,20-05-2010,12:00:00,18.520000,"
            "2.500000,1.250000,2.000000\r\n");
}

TEST(TrailkeepPointLine, IgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale may overwrite the string that the pointer refers to.
  std::string saved = old ? old : "C";
  bool changed = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                 std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  std::string line = trailkeep::TrackPointLine(Fix(), 0);
  // Restored before the checks, so that later tests get the old locale whatever the outcome here.
  // With a decimal comma the line would start with 55,750000 and gain extra fields.
  std::setlocale(LC_NUMERIC, saved.c_str());
  NIVALO_REQUIRE(changed, "a locale with a decimal comma (de_DE.UTF-8)");
  EXPECT_EQ(line.substr(0, 22), "55.750000,-37.500000,0");
}

TEST(TrailkeepHeader, SixLinesWithTheDescription) {
  EXPECT_EQ(trailkeep::TrackHeader("\\2010-05-20_14-03-07.plt"),
            "OziExplorer Track Point File Version 2.1\r\n"
            "WGS 84\r\n"
            "Altitude is in Feet\r\n"
            "Reserved 3\r\n"
            "0,2, 255,\\2010-05-20_14-03-07.plt,1,0,0, 255\r\n"
            "0\r\n");
}

// Readers split line 5 at commas and end it at a line break: the track name keeps to one field.
TEST(TrailkeepHeader, DescriptionStaysOneField) {
  // Each comma turns into a semicolon and CR and LF into one space each, hence the two spaces
  // after 2010 in the expected line.
  const std::string header = trailkeep::TrackHeader("\\Tracks, 2010\r\n\\a,b.plt");
  const size_t start = header.find("0,2, 255,");
  ASSERT_NE(start, std::string::npos);
  const std::string line5 = header.substr(start, header.find("\r\n", start) - start);
  EXPECT_EQ(line5, "0,2, 255,\\Tracks; 2010  \\a;b.plt,1,0,0, 255");
  EXPECT_EQ(header.substr(header.size() - 3), "0\r\n");
}

TEST(TrailkeepFileName, PrefixTimeAndSerial) {
  // tm_year counts from 1900 and tm_mon from 0, so 110 and 4 mean May 2010. Serial 1 adds no
  // suffix; serial 2 adds _2.
  std::tm t{};
  t.tm_year = 110;
  t.tm_mon = 4;
  t.tm_mday = 20;
  t.tm_hour = 14;
  t.tm_min = 3;
  t.tm_sec = 7;
  EXPECT_EQ(trailkeep::TrackFileName(u"\\", t, 1), u"\\2010-05-20_14-03-07.plt");
  EXPECT_EQ(trailkeep::TrackFileName(u"\\Storage Card\\", t, 2),
            u"\\Storage Card\\2010-05-20_14-03-07_2.plt");
  // No fixed-size buffer: a long folder is kept whole.
  std::u16string longFolder = u"\\" + std::u16string(200, u'x') + u"\\";
  EXPECT_EQ(trailkeep::TrackFileName(longFolder, t, 1), longFolder + u"2010-05-20_14-03-07.plt");
}

TEST(TrailkeepNativePath, DefaultFolderIsTheProgramsTracksFolder) {
  EXPECT_EQ(trailkeep::NativeTrackPath(u"\\", u"\\2010-05-20_14-03-07.plt", "/opt/nivalo/"),
            "/opt/nivalo/Tracks/2010-05-20_14-03-07.plt");
  EXPECT_EQ(trailkeep::NativeTrackPath(u"\\media\\Трек\\", u"\\media\\Трек\\a.plt", "/opt/nivalo/"),
            "/media/\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA/a.plt");
  EXPECT_TRUE(trailkeep::IsDefaultTracksPath(u"\\"));
  EXPECT_FALSE(trailkeep::IsDefaultTracksPath(u"\\Tracks\\"));
}

// An empty or relative tracks path is taken from the program folder, not the working directory.
TEST(TrailkeepNativePath, RelativeFoldersHangOffTheProgramFolder) {
  // An empty folder is not the default one: the file lands directly in the program folder, without
  // the Tracks part that a lone backslash brings in.
  EXPECT_EQ(trailkeep::NativeTrackPath(u"", u"2010-05-20_14-03-07.plt", "/opt/nivalo/"),
            "/opt/nivalo/2010-05-20_14-03-07.plt");
  EXPECT_EQ(trailkeep::NativeTrackPath(u"Tracks\\mine\\", u"Tracks\\mine\\a.plt", "/opt/nivalo/"),
            "/opt/nivalo/Tracks/mine/a.plt");
  EXPECT_EQ(trailkeep::NativeTrackPath(u"/var/tracks/", u"/var/tracks/a.plt", "/opt/nivalo/"),
            "/var/tracks/a.plt");
}

TEST(TrailkeepUtf8, SurrogatesAndLoneHalves) {
  // The four characters take 1, 2, 3 and 4 bytes. The last is two UTF-16 units, which have to be
  // joined before encoding; a half without its partner becomes U+FFFD.
  EXPECT_EQ(trailkeep::Utf16ToUtf8(u"a\u00e9\u20ac\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(trailkeep::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace

}  // namespace nivalo
