#include "routing/position_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/geo_format.h"
#include "log_capture.h"

namespace nivalo {

using navblocks_test::LogCapture;

namespace {

constexpr double kPi = 3.141592653589793;
// Metres per degree on the program's sphere.
constexpr double kMetresPerDegree = kEarthRadius * kPi / 180.0;
// Metres per map unit at zoom 26 along y; near the equator the same along x.
constexpr float kKy = 40023888.0f / 67108864.0f;
constexpr float kKx = kKy;

// A recorded drive near the equator (where float degrees resolve millimetres): one fix a second
// moving `metres` along the heading (degrees counter-clockwise from east).
struct Drive {
  double lon = 0.5, lat = 0.25;
  Vector3f Next(double metres, double headingDeg) {
    lon += metres * std::cos(headingDeg * kPi / 180) / kMetresPerDegree;
    lat += metres * std::sin(headingDeg * kPi / 180) / kMetresPerDegree;
    return Here();
  }
  Vector3f Here() const { return {float(lon), float(lat), 0.0f}; }
};

}  // namespace

TEST(MovingAverage, WindowAndAverage) {
  MovingAverage m;
  EXPECT_EQ(m.Window(), 8);
  m.SetWindow(1);
  EXPECT_EQ(m.Window(), 3);
  m.SetWindow(4);
  EXPECT_EQ(m.Window(), 4);

  m.SetWindow(3);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Last(), 0.0f);
  EXPECT_FLOAT_EQ(m.Push(1), 1.0f);
  EXPECT_FLOAT_EQ(m.Push(2), 1.5f);
  EXPECT_FLOAT_EQ(m.Push(3), 2.0f);
  EXPECT_FLOAT_EQ(m.Push(4), 3.0f);  // 1 dropped
  EXPECT_FLOAT_EQ(m.Average(), 3.0f);
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(m.Last(), 4.0f);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Window(), 3);
}

TEST(MovingAverage, PushAndAverageLast) {
  MovingAverage m;
  m.SetWindow(16);
  m.Push(10);
  m.Push(20);
  EXPECT_EQ(m.PushAndAverageLast(99, 15), 99.0f);  // fewer than 3 stored: the value itself
  EXPECT_EQ(m.Count(), 3);

  m.Clear();
  for (int i = 1; i <= 10; ++i) m.Push(float(i));
  // n = 15 is cut to the 11 samples there are after the push.
  EXPECT_FLOAT_EQ(m.PushAndAverageLast(11, 15), 66.0f / 11);
  EXPECT_FLOAT_EQ(m.PushAndAverageLast(12, 3), (10 + 11 + 12) / 3.0f);
  EXPECT_EQ(m.PushAndAverageLast(7, 1), 7.0f);

  // Once wrapped the walk back crosses slot 0 to the end of the ring.
  m.SetWindow(4);
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) m.Push(v);  // ring 5 2 3 4, newest slot 0
  EXPECT_FLOAT_EQ(m.PushAndAverageLast(6, 3), (4 + 5 + 6) / 3.0f);
  EXPECT_FLOAT_EQ(m.PushAndAverageLast(7, 99), (4 + 5 + 6 + 7) / 4.0f);
}

TEST(PositionFilter, Conversions) {
  struct Case {
    float lon, lat;
    int32_t x, y;
  } cases[] = {{1.0f, -1.0f, 186413, -186413},
               {37.5f, 55.75f, 6990507, 10392553},  // single precision
               {0.0f, 0.0f, 0, 0},
               {-180.0f, 90.0f, -33554432, 16777216}};
  for (const auto& c : cases) {
    const Vector3i u = DegreesToUnits(c.lon, c.lat, 26);
    EXPECT_EQ(u.x, c.x) << c.lon;
    EXPECT_EQ(u.y, c.y) << c.lat;
  }
  EXPECT_EQ(ScaleVector3({10, -10, 3}, 0.55f), (Vector3i{5, -5, 1}));
  EXPECT_EQ(DivideVector3({10, -10, 9}, 3.0f), (Vector3i{3, -3, 3}));
}

