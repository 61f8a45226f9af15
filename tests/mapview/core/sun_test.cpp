// The sun's position for known dates and places, and the automatic day/night skin switch
// driven by it, with a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mapview/map_view.h"
#include "mapview/sun.h"
#include "support/fake_clock.h"
#include "support/view_fixes.h"

namespace nivalo {
namespace {

using testing_support::FakeClock;

using testing_support::FixAt;

TEST(Sun, CalendarHelpers) {
  EXPECT_DOUBLE_EQ(SunCalculator::JulianDay(2000, 1, 1), 2451544.5);
  EXPECT_DOUBLE_EQ(SunCalculator::JulianDay(1980, 1, 1), 2444239.5);
  EXPECT_DOUBLE_EQ(SunCalculator::JulianDay(1582, 10, 4), 2299159.5);  // Julian calendar
  DateTime d(2008, 6, 21);
  d.SetTime(9, 30, 36, 0);
  EXPECT_DOUBLE_EQ(SunCalculator::DecimalHours(d), 9.51);
  EXPECT_FLOAT_EQ(SunCalculator::MachineEpsilon(), std::ldexp(1.0f, -24));
  EXPECT_DOUBLE_EQ(SunCalculator().epsilon, std::ldexp(1.0, -23));
}

TEST(Sun, WorkedValuesInMoscow) {
  struct Case {
    int month, day, hour;
    double altitude;
  } cases[] = {{6, 21, 9, 57.0}, {12, 21, 18, -41.0}};
  for (const Case& c : cases) {
    SunTimer timer;
    const GpsFix fix = FixAt(37.6f, 55.75f).At(2008, uint8_t(c.month), uint8_t(c.day), uint8_t(c.hour));
    DateTime used;
    timer.ComputeSun(fix.longitude, fix.latitude, &fix, &used);
    SCOPED_TRACE(c.month);
    EXPECT_NEAR(timer.sun.horizon.altitude, c.altitude, 1.0);
    EXPECT_EQ(used.month, c.month);
    const HorizonPosition& h = timer.sun.horizon;
    EXPECT_NEAR(h.sinAltitude, std::sin(h.altitude * M_PI / 180), 1e-9);
    EXPECT_NEAR(h.sinAzimuth * h.sinAzimuth + h.cosAzimuth * h.cosAzimuth, 1.0, 1e-9);
  }
  // In the June morning the sun is in the south-east, before the meridian.
  SunTimer timer;
  const GpsFix fix = FixAt(37.6f, 55.75f).At(2008, 6, 21, 7);
  timer.ComputeSun(fix.longitude, fix.latitude, &fix, nullptr);
  EXPECT_GT(timer.sun.horizon.azimuth, 90.0);
  EXPECT_LT(timer.sun.horizon.azimuth, 180.0);
  // The declination in June is near the obliquity.
  EXPECT_NEAR(timer.sun.declination, 23.44, 0.1);
}

TEST(Sun, AtThePoleTheAltitudeIsTheDeclination) {
  SunCalculator sun;
  for (double h : {0.0, 5.0, 13.0}) {
    const HorizonPosition north = sun.ToHorizon(h, 20.0, 90.0);
    EXPECT_NEAR(north.altitude, 20.0, 1e-9);
    const HorizonPosition south = sun.ToHorizon(h, 20.0, -90.0);
    EXPECT_NEAR(south.altitude, -20.0, 1e-9);
  }
  // Straight overhead: the clamped branch.
  const HorizonPosition zenith = sun.ToHorizon(0, 10.0, 10.0);
  EXPECT_EQ(zenith.altitude, 90);
}

TEST(Sun, WithoutAFixTheSystemTimeIsUsed) {
  FakeClock clock(1000);
  clock.SetUtc(platform::SystemTime{2008, 6, 6, 21, 9, 0, 0, 0});
  SunTimer timer;
  DateTime used;
  timer.ComputeSun(37.6f, 55.75f, nullptr, &used);
  EXPECT_EQ(used.year, 2008u);
  EXPECT_NEAR(timer.sun.horizon.altitude, 57.0, 1.0);
}

// The day/night switch as the program reaches it: fixes through the fix handler, checks at the
// frame ticks.
class DayNight : public ::testing::Test {
 protected:
  FakeClock clock{5000};
  MapView view{nullptr, nullptr, "", u""};
  std::vector<int32_t> switches;

