// View animation: animator steps, quantisation, limits, extrapolation after the duration, the
// timeline's start, restart and stop, and how the map view begins its four animators.
#include <gtest/gtest.h>

#include "mapview/map_view.h"
#include "mapview/view_animation.h"
#include "support/fake_clock.h"
#include "support/view_fixes.h"

namespace nivalo {
namespace {

using testing_support::FakeClock;

TEST(Animation, ScalarMovesFromStartToTargetAndOnBeyond) {
  FakeClock clock(1000);
  float value = 10, start = 0;
  ScalarAnimator a;
  a.Bind(&value, &start, nullptr);
  AnimationTimeline timeline;
  timeline.AddAnimator(&a);
  timeline.Start(1000);
  EXPECT_FLOAT_EQ(value, 0);  // begins at the start value
  struct Step {
    uint32_t at;
    float value;
  } steps[] = {{250, 2.5f}, {500, 5}, {1000, 10}, {3000, 30}};
  for (const Step& s : steps) {
    clock.SetTick(1000 + s.at);
    EXPECT_EQ(timeline.Tick(), 1);
    EXPECT_FLOAT_EQ(value, s.value) << s.at;
  }
  EXPECT_EQ(a.lastStep, 75);  // 25 steps a second
  // Limits bound the extrapolation.
  a.SetLimits(0, 20);
  clock.SetTick(1000 + 4000);
  timeline.Tick();
  EXPECT_FLOAT_EQ(value, 20);
  timeline.Stop();
  EXPECT_EQ(timeline.Tick(), 0);
}

TEST(Animation, SetLimitsKeepsAConsistentRange) {
  ScalarAnimator a;
  a.SetLimits(5, 5);
  EXPECT_EQ(a.clampOn, 0);
  a.SetLimits(1, 3);
  EXPECT_FLOAT_EQ(a.lower, 1);
  EXPECT_FLOAT_EQ(a.upper, 3);
  a.SetLimits(4, 8);  // lower above the upper limit: only the upper limit moves
  EXPECT_FLOAT_EQ(a.lower, 1);
  EXPECT_FLOAT_EQ(a.upper, 8);
}

TEST(Animation, PointMovesInStepsOfTheStepInterval) {
  FakeClock clock(5000);
  Vector3i value{1000, -500, 0}, start{0, 0, 0};
  PointAnimator a;
  a.Bind(&value, &start);
  AnimationTimeline timeline;
  timeline.AddAnimator(&a);
  timeline.Start(1000);
  EXPECT_FLOAT_EQ(a.stepInterval, 40);
  clock.SetTick(5000 + 39);
  timeline.Tick();
  EXPECT_EQ(value, (Vector3i{0, 0, 0}));
  clock.SetTick(5000 + 40);
  timeline.Tick();
  EXPECT_EQ(value, (Vector3i{40, -20, 0}));
  clock.SetTick(5000 + 79);
  timeline.Tick();
  EXPECT_EQ(value, (Vector3i{40, -20, 0}));
  // No fix for three seconds: the point has gone three times the distance.
  clock.SetTick(5000 + 3000);
  timeline.Tick();
  EXPECT_EQ(value, (Vector3i{3000, -1500, 0}));
  // Steps: the accumulator.
  a.StepBy(10);
  EXPECT_EQ(value, (Vector3i{10, -5, 0}));
}

TEST(Animation, StopBeforeAnyFrameJumpsToTheTarget) {
  FakeClock clock(700);
  float value = 8, start = 2;
  ScalarAnimator a;
  a.Bind(&value, &start, nullptr);
  AnimationTimeline timeline;
  timeline.AddAnimator(&a);
  timeline.Start(0);
  EXPECT_EQ(timeline.duration, 1000u);  // 0 means 1000 ms
  EXPECT_FLOAT_EQ(a.velocity, 6.0f / 1000);
  timeline.Stop();
  EXPECT_FLOAT_EQ(value, 8);
  EXPECT_FLOAT_EQ(timeline.framesPerSecond, 0);
  EXPECT_EQ(timeline.running, 0u);
  EXPECT_EQ(timeline.startTick, 0u);
}

TEST(Animation, RestartWhileActiveContinuesFromTheLastFrame) {
  FakeClock clock(100);
  float value = 100, start = 0;
  ScalarAnimator a;
  a.Bind(&value, &start, nullptr);
  AnimationTimeline timeline;
  timeline.AddAnimator(&a);
  timeline.Start(1000);
  clock.SetTick(600);
  timeline.Tick();
  EXPECT_FLOAT_EQ(value, 50);
  clock.SetTick(700);
  timeline.Start(1000);  // one tick at once, from the last frame's tick
  EXPECT_EQ(timeline.startTick, 600u);
  EXPECT_EQ(timeline.frameCount, 2u);
  clock.SetTick(1700);
  timeline.Stop();
  EXPECT_GT(timeline.framesPerSecond, 0);
}

TEST(Animation, FramePeriodAndFps) {
  MapView view(nullptr, nullptr, "", u"");
  struct Case {
    int32_t fps;
    uint32_t period;
    int32_t reported;
  } cases[] = {{0, 1000, 1}, {1, 1000, 1}, {25, 40, 25}, {60, 20, 50}};
  for (const Case& c : cases) {
    view.Camera().SetMaxFps(c.fps);
    EXPECT_EQ(view.Camera().State().timeline.framePeriod, c.period) << c.fps;
    EXPECT_EQ(view.Camera().MaxFps(), c.reported) << c.fps;
  }
  AnimationTimeline timeline;
  timeline.SetFramePeriod(0);
  EXPECT_EQ(timeline.GetMaxFps(), 1000);
  timeline.SetFramePeriod(2000);
  EXPECT_EQ(timeline.GetMaxFps(), 1);
}

class ViewAnimation : public ::testing::Test {
 protected:
  FakeClock clock{10000};
  MapView view{nullptr, nullptr, "", u""};
  const MapPoint base{40000000, 12000000};

