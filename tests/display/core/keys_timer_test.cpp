/*
 * Tests key input, which reports key codes turned to suit the screen's orientation, and the frame
 * timer, which holds frames back until their due tick. The key tests change the orientation in the
 * device state while input stays open, and the next query must follow it. The timer tests read
 * waits off a fake clock, so due ticks can be compared exactly.
 */
#include <gtest/gtest.h>

#include "display/key_input.h"
#include "display_fixture.h"
#include "support/fake_clock.h"

namespace nivalo {

using display_test::Screen;

TEST(KeyInputTest, OpenCloseStates) {
  GraphicsDevice device;
  KeyInput early(&device);
  EXPECT_EQ(early.Open(), GFX_E_NO_GAPI);  // no display, no GAPI binding

  Screen screen;
  KeyInput keys(&screen.device);
  KeyMap map;
  EXPECT_EQ(keys.GetKeys(&map), GFX_E_WRONG_STATE);
  // The null check comes before the open check, so closed input still reports the bad argument.
  EXPECT_EQ(keys.GetKeys(nullptr), GFX_E_INVALIDARG);
  EXPECT_EQ(keys.Close(), GFX_E_WRONG_STATE);
  ASSERT_EQ(keys.Open(), GFX_OK);
  EXPECT_EQ(keys.Open(), GFX_E_INPUT_OPEN);
  ASSERT_EQ(keys.GetKeys(&map), GFX_OK);
  const KeyMap plain{platform::VK_UP_KEY, platform::VK_DOWN_KEY, platform::VK_LEFT_KEY,
                     platform::VK_RIGHT_KEY, platform::VK_RETURN_KEY, 0x70, 0x71, 0x72};
  EXPECT_EQ(map, plain);
  EXPECT_EQ(keys.Close(), GFX_OK);
  EXPECT_EQ(keys.Close(), GFX_E_WRONG_STATE);
}

TEST(KeyInputTest, DirectionKeysFollowTheOrientation) {
  Screen screen;
  KeyInput keys(&screen.device);
  ASSERT_EQ(keys.Open(), GFX_OK);
  const uint32_t U = platform::VK_UP_KEY, D = platform::VK_DOWN_KEY, L = platform::VK_LEFT_KEY,
                 R = platform::VK_RIGHT_KEY;
  struct Case {
    uint32_t native, current;
    uint32_t up, down, left, right;  // reported codes
  };
  // The values form a cycle of quarter turns, 1, 2, 8, 4, and only the distance from native to
  // current counts. Two steps, as in 1 to 8, swap opposite keys; one step, as in 1 to 2, reports
  // left's code for up.
  const Case cases[] = {
      {1, 1, U, D, L, R}, {4, 4, U, D, L, R},
      {1, 8, D, U, R, L}, {4, 2, D, U, R, L}, {8, 1, D, U, R, L}, {2, 4, D, U, R, L},
      {1, 2, L, R, D, U}, {4, 1, L, R, D, U}, {8, 4, L, R, D, U}, {2, 8, L, R, D, U},
      {1, 4, R, L, U, D}, {4, 8, R, L, U, D}, {8, 2, R, L, U, D}, {2, 1, R, L, U, D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.native) + " -> " + std::to_string(c.current));
    screen.state().nativeOrientation = c.native;
    screen.state().currentOrientation = c.current;
    KeyMap map;
    ASSERT_EQ(keys.GetKeys(&map), GFX_OK);
    EXPECT_EQ(map.up, c.up);
    EXPECT_EQ(map.down, c.down);
    EXPECT_EQ(map.left, c.left);
    EXPECT_EQ(map.right, c.right);
    EXPECT_EQ(map.start, uint32_t(platform::VK_RETURN_KEY));
    EXPECT_EQ(keys.RotateKey(0x41), 0x41u);  // not a direction key
  }
}