TEST(PositionFilter, HeadingsStayUnwrappedNearThePrevious) {
  const Vector3f a{0, 0, 0};
  EXPECT_NEAR(PositionFilter::HeadingFromMovement(350, a, {1, 0.17633f, 0}, 1, 1), 370.0f, 0.01f);
  EXPECT_NEAR(PositionFilter::HeadingFromMovement(10, a, {1, -0.17633f, 0}, 1, 1), -10.0f, 0.01f);
  EXPECT_NEAR(PositionFilter::HeadingFromMovement(725, a, {0, 1, 0}, 1, 1), 810.0f, 0.01f);
  EXPECT_EQ(PositionFilter::HeadingFromMovement(123, a, a, 1, 1), 123.0f);   // no movement
  EXPECT_NEAR(PositionFilter::HeadingFromVector(0, -5, 0), -180.0f, 1e-4f);  // half a turn: below
  EXPECT_NEAR(PositionFilter::HeadingFromVector(0, 0, -7), -90.0f, 1e-4f);
  EXPECT_NEAR(PositionFilter::HeadingFromVector(0, INT32_MIN, INT32_MIN), -135.0f, 1e-3f);
  EXPECT_EQ(PositionFilter::HeadingFromVector(42, 0, 0), 42.0f);
}

// The number of movement headings averaged depends on the speed when the measured movement
// agrees with it: 15 below 7 km/h, 7 below 15, 3 below 20, else 1.
TEST(PositionFilter, HeadingSmoothingDependsOnSpeed) {
  struct Case {
    float kmh;
    float expected;  // after 20 fixes east and one north
  } cases[] = {{50, 90.0f}, {18, 30.0f}, {10, 90.0f / 7}, {6, 6.0f}};
  for (const auto& c : cases) {
    PositionFilter f;
    Drive d;
    const double step = c.kmh / 3.6;
    float heading = 45;
    f.Step(d.Here(), c.kmh, heading, kKx, kKy, 1000);
    for (int i = 0; i < 20; ++i) {
      heading = 45;  // the receiver's course: ignored while the movement agrees with the speed
      f.Step(d.Next(step, 0), c.kmh, heading, kKx, kKy, 1000);
      EXPECT_NEAR(heading, 0.0f, 0.05f) << c.kmh << " km/h, fix " << i;
    }
    heading = 45;
    f.Step(d.Next(step, 90), c.kmh, heading, kKx, kKy, 1000);
    EXPECT_NEAR(heading, c.expected, 0.05f) << c.kmh << " km/h";
    EXPECT_NEAR(f.MeasuredDistance(), step, 0.01) << c.kmh << " km/h";
  }
}

TEST(PositionFilter, MovementThatDisagreesWithTheSpeedTakesTheReceiverHeading) {
  PositionFilter f;
  Drive d;
  float heading = 0;
  f.Step(d.Here(), 50, heading, kKx, kKy, 1000);
  heading = 33;
  f.Step(d.Next(30, 0), 50, heading, kKx, kKy, 1000);  // 30 m in a second at 50 km/h
  EXPECT_FLOAT_EQ(heading, 33.0f);
}

TEST(PositionFilter, HeadingsAcrossNorthEastAverageUnwrapped) {
  PositionFilter f;
  Drive d;
  const double step = 18 / 3.6;  // 3 headings averaged
  float heading = 350;
  f.Step(d.Here(), 18, heading, kKx, kKy, 1000);
  for (int i = 0; i < 4; ++i) {
    heading = 350;
    f.Step(d.Next(step, 350), 18, heading, kKx, kKy, 1000);
  }
  heading = 350;
  f.Step(d.Next(step, 10), 18, heading, kKx, kKy, 1000);
  EXPECT_NEAR(heading, (350 + 350 + 370) / 3.0f, 0.05f);  // not (350 + 350 + 10) / 3
}