  // The route demonstration's fixes: the first places the vehicle, the second moves it by
  // `dx` units east with the heading turned from `from` to `to` degrees (counter-clockwise
  // from east), the animation started over a second as the frame tick starts it.
  void Drive(float from, float to, int32_t dx = 1000) {
    testing_support::SimulateFix(view, base, 30, 90 - from);
    testing_support::SimulateFix(view, MapPoint{base.x + dx, base.y}, 30, 90 - to);
  }
  Vector3i Moved(int32_t dx) const { return Vector3i{base.x + dx, base.y, 0}; }
};

TEST_F(ViewAnimation, TheMapTurnsAtMostNinetyDegreesPerFix) {
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetFollowMode(FollowMode::kFollow);
  Drive(0, 120);
  ASSERT_TRUE(view.Camera().IsAnimating());
  clock.SetTick(11000);
  EXPECT_EQ(view.Camera().TickAnimation(), 1);
  EXPECT_FLOAT_EQ(view.Camera().State().rotation, 90);
  EXPECT_EQ(view.Tracker().FilteredPosition(), Moved(1000));
}

TEST_F(ViewAnimation, TheRouteDemoTurnsThroughNorth) {
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetFollowMode(FollowMode::kFollow);
  Drive(350, 10);
  EXPECT_FLOAT_EQ(view.Camera().State().rotationFrom,
                  -10);  // 350, the equivalent nearest the last heading
  clock.SetTick(10500);
  view.Camera().TickAnimation();
  EXPECT_FLOAT_EQ(view.Camera().State().rotation, 0);  // half of +20 degrees, not of -340
}

TEST_F(ViewAnimation, FreeModeAnimatesRotationButNotScale) {
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetScale(2);
  Drive(10, 30);
  ASSERT_TRUE(view.Camera().IsAnimating());
  clock.SetTick(10500);
  view.Camera().TickAnimation();
  EXPECT_FLOAT_EQ(view.Camera().State().rotation, 20);
  EXPECT_FLOAT_EQ(view.Camera().AutoScale(), 2);
  EXPECT_EQ(view.Tracker().FilteredPosition(), Moved(480));  // 12 whole steps of 40 ms
}

TEST_F(ViewAnimation, FollowingAnimatesTheScale) {
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetFollowMode(FollowMode::kFollow);
  testing_support::SimulateFix(view, base, 30, 90);  // the speed view: scale 1
  view.Camera().SetScale(2);
  testing_support::SimulateFix(view, MapPoint{base.x + 1000, base.y}, 30, 90);
  ASSERT_TRUE(view.Camera().IsAnimating());
  clock.SetTick(10500);
  view.Camera().TickAnimation();
  EXPECT_FLOAT_EQ(view.Camera().AutoScale(), 1.5f);
}

// The scale of the speed view stops at its target however late the next fix comes: a fix of a
// 10 Hz receiver a frame late is a third of its animation late, and a zoom from standing to
// driving went on out to the whole earth.
TEST_F(ViewAnimation, TheScaleStopsAtItsTarget) {
  for (const float from : {4.0f, 0.25f}) {
    SCOPED_TRACE(from);
    MapView v(nullptr, nullptr, "", u"");
    v.Camera().SetProjectionMode(ProjectionMode::kTilted);
    v.Camera().SetFollowMode(FollowMode::kFollow);
    clock.SetTick(10000);
    testing_support::SimulateFix(v, base, 30, 90, 100);  // the speed view: scale 1
    v.Camera().SetScale(from);
    testing_support::SimulateFix(v, MapPoint{base.x + 100, base.y}, 30, 90, 100);
    ASSERT_TRUE(v.Camera().IsAnimating());
    clock.SetTick(10050);
    v.Camera().TickAnimation();
    EXPECT_FLOAT_EQ(v.Camera().AutoScale(), (from + 1) / 2);
    for (const uint32_t late : {100u, 133u, 300u}) {
      clock.SetTick(10000 + late);
      v.Camera().TickAnimation();
      EXPECT_FLOAT_EQ(v.Camera().AutoScale(), 1) << late << " ms after the fix";
    }
  }
}

// A receiver's fixes animate too: from the last filtered point towards the new one.
TEST_F(ViewAnimation, ReceiverFixesMoveThePositionSmoothly) {
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  view.Camera().SetFollowMode(FollowMode::kFollow);
  EXPECT_TRUE(view.Tracker().IsBusy());
  testing_support::ReceiveFix(view, base, 36, 90);
  EXPECT_FALSE(view.Tracker().IsBusy());
  const MapPoint next{base.x + 17, base.y};  // 10 m east, at 36 km/h a second
  testing_support::ReceiveFix(view, next, 36, 90);
  ASSERT_TRUE(view.Tracker().MayAnimate());
  ASSERT_TRUE(view.Camera().IsAnimating());
  const Vector3i from = view.Tracker().Filter().Previous(), to = view.Tracker().Filter().Current();
  ASSERT_NE(from, to);
  EXPECT_EQ(view.Tracker().FilteredPosition(), from);
  clock.SetTick(10500);
  view.Camera().TickAnimation();
  EXPECT_GT(view.Tracker().FilteredPosition().x, from.x);
  EXPECT_LT(view.Tracker().FilteredPosition().x, to.x);
  clock.SetTick(11000);
  view.Camera().TickAnimation();
  EXPECT_EQ(view.Tracker().FilteredPosition(), to);
}

// A tilt the speed view did not set (the saved tilt at start-up, with the map north up) stays
// as it is through each fix's animation: the animation starts at the tilt the fix found.
TEST_F(ViewAnimation, EachFixKeepsATiltTheSpeedViewDidNotSet) {
  for (const bool demo : {false, true}) {
    MapView v(nullptr, nullptr, "", u"");
    v.Camera().SetProjectionMode(
        ProjectionMode::kTilted);  // as start-up does: the tilted view, then the saved tilt
    v.Camera().SetTiltAngle(30);
    v.Camera().SetOrientationMode(OrientationMode::kNorthUp);
    v.Camera().SetFollowMode(FollowMode::kFollow);
    clock.SetTick(10000);
    for (const int32_t dx : {0, 17}) {
      const MapPoint at{base.x + dx, base.y};
      if (demo) {
        testing_support::SimulateFix(v, at, 36, 90);
      } else {
        testing_support::ReceiveFix(v, at, 36, 90);
      }
    }
    ASSERT_TRUE(v.Camera().IsAnimating()) << demo;
    clock.SetTick(10500);
    v.Camera().TickAnimation();
    EXPECT_FLOAT_EQ(v.Camera().TiltAngle(), 30) << demo;
  }
}

TEST_F(ViewAnimation, FlatOrBusyViewsJump) {
  Drive(0, 40);
  EXPECT_FALSE(view.Camera().IsAnimating());  // 2-D: no animation, values stay
  EXPECT_EQ(view.Camera().State().timeline.active, 0);
  EXPECT_FLOAT_EQ(view.Camera().State().rotation, 40);
  EXPECT_EQ(view.Tracker().FilteredPosition(), Moved(1000));
  view.Camera().SetProjectionMode(ProjectionMode::kTilted);
  testing_support::LoseFix(view);  // no position in hand
  EXPECT_TRUE(view.Tracker().IsBusy());
  EXPECT_FALSE(view.Camera().StartViewAnimation(1000, 0));
  // A fix where the vehicle stands: nothing moved, nothing to animate.
  testing_support::SimulateFix(view, MapPoint{base.x + 1000, base.y}, 0, 50);
  EXPECT_FALSE(view.Tracker().MayAnimate());
  EXPECT_TRUE(view.Camera().StartViewAnimation(1000, 0));
  EXPECT_EQ(view.Camera().TickAnimation(), 0);
}

}  // namespace
}  // namespace nivalo
