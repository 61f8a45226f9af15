// Degrees, coordinates, times of day, durations and the great-circle distance.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/geo_format.h"

namespace nivalo {

namespace {

std::u16string Degrees(float v, bool minutes, bool seconds) {
  char16_t out[32];
  FormatDegrees(v, out, 32, minutes, seconds);
  return out;
}

TEST(FormatDegrees, RoundsCarriesAndShowsWhatIsAsked) {
  struct Case {
    float value;
    bool minutes, seconds;
    const char16_t* text;
  } cases[] = {
      {55.9999999f, true, true, u"56°00'00\""},  // seconds round up and carry twice
      {12.5f, false, false, u"12°30'"},          // no seconds part when it is 0
      {12.0f, false, false, u"12°"},
      {12.0f, true, false, u"12°00'"},
      {12.0f, false, true, u"12°"},              // seconds only with both flags
      {55.75f, true, true, u"55°45'00\""},
      {-37.5f, true, true, u"-37°30'00\""},
      {0.0f, true, true, u"0°00'00\""},
      {359.99999f, true, true, u"0°00'00\""},    // 360 wraps to 0
      {1.0f + 1.0f / 3600.0f, false, false, u"1°00'01\""},  // seconds force the minutes
      {10.0f + 5.0f / 60.0f, true, true, u"10°05'00\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Degrees(c.value, c.minutes, c.seconds), c.text) << c.value;
  }
}

TEST(FormatDegrees, StaysInsideTheBuffer) {
  // The array is one element longer than the size passed, so out[5] is a guard. Four characters
  // and the terminator fill indexes 0 to 4, and the '#' behind them must survive.
  char16_t out[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  FormatDegrees(123.5f, out, 5, true, true);  // "123°30'00\"" cut to 4 characters
  EXPECT_EQ(std::u16string(out), u"123°");
  EXPECT_EQ(out[5], u'#');
  EXPECT_EQ(Degrees(1e30f, true, true).substr(0, 1), u"1");  // huge values do not overflow
  EXPECT_EQ(Degrees(NAN, false, false), u"0°");
}

// A southern latitude loses its sign to the hemisphere word, but a negative longitude keeps it.
// Zero counts as north and east, and 180 already counts as west: 360 - 180 is 180 again.
TEST(FormatLatLon, HemisphereWords) {
  struct Case {
    float lat, lon;
    const char16_t* text;
  } cases[] = {
      {55.75f, 37.5f, u"55°45'00\" с.ш.\n37°30'00\" в.д.\n"},
      {-33.5f, 18.25f, u"33°30'00\" ю.ш.\n18°15'00\" в.д.\n"},
      {0.0f, 0.0f, u"0°00'00\" с.ш.\n0°00'00\" в.д.\n"},
      {10.0f, 190.0f, u"10°00'00\" с.ш.\n170°00'00\" з.д.\n"},   // 360 - lon
      {10.0f, 180.0f, u"10°00'00\" с.ш.\n180°00'00\" з.д.\n"},
      {10.0f, -70.5f, u"10°00'00\" с.ш.\n-70°30'00\" з.д.\n"},  // written as it is
  };
  for (const Case& c : cases) {
    char16_t out[64];
    FormatLatLon(c.lat, c.lon, out, 64);
    EXPECT_EQ(std::u16string(out), c.text) << c.lat << " " << c.lon;
  }
}

TEST(FormatTimeOfDay, PadsEveryField) {
  platform::SystemTime t;
  t.hour = 7;
  t.minute = 5;
  t.second = 9;
  char16_t out[16];
  FormatTimeOfDay(t, out, 16, false);
  EXPECT_EQ(std::u16string(out), u"07:05:09");
  // The last argument drops the seconds; the hour and minute keep their leading zeros.
  FormatTimeOfDay(t, out, 16, true);
  EXPECT_EQ(std::u16string(out), u"07:05");
  t.hour = 23;
  t.minute = 59;
  FormatTimeOfDay(t, out, 16, true);
  EXPECT_EQ(std::u16string(out), u"23:59");
}

// The size of the value picks the layout: under a minute plain seconds, under an hour mm:ss with a
// unit, from 3600 on hh:mm:ss. So 3725 = 3600 + 2 * 60 + 5 reads 01:02:05. Fractions are cut, not
// rounded (5.9 gives 5), and the hours may grow past two digits. Without seconds, 45 leaves an
// empty text.
TEST(FormatDuration, Table) {
  struct Case {
    float seconds;
    bool noSeconds;
    const char16_t* text;
  } cases[] = {
      {45.0f, false, u"45 c"},     {125.0f, false, u"02:05 c"}, {3725.0f, false, u"01:02:05"},
      {3605.0f, false, u"01:00:05"}, {0.0f, false, u"0 c"},     {5.9f, false, u"5 c"},
      {60.0f, false, u"01:00 c"},  {3600.0f, false, u"01:00:00"},
      {360000.0f, false, u"100:00:00"},
      {125.0f, true, u"02"},       {3725.0f, true, u"01:02"},   {45.0f, true, u""},
      {-10.0f, false, u"0 c"},     // a negative duration counts as none
      {NAN, false, u"0 c"},
  };
  for (const Case& c : cases) {
    char16_t out[32];
    FormatDuration(c.seconds, out, 32, c.noSeconds);
    EXPECT_EQ(std::u16string(out), c.text) << c.seconds;
  }
}

TEST(AddSecondsToTime, WrapsAtMidnightAndKeepsTheDate) {
  platform::SystemTime t{2026, 12, 4, 17, 23, 59, 30, 250};
  AddSecondsToTime(t, 45);
  EXPECT_EQ(t, (platform::SystemTime{2026, 12, 4, 17, 0, 0, 15, 250}));
  // Three whole days vanish and 3661 s is 1 h 1 min 1 s, so 00:00:15 becomes 01:01:16; the date
  // and the milliseconds stay as they were.
  AddSecondsToTime(t, 3 * 86400 + 3661);
  EXPECT_EQ(t, (platform::SystemTime{2026, 12, 4, 17, 1, 1, 16, 250}));
  AddSecondsToTime(t, 0);
  EXPECT_EQ(t.hour, 1);
}

TEST(GreatCircleDistance, Table) {
  // Points are written {longitude, latitude}, as the pole pair {0, 90} and {0, -90} shows. Equal
  // and opposite points are the two ends of the range, where rounding can push the argument of an
  // inverse trigonometric function past 1 and turn the result into NaN.
  const float half = 20011946.0f;  // half the circumference of the kEarthRadius sphere
  EXPECT_EQ(GreatCircleDistance({37.5f, 55.75f}, {37.5f, 55.75f}), 0.0f);
  EXPECT_EQ(GreatCircleDistance({0.0f, 0.0f}, {0.0f, 0.0f}), 0.0f);
  EXPECT_FLOAT_EQ(GreatCircleDistance({0.0f, 0.0f}, {180.0f, 0.0f}), half);
  EXPECT_FLOAT_EQ(GreatCircleDistance({10.0f, 30.0f}, {-170.0f, -30.0f}), half);
  EXPECT_FLOAT_EQ(GreatCircleDistance({0.0f, 90.0f}, {0.0f, -90.0f}), half);
  // One degree of longitude on the equator: kEarthRadius * pi / 180.
  EXPECT_NEAR(GreatCircleDistance({0.0f, 0.0f}, {1.0f, 0.0f}), 111177.5f, 1.0f);
  // Moscow to St Petersburg, about 634 km on this sphere.
  EXPECT_NEAR(GreatCircleDistance({37.62f, 55.75f}, {30.32f, 59.94f}), 633000.0f, 3000.0f);
}

}  // namespace

}  // namespace nivalo