TEST(PositionFilter, PredictsTwoIntervalsAhead) {
  PositionFilter f;
  Drive d;
  const double step = 50 / 3.6;
  float heading = 0;
  EXPECT_FALSE(f.Step(d.Here(), 50, heading, kKx, kKy, 1000));  // first fix: taken as it is
  EXPECT_EQ(f.Current(), f.Measured());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.Step(d.Next(step, 0), 50, heading, kKx, kKy, 1000));
  // Constant velocity: two seconds of travel ahead of the measured position.
  const double ahead = 2 * (50 * 0.2777778) / kKx;
  EXPECT_NEAR(f.Offset().x, ahead, 2.0);
  EXPECT_EQ(f.Offset().y, 0);
  EXPECT_EQ(f.Current().x, f.Measured().x + f.Offset().x);
  EXPECT_NEAR(f.DegreesX(), f.Current().x * 360.0 / 67108864.0, 1e-6);
  EXPECT_FLOAT_EQ(f.AverageSpeed(), 50.0f);
  EXPECT_TRUE(f.HasHistory());

  // Half-second fixes predict one second ahead.
  PositionFilter g;
  Drive e;
  g.Step(e.Here(), 50, heading, kKx, kKy, 500);
  for (int i = 0; i < 5; ++i) g.Step(e.Next(step / 2, 0), 50, heading, kKx, kKy, 500);
  EXPECT_NEAR(g.Offset().x, ahead / 2, 2.0);
}

TEST(PositionFilter, JitterBackwardsKeepsTheFilteredPosition) {
  LogCapture log;
  PositionFilter f;
  Drive d;
  const double step = 50 / 3.6;
  float heading = 0;
  f.Step(d.Here(), 50, heading, kKx, kKy, 1000);
  for (int i = 0; i < 5; ++i) f.Step(d.Next(step, 0), 50, heading, kKx, kKy, 1000);
  const Vector3i before = f.Current();

  heading = 0;
  EXPECT_FALSE(f.Step(d.Next(-10, 0), 50, heading, kKx, kKy, 1000));  // 10 m back
  EXPECT_TRUE(log.Contains("turn back position\n"));
  EXPECT_EQ(f.Current(), before);
}

TEST(PositionFilter, SlowWithoutMovementTakesTheMeasurement) {
  PositionFilter f;
  Drive d;
  float heading = 77;
  f.Step(d.Here(), 3, heading, kKx, kKy, 1000);
  for (int i = 0; i < 5; ++i) {
    heading = 77.0f + i;
    f.Step(d.Here(), 3, heading, kKx, kKy, 1000);
    EXPECT_EQ(heading, 77.0f + i);  // unsmoothed
    EXPECT_EQ(f.Current(), f.Measured());
    EXPECT_EQ(f.MeasuredDistance(), 0.0f);
  }
  EXPECT_EQ(f.LastHeading(), 81.0f);
  EXPECT_EQ(f.LastSpeed(), 3.0f);
}

TEST(PositionFilter, StickPositionTurnBackRules) {
  LogCapture log;
  // Fast: a snapped position behind the filter goes on straight by a third of the last step.
  {
    PositionFilter f;
    Drive d;
    float heading = 0;
    f.Step(d.Here(), 40, heading, kKx, kKy, 1000);
    for (int i = 0; i < 4; ++i) f.Step(d.Next(40 / 3.6, 0), 40, heading, kKx, kKy, 1000);
    const Vector3i p1 = f.Previous(), p2 = f.BeforePrevious();
    const Vector3i behind{p1.x - 20, p1.y, 0};
    const float h = f.StickPosition(behind, 10, 10, 40, 0, kKx, kKy);
    EXPECT_TRUE(log.Contains("turn back stick position\n"));
    EXPECT_EQ(f.Current().x, p1.x + (p1.x - p2.x) / 3);
    EXPECT_EQ(f.Current().y, p1.y + (p1.y - p2.y) / 3);
    EXPECT_NEAR(h, 45.0f, 1e-3f);
    EXPECT_NEAR(f.LastSmoothedHeading(), 45.0f, 1e-3f);
  }
  // Slower: a small step back stays where the filter was.
  {
    PositionFilter f;
    Drive d;
    float heading = 0;
    f.Step(d.Here(), 25, heading, kKx, kKy, 1000);
    for (int i = 0; i < 4; ++i) f.Step(d.Next(25 / 3.6, 0), 25, heading, kKx, kKy, 1000);
    const Vector3i p1 = f.Previous();
    f.StickPosition({p1.x - 3, p1.y, 0}, 1, 0, 25, 0, kKx, kKy);
    EXPECT_TRUE(log.Contains("turn back stick position - stay\n"));
    EXPECT_EQ(f.Current(), p1);
  }
  // Ahead along the movement: taken as it is; a zero direction keeps the heading.
  {
    PositionFilter f;
    Drive d;
    float heading = 0;
    f.Step(d.Here(), 40, heading, kKx, kKy, 1000);
    for (int i = 0; i < 4; ++i) f.Step(d.Next(40 / 3.6, 0), 40, heading, kKx, kKy, 1000);
    const Vector3i target{f.Previous().x + 30, f.Previous().y + 1, 5};
    EXPECT_EQ(f.StickPosition(target, 0, 0, 40, 12.5f, kKx, kKy), 12.5f);
    EXPECT_EQ(f.Current(), target);
  }
}