  void SetUp() override {
    view.SetSkinChangedCallback([this](int32_t skin) { switches.push_back(skin); });
  }
  void Receive(const GpsFix& fix) { view.OnGpsFix(fix, 1000); }
};

const GpsFix kSummerMorning = FixAt(37.6f, 55.75f).At(2008, 6, 21, 9);
const GpsFix kWinterEvening = FixAt(37.6f, 55.75f).At(2008, 12, 21, 18);

TEST_F(DayNight, TheSunDecidesAndOnlyAChangeCallsBack) {
  Receive(kSummerMorning);
  EXPECT_EQ(view.UpdateDayNightSkin(0), 1);
  EXPECT_EQ(view.State().skin->Current(), MapSkin::kDay);
  EXPECT_EQ(view.IsDaySkin(), 1);
  EXPECT_EQ(view.UpdateDayNightSkin(0), 0);  // already day: no callback

  Receive(kWinterEvening);
  EXPECT_EQ(view.UpdateDayNightSkin(0), 1);
  EXPECT_EQ(view.IsDaySkin(), 0);
  EXPECT_EQ(switches, (std::vector<int32_t>{MapSkin::kDay, MapSkin::kNight}));
}

TEST_F(DayNight, TimedChecksWaitForTheIntervalAndAValidFix) {
  // Before the first fix a due check finds no valid fix: it changes nothing.
  EXPECT_EQ(view.UpdateDayNightSkin(200000), 0);
  EXPECT_EQ(view.State().skin->Current(), MapSkin::kNone);
  // The first fix is checked at once, though the timer is not due.
  Receive(kSummerMorning);
  EXPECT_EQ(view.UpdateDayNightSkin(230000), 1);
  EXPECT_EQ(view.IsDaySkin(), 1);
  // Later fixes wait for the interval of two minutes from the last timed check.
  Receive(kWinterEvening);
  EXPECT_EQ(view.UpdateDayNightSkin(260000), 0);
  EXPECT_EQ(view.IsDaySkin(), 1);
  EXPECT_EQ(view.UpdateDayNightSkin(200000 + 120001), 1);
  EXPECT_EQ(view.IsDaySkin(), 0);
  EXPECT_EQ(switches, (std::vector<int32_t>{MapSkin::kDay, MapSkin::kNight}));
}

// The user's setting "autochangeskin" off: the program clears the skin's flag, and no check
// switches the skin, not even one on demand.
TEST_F(DayNight, AutomaticChangeOffSwitchesNothing) {
  view.SetSkinAutoChange(false);
  Receive(kSummerMorning);
  EXPECT_EQ(view.UpdateDayNightSkin(0), 0);
  EXPECT_EQ(view.UpdateDayNightSkin(200000), 0);
  EXPECT_EQ(view.State().skin->Current(), MapSkin::kNone);
  EXPECT_TRUE(switches.empty());
}

// Switched on before any fix (tick 0), the check takes its fallback position (30 E, 60 N;
// nothing moves it yet) and the system's time.
TEST_F(DayNight, OnDemandWithoutAFixUsesTheKeptPositionAndTheSystemTime) {
  struct Case {
    uint16_t hour;
    int32_t skin;
  } cases[] = {{12, MapSkin::kDay}, {18, MapSkin::kNight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    clock.SetUtc(platform::SystemTime{2008, 12, 0, 21, c.hour, 0, 0, 0});
    view.UpdateDayNightSkin(0);
    EXPECT_EQ(view.State().skin->Current(), c.skin);
  }
}

TEST_F(DayNight, OnTimerRepaintsForASkinChange) {
  Receive(kSummerMorning);
  EXPECT_TRUE(view.OnTimer(300000));   // flat view: no sun disc, but the day skin came in
  EXPECT_FALSE(view.OnTimer(300001));  // nothing due
}

TEST_F(DayNight, TheFirstFixForcesOneCheck) {
  EXPECT_EQ(view.UpdateDayNightSkin(100), 0);  // due, but no fix yet: the timer waits
  EXPECT_EQ(view.Tracker().FirstFixState(), 0);
  Receive(kSummerMorning);
  EXPECT_EQ(view.Tracker().FirstFixState(), 1);
  EXPECT_EQ(view.UpdateDayNightSkin(200), 1);
  EXPECT_EQ(view.Tracker().FirstFixState(), 2);
  // Only the first: a later fix waits for the timer.
  Receive(kWinterEvening);
  EXPECT_EQ(view.UpdateDayNightSkin(300), 0);
  EXPECT_EQ(view.IsDaySkin(), 1);
}

// The tilted view's sun stands where the last fix's time puts it; before a fix the system's
// time decides.
TEST_F(DayNight, TheSunOfTheTiltedViewTakesTheFixTime) {
  clock.SetUtc(platform::SystemTime{2008, 12, 0, 21, 22, 0, 0, 0});  // a winter night
  view.Camera().SetCentreDegrees(37.6f, 55.75f);
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetTiltAngle(80);
  POINT p;
  view.UpdateView(1, nullptr);
  view.GetSunScreenPoint(&p, nullptr);
  EXPECT_LT(view.State().sunDirection[2], 0);
  view.OnGpsFix(FixAt(37.6f, 55.75f).At(2008, 6, 21, 9), 1000);  // a summer morning
  view.UpdateView(1, nullptr);
  view.GetSunScreenPoint(&p, nullptr);
  EXPECT_GT(view.State().sunDirection[2], 0);
}

}  // namespace
}  // namespace nivalo
