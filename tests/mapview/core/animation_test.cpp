// View animation: animator steps, quantisation, limits, extrapolation after the duration, the
// timeline's start, restart and stop, and how the map view begins its four animators.
#include <gtest/gtest.h>

#include "mapview/map_view.h"
#include "mapview/view_animation.h"
#include "support/fake_clock.h"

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
    view.SetMaxFps(c.fps);
    EXPECT_EQ(view.timeline.framePeriod, c.period) << c.fps;
    EXPECT_EQ(view.timeline.GetMaxFps(), c.reported) << c.fps;
  }
  view.timeline.SetFramePeriod(0);
  EXPECT_EQ(view.timeline.GetMaxFps(), 1000);
  view.timeline.SetFramePeriod(2000);
  EXPECT_EQ(view.timeline.GetMaxFps(), 1);
}

class ViewAnimation : public ::testing::Test {
 protected:
  FakeClock clock{10000};
  MapView view{nullptr, nullptr, "", u""};

  // The state a fix handler leaves: start values saved, new values written.
  void Fix(float rotationFrom, float rotation, float scaleFrom, float scale) {
    view.positionValid = 1;
    view.busy = 0;
    view.animate = 1;
    view.rotationFrom = rotationFrom;
    view.rotation = rotation;
    view.previousScale = scaleFrom;
    view.autoScale = scale;
    view.fixPosition = Vector3i{0, 0, 0};
    view.filteredPosition = Vector3i{1000, 0, 0};
  }
};

TEST_F(ViewAnimation, TheMapTurnsAtMostNinetyDegreesPerFix) {
  view.SetProjectionMode(1);
  view.SetFollowMode(FollowMode::kFollow);
  Fix(0, 120, 1, 1);
  ASSERT_TRUE(view.StartViewAnimation(1000, 0));
  clock.SetTick(11000);
  EXPECT_EQ(view.TickAnimation(), 1);
  EXPECT_FLOAT_EQ(view.rotation, 90);
  // The route demo's turn from 350 to a course giving 10: through north, +20 degrees.
  view.StopAnimation();
  Fix(350, NearestEquivalentAngle(360, 350, 10), 1, 1);
  view.StartViewAnimation(1000, 0);
  clock.SetTick(11500);
  view.TickAnimation();
  EXPECT_FLOAT_EQ(view.rotation, 360);
}

TEST_F(ViewAnimation, FreeModeAnimatesRotationButNotScale) {
  view.SetProjectionMode(1);
  Fix(10, 30, 1, 2);
  ASSERT_TRUE(view.StartViewAnimation(1000, 0));
  clock.SetTick(10500);
  view.TickAnimation();
  EXPECT_FLOAT_EQ(view.rotation, 20);
  EXPECT_FLOAT_EQ(view.autoScale, 2);
  EXPECT_EQ(view.filteredPosition, (Vector3i{480, 0, 0}));  // 12 whole steps of 40 ms
}

TEST_F(ViewAnimation, FollowingAnimatesTheScale) {
  view.SetProjectionMode(1);
  view.SetFollowMode(FollowMode::kFollow);
  Fix(0, 0, 1, 2);
  ASSERT_TRUE(view.StartViewAnimation(1000, 0));
  clock.SetTick(10500);
  view.TickAnimation();
  EXPECT_FLOAT_EQ(view.autoScale, 1.5f);
}

TEST_F(ViewAnimation, FlatOrBusyViewsJump) {
  Fix(0, 40, 1, 1);
  EXPECT_TRUE(view.StartViewAnimation(1000, 0));  // 2-D: no animation, values stay
  EXPECT_EQ(view.timeline.active, 0);
  EXPECT_FLOAT_EQ(view.rotation, 40);
  view.SetProjectionMode(1);
  view.busy = 1;
  EXPECT_FALSE(view.StartViewAnimation(1000, 0));
  view.busy = 0;
  view.animate = 0;
  EXPECT_TRUE(view.StartViewAnimation(1000, 0));
  EXPECT_EQ(view.TickAnimation(), 0);
}

}  // namespace
}  // namespace nivalo
