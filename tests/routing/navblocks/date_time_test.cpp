/*
 * Checks the calendar arithmetic behind DateTime and the day number computed straight from a fix.
 * A DateTime is filled from numbers, a GPS fix or the system clock, then compared, counted in days
 * or written back to a fix. Dates and times that fail validation leave the earlier values in
 * place, and several tests first set known values to show that. FakeClock is never passed to
 * DateTime; it stands in for the system's time and zone, so it is created before the calls that
 * read them.
 */
#include "routing/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_clock.h"
#include "support/gps_fix.h"

namespace nivalo {

using testing_support::FixAt;

TEST(LeapYear, Rules) {
  struct Case {
    int32_t year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2008, true}, {2009, false},
               {2100, false}, {2400, true}, {0, true},    {-4, true}};
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(DateTime, DayOfYearTable) {
  struct Case {
    uint32_t year;
    uint8_t month, day;
    uint32_t expected;
  } cases[] = {
      {2008, 1, 1, 1},  {2008, 2, 1, 32},    {2008, 2, 29, 60},   {2008, 3, 1, 61},
      {2009, 3, 1, 60}, {2008, 12, 31, 366}, {2009, 12, 31, 365}, {1900, 3, 1, 60},
      {2000, 3, 1, 61}, {2008, 2, 0, 0},     {2008, 0, 5, 0},     {2008, 13, 1, 0},
      {2008, 1, 32, 0},
  };
  // The fields are set directly because SetDate refuses a date such as 5 May 2010 with its day set
  // to 0. An impossible month or day gives 0, which no real date has. 1 March 2008 is 31 + 29 + 1
  // = 61, and 60 in 2009.
  for (const auto& c : cases) {
    DateTime d;
    d.year = c.year;
    d.month = c.month;
    d.day = c.day;
    EXPECT_EQ(d.DayOfYear(), c.expected) << c.year << "-" << int(c.month) << "-" << int(c.day);
  }
}

// The day count gives every date of a leap year one day more than a plain count; differences
// are exact within one kind of year and one day off across kinds, which the sun position uses
// as it is.
TEST(DateTime, DaysBetweenKeepsTheLeapYearCount) {
  struct Case {
    DateTime a, b;
    int32_t expected;
  } cases[] = {
      {{2008, 3, 1}, {2008, 1, 1}, 60},
      {{2009, 3, 1}, {2009, 1, 1}, 59},
      {{2010, 5, 20}, {2009, 5, 20}, 365},
      {{2012, 6, 1}, {2008, 6, 1}, 1461},  // both leap years: exact
      {{2008, 1, 1}, {2007, 1, 1}, 366},   // into a leap year: one more than the plain 365
      {{2009, 1, 1}, {2008, 1, 1}, 365},   // out of a leap year: one less than the plain 366
      {{2007, 1, 1}, {2008, 1, 1}, -366},
      {{1900, 1, 1}, {1900, 1, 1}, 0},
      {{1899, 12, 31}, {1900, 1, 1}, -1},
  };
  // The result is a minus b, negative when a is the earlier date: swapping 2008 and 2007 turns 366
  // into -366.
  for (const auto& c : cases)
    EXPECT_EQ(c.a.DaysBetween(c.b), c.expected)
        << c.a.year << "-" << int(c.a.month) << "-" << int(c.a.day) << " minus " << c.b.year << "-"
        << int(c.b.month) << "-" << int(c.b.day);

  DateTime invalid;
  invalid.month = 0;  // an invalid date contributes a day of year of 0
  // The default date is 1 January 1900, which counts as day 1; with month 0 it counts as day 0.
  // The difference is therefore 5 - 0 = 5, not the 4 days from 1 January.
  EXPECT_EQ(DateTime(1900, 1, 5).DaysBetween(invalid), 5);
}

TEST(DateTime, ConstructionResetAndSetters) {
  DateTime d(2010, 0, 20);  // a zero month leaves the reset value
  EXPECT_EQ(d.year, 1900u);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.millisecond, 0);

  EXPECT_FALSE(d.SetDate(2010, 5, 0));
  EXPECT_TRUE(d.SetDate(2010, 5, 20));
  EXPECT_EQ(d.year, 2010u);