TEST(PositionFilter, SlowVehicleDoesNotCreepAlongTheRoad) {
  PositionFilter f;
  f.ResetToDegrees(0.5f, 0.25f);
  const Vector3i p1 = f.Previous();
  f.StickPosition({p1.x + 3, p1.y, 0}, 1, 0, 4, 0, kKx, kKy);  // under 2 m at 4 km/h
  EXPECT_EQ(f.Current().x, p1.x);
  EXPECT_EQ(f.Current().y, p1.y);
  f.StickPosition({p1.x + 20, p1.y, 0}, 1, 0, 4, 0, kKx, kKy);  // about 12 m: moves
  EXPECT_EQ(f.Current().x, p1.x + 20);
}

TEST(PositionFilter, StepExactTakesTheGivenPosition) {
  PositionFilter f;
  EXPECT_FALSE(f.StepExact({1000, 2000, 7}, 10, 0, 1));
  EXPECT_TRUE(f.IsInitialised());
  EXPECT_EQ(f.Current(), (Vector3i{1000, 2000, 7}));
  EXPECT_EQ(f.Offset(), (Vector3i{}));

  EXPECT_TRUE(f.StepExact({1100, 2000, 7}, 10, 90, 2));
  EXPECT_EQ(f.Current(), (Vector3i{1100, 2000, 7}));
  EXPECT_EQ(f.Previous(), (Vector3i{1000, 2000, 7}));
  EXPECT_EQ(f.Offset(), (Vector3i{100, 0, 0}));
  EXPECT_EQ(f.Velocity().x, 0);   // trunc(10 cos 90)
  EXPECT_EQ(f.Velocity().y, 20);  // speed x scale x sin 90
  EXPECT_FLOAT_EQ(f.DegreesX(), 1100 * 360.0f / 67108864.0f);
  EXPECT_GT(f.MeasuredDistance(), 0.0f);
  EXPECT_FALSE(f.StepExact({1100, 2000, 9}, 10, 90, 2));  // only z changed
}

TEST(PositionFilter, ResetsAndRestart) {
  PositionFilter f;
  EXPECT_FALSE(f.IsInitialised());
  f.ResetToUnits({186413, -186413, 4});
  EXPECT_TRUE(f.IsInitialised());
  EXPECT_EQ(f.Current(), (Vector3i{186413, -186413, 4}));
  EXPECT_EQ(f.Previous(), f.Current());
  EXPECT_NEAR(f.DegreesX(), 1.0f, 1e-5f);
  EXPECT_NEAR(f.DegreesY(), -1.0f, 1e-5f);

  f.ResetToDegrees(37.5f, 55.75f);
  EXPECT_EQ(f.Current().x, 6990507);
  EXPECT_EQ(f.Current().y, 10392553);
  EXPECT_EQ(f.Current().z, 4);  // z kept

  // After a restart the next fix is taken as it is.
  float heading = 0;
  f.Restart();
  EXPECT_FALSE(f.IsInitialised());
  Drive d;
  f.Step(d.Here(), 60, heading, kKx, kKy, 1000);
  EXPECT_EQ(f.Current(), f.Measured());
  EXPECT_EQ(f.Offset(), (Vector3i{}));

  f.Reset();
  EXPECT_FALSE(f.IsInitialised());
  EXPECT_FALSE(f.HasHistory());
  EXPECT_EQ(f.Current(), (Vector3i{}));
}

}  // namespace nivalo