TEST(KeyInputTest, CodesCompareAsSigned16Bit) {
  Screen screen;
  KeyInput keys(&screen.device);
  ASSERT_EQ(keys.Open(), GFX_OK);
  screen.state().keyList.left.vkCode = -2;  // 0xFFFE
  screen.state().nativeOrientation = ORIENT_0;
  screen.state().currentOrientation = ORIENT_180;
  EXPECT_EQ(keys.RotateKey(0xFFFE), uint32_t(platform::VK_RIGHT_KEY));
  // Only the low 16 bits take part: 0x1FFFE is cut to 0xFFFE, which reads as -2 and matches the
  // left key.
  EXPECT_EQ(keys.RotateKey(0x1FFFE), uint32_t(platform::VK_RIGHT_KEY));
  // The stored -2 comes back as 16 bits, not sign-extended to 0xFFFFFFFE.
  EXPECT_EQ(keys.RotateKey(platform::VK_RIGHT_KEY), 0xFFFEu);
}

TEST(FrameTimerTest, NotStartedAndUnpaced) {
  testing_support::FakeClock clock(1000);
  FrameTimer timer(nullptr);
  EXPECT_EQ(timer.WaitFrame(), GFX_E_NOT_INITIALISED);
  // A rate of zero counts as started but sets no due ticks.
  ASSERT_EQ(timer.Start(0), GFX_OK);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(timer.WaitFrame(), GFX_OK);
  EXPECT_EQ(clock.TickCount(), 1000u);  // never waited
}

TEST(FrameTimerTest, ScheduleDoesNotAccumulateRounding) {
  testing_support::FakeClock clock(5000);
  FrameTimer timer(nullptr);
  ASSERT_EQ(timer.Start(30), GFX_OK);
  EXPECT_FLOAT_EQ(timer.millisecondsPerFrame(), 33.333332f);
  // Each target is the frame number times the period, cut to whole milliseconds: frame 3 is due at
  // 100, where adding 33 each time would give 99.
  const uint32_t due[] = {33, 66, 100, 133, 166, 200, 233, 266, 300};
  for (uint32_t t : due) {
    clock.Advance(5);  // the frame's work
    ASSERT_EQ(timer.WaitFrame(), GFX_OK);
    EXPECT_EQ(clock.TickCount() - 5000, t);
  }
}

TEST(FrameTimerTest, LateFrameRestartsTheScheduleFromNow) {
  testing_support::FakeClock clock(0);
  FrameTimer timer(nullptr);
  ASSERT_EQ(timer.Start(20), GFX_OK);  // 50 ms
  ASSERT_EQ(timer.WaitFrame(), GFX_OK);
  EXPECT_EQ(clock.TickCount(), 50u);
  clock.Advance(100);  // finishes 50 ms after the next target (100)
  EXPECT_EQ(timer.WaitFrame(), GFX_S_FRAME_LATE);
  // A late frame resets the count and moves the offset to now, so the next target is 150 + 50 =
  // 200 and no burst of frames follows to catch up.
  EXPECT_EQ(timer.frameNumber(), 0u);
  EXPECT_EQ(timer.scheduleOffset(), 150u);
  EXPECT_EQ(clock.TickCount(), 150u);  // no sleep
  ASSERT_EQ(timer.WaitFrame(), GFX_OK);
  EXPECT_EQ(clock.TickCount(), 200u);
  // Exactly on target is not late.
  clock.Advance(50);
  EXPECT_EQ(timer.WaitFrame(), GFX_OK);
}

TEST(FrameTimerTest, ElapsedAcrossTheTickWrap) {
  // Here 0xFFFFFFFF - start is 255, so tick 16 after the wrap gives 255 + 16 = 271.
  testing_support::FakeClock clock(0xFFFFFFFFu - 255);  // 2^32 - 256
  FrameTimer timer(nullptr);
  ASSERT_EQ(timer.Start(10), GFX_OK);
  clock.SetTick(16);
  // The device's rule: 0xFFFFFFFF - start + now, one less than the true 272 ms.
  EXPECT_EQ(timer.Elapsed(), 271u);
  EXPECT_EQ(timer.WaitFrame(), GFX_S_FRAME_LATE);  // 271 ms > 100 ms target
}

}  // namespace nivalo