  ASSERT_TRUE(d.SetTime(23, 59, 59, 999));
  // Each call breaks one limit by one and passes zeros for the rest. The checks below still find
  // 23:59:59.999, so a refused time changes no field, not even the valid ones.
  EXPECT_FALSE(d.SetTime(24, 0, 0, 0));
  EXPECT_FALSE(d.SetTime(0, 60, 0, 0));
  EXPECT_FALSE(d.SetTime(0, 0, 60, 0));
  EXPECT_FALSE(d.SetTime(0, 0, 0, 1000));
  EXPECT_EQ(d.hour, 23);
  EXPECT_EQ(d.minute, 59);
  EXPECT_EQ(d.second, 59);
  EXPECT_EQ(d.millisecond, 999);

  d.zone = 3;
  d.daylight = 1;
  d.Reset();
  EXPECT_EQ(d.year, 1900u);
  EXPECT_EQ(d.hour, 0);
  EXPECT_EQ(d.zone, 0);
  EXPECT_EQ(d.daylight, 0);
  EXPECT_EQ(d.millisecond, 999);  // not part of the reset
}

TEST(DateTime, IsLaterDateComparesDatesOnly) {
  DateTime a(2010, 5, 20), b(2010, 5, 20);
  a.SetTime(23, 0, 0, 0);
  EXPECT_FALSE(a.IsLaterDate(b));
  EXPECT_FALSE(b.IsLaterDate(a));
  EXPECT_TRUE(DateTime(2010, 5, 21).IsLaterDate(b));
  // Day 1 is less than day 31, so the month has to decide before the day. In the last check month
  // and day are both larger, yet the earlier year wins.
  EXPECT_TRUE(DateTime(2010, 6, 1).IsLaterDate(DateTime(2010, 5, 31)));
  EXPECT_TRUE(DateTime(2011, 1, 1).IsLaterDate(DateTime(2010, 12, 31)));
  EXPECT_FALSE(DateTime(2009, 12, 31).IsLaterDate(b));
}

TEST(DateTime, FixRoundTripKeepsOtherFields) {
  GpsFix fix = FixAt(37.6f, 55.75f).At(2010, 5, 20, 14, 3, 7, 250);
  DateTime d;
  // Preset to tell three outcomes apart: 500 would mean untouched, 250 taken from the fix, and the
  // expected 0 means cleared. StoreToFix in turn leaves the fraction of its target alone, so parts
  // of a second do not survive the round trip.
  d.millisecond = 500;
  d.SetFromFix(fix);
  EXPECT_EQ(d.year, 2010u);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 20);
  EXPECT_EQ(d.hour, 14);
  EXPECT_EQ(d.minute, 3);
  EXPECT_EQ(d.second, 7);
  EXPECT_EQ(d.millisecond, 0);

  GpsFix out = FixAt(37.6f, 55.75f).Speed(42).At(1999, 1, 1, 0, 0, 0, 777);
  d.StoreToFix(out);
  EXPECT_EQ(out.year, 2010);
  EXPECT_EQ(out.month, 5);
  EXPECT_EQ(out.day, 20);
  EXPECT_EQ(out.hour, 14);
  EXPECT_EQ(out.minute, 3);
  EXPECT_EQ(out.second, 7);
  EXPECT_EQ(out.fraction, 777);
  EXPECT_EQ(out.speed, 42.0f);
  EXPECT_EQ(out.latitude, 55.75f);
}

TEST(DateTime, ZoneFromLongitude) {
  struct Case {
    int32_t longitude;
    int8_t zone;
  } cases[] = {{37, 2}, {-75, -5}, {200, -11},  {-200, 11}, {180, -12}, {0, 0},
               {14, 0}, {15, 1},   {-179, -11}, {359, -1},  {540, -12}, {-14, 0}};
  // The expected zones come from dividing by 15, dropping the remainder, and only then wrapping by
  // 24 hours into -12 to 11. For 200 that is 13, then -11; wrapping the degrees to -160 first
  // would give -10. Likewise 359 gives 23, then -1.
  for (const auto& c : cases) {
    DateTime d;
    d.SetZoneFromLongitude(c.longitude);
    EXPECT_EQ(d.zone, c.zone) << c.longitude;
  }
}

TEST(DateTime, ZoneFromSystem) {
  testing_support::FakeClock clock;
  struct Case {
    int32_t bias;
    bool daylight;
    int8_t zone;
    uint8_t flag;
  } cases[] = {
      {-180, false, 3, 0},  {300, true, -5, 1},  {0, false, 0, 0}, {-660, false, 11, 0},
      {720, false, -12, 0}, {-330, false, 5, 0},  // half-hour zones truncate toward zero
      {-780, true, 7, 1},                         // +13 is out of range: the zone stays
  };
  for (const auto& c : cases) {
    clock.SetZone({c.bias, c.daylight});
    DateTime d;
    // A start value that shows whether the zone was written. The bias is in minutes and positive
    // west of Greenwich, so -180 is zone 3. For -780 the 7 remains, but the daylight flag is still
    // updated.
    d.zone = 7;
    d.SetZoneFromSystem();
    EXPECT_EQ(d.zone, c.zone) << c.bias;
    EXPECT_EQ(d.daylight, c.flag) << c.bias;
  }
}

TEST(DateTime, FromSystemTimeTakesValidPartsOnly) {
  testing_support::FakeClock clock;
  clock.SetZone({-180, false});
  // The third number is the day of the week, so 20 is the day. The hour stays 12 although the zone
  // becomes 3: the offset is recorded, not added.
  clock.SetUtc({2010, 5, 4, 20, 12, 30, 15, 250});
  DateTime d;
  d.SetFromSystemTime();
  EXPECT_EQ(d.year, 2010u);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 20);
  EXPECT_EQ(d.hour, 12);
  EXPECT_EQ(d.minute, 30);
  EXPECT_EQ(d.second, 15);
  EXPECT_EQ(d.millisecond, 250);
  EXPECT_EQ(d.zone, 3);

  clock.SetUtc({2011, 0, 0, 0, 24, 0, 0, 0});  // neither date nor time is valid
  d.SetFromSystemTime();
  EXPECT_EQ(d.year, 2010u);
  EXPECT_EQ(d.hour, 12);
}

TEST(OleDate, FromFixTable) {
  struct Case {
    GpsFix fix;
    double expected;
  } cases[] = {
      {FixAt(37.6f, 55.75f).At(1899, 12, 30, 0, 0, 0), 0.0},
      {FixAt(37.6f, 55.75f).At(1900, 1, 1, 12, 0, 0), 2.5},
      {FixAt(37.6f, 55.75f).At(1900, 3, 1, 0, 0, 0), 61.0},
      {FixAt(37.6f, 55.75f).At(2000, 2, 29, 0, 0, 0), 36585.0},
      {FixAt(37.6f, 55.75f).At(2000, 3, 1, 6, 0, 0), 36586.25},
      {FixAt(37.6f, 55.75f).At(2008, 12, 31, 23, 59, 59), 39813.99998842592},
      {FixAt(37.6f, 55.75f).At(2010, 5, 20, 12, 0, 0, 500), 40318.500005787035},
      // Track files store dates as such values; 40318.5 is noon of 20 May 2010.
      {FixAt(37.6f, 55.75f).At(2010, 5, 20, 12, 0, 0), 40318.5},
      {FixAt(37.6f, 55.75f).At(2026, 12, 17, 1, 53, 26), 46373.07877314815},
  };
  // The tolerance of 1e-9 day is under a tenth of a millisecond, so the 500 ms case, which adds
  // about 0.0000058, is really tested. 1 March 1900 is 2 + 31 + 28 = 61, as 1900 has no leap day.
  for (const auto& c : cases)
    EXPECT_NEAR(OleDateFromFix(c.fix), c.expected, 1e-9)
        << c.fix.year << "-" << int(c.fix.month) << "-" << int(c.fix.day);
}

TEST(OleDate, DamagedRecordsStayDefined) {
  // Only a finite result is asked for, not a particular date. Months 255 and 0 lie on both sides
  // of 1 to 12, and the years are the two ends of int32_t, where 32-bit arithmetic overflows most
  // easily.
  GpsFix f = FixAt(37.6f, 55.75f).At(INT32_MAX, 255, 255, 255, 255, 255, 65535);
  EXPECT_TRUE(std::isfinite(OleDateFromFix(f)));
  f.year = INT32_MIN;
  f.month = 0;
  EXPECT_TRUE(std::isfinite(OleDateFromFix(f)));
}

}  // namespace nivalo
