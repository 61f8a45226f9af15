// The frame buffer's input: kernel input events, written into a pipe as a device would deliver
// them, become the frame loop's keys, stylus and wheel events.
#include "platform/evdev_input.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <fcntl.h>

#include <vector>

namespace platform {
namespace {

using Kind = InputEvent::Kind;

class EvdevInputTest : public ::testing::Test {
 protected:
  // A 240x320 screen and one device behind a pipe; the touch screen reports 0..4095.
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    writeFd_ = fds[1];
    input_.AddDevice(fds[0], {0, 4095}, {0, 4095});
  }
  void TearDown() override {
    if (writeFd_ >= 0) ::close(writeFd_);
  }

  void Send(std::vector<input_event> events) { Write(events.data(), events.size() * sizeof(input_event)); }
  void Write(const void* bytes, size_t size) {
    ASSERT_EQ(::write(writeFd_, bytes, size), ssize_t(size));
  }
  static input_event E(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
  }
  static input_event Sync() { return E(EV_SYN, SYN_REPORT, 0); }
  std::vector<InputEvent> Poll() {
    std::vector<InputEvent> out;
    input_.Poll(out);
    return out;
  }
  static InputEvent Stylus(Kind kind, int32_t x, int32_t y) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
  }
  static InputEvent Key(Kind kind, uint32_t key) {
    InputEvent e;
    e.kind = kind;
    e.key = key;
    return e;
  }

  EvdevInput input_{240, 320};
  int writeFd_ = -1;
};

TEST_F(EvdevInputTest, ATouchLandsMovesAndLiftsOnTheScaledPoint) {
  Send({E(EV_ABS, ABS_X, 0), E(EV_ABS, ABS_Y, 4095), E(EV_KEY, BTN_TOUCH, 1), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusDown, 0, 319)}));
  Send({E(EV_ABS, ABS_X, 4095), Sync(), E(EV_ABS, ABS_MT_POSITION_Y, 2048), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusMove, 239, 319),
                                             Stylus(Kind::StylusMove, 239, 159)}));
  Send({E(EV_KEY, BTN_TOUCH, 0), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusUp, 239, 159)}));
  // Positions beyond the reported range stay on the screen; without a touch nothing moves.
  Send({E(EV_ABS, ABS_X, 9000), E(EV_ABS, ABS_Y, -50), Sync()});
  EXPECT_TRUE(Poll().empty());
  // A tap within one report is a press and a release at its point.
  Send({E(EV_KEY, BTN_TOUCH, 1), E(EV_KEY, BTN_TOUCH, 0), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusDown, 239, 0),
                                             Stylus(Kind::StylusUp, 239, 0)}));
}

TEST_F(EvdevInputTest, KeysMapToVirtualKeysAndRepeatsAreLeftToTheFrameLoop) {
  Send({E(EV_KEY, KEY_UP, 1), E(EV_KEY, KEY_UP, 2), E(EV_KEY, KEY_UP, 0), E(EV_KEY, KEY_A, 1),
        E(EV_KEY, KEY_M, 1), E(EV_KEY, KEY_0, 1), E(EV_KEY, KEY_F3, 1), E(EV_KEY, KEY_VOLUMEUP, 1),
        Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{
                        Key(Kind::KeyDown, uint32_t(VK_UP_KEY)), Key(Kind::KeyUp, uint32_t(VK_UP_KEY)),
                        Key(Kind::KeyDown, 'A'), Key(Kind::KeyDown, 'M'), Key(Kind::KeyDown, '0'),
                        Key(Kind::KeyDown, uint32_t(VK_F1_KEY) + 2)}));
  EXPECT_EQ(EvdevInput::VirtualKeyOf(KEY_Q), uint32_t('Q'));
  EXPECT_EQ(EvdevInput::VirtualKeyOf(KEY_L), uint32_t('L'));
  EXPECT_EQ(EvdevInput::VirtualKeyOf(KEY_KPENTER), uint32_t(VK_RETURN_KEY));
}

TEST_F(EvdevInputTest, AMouseMovesAPointerThatStaysOnTheScreenAndTurnsTheWheel) {
  // The pointer starts in the middle.
  Send({E(EV_KEY, BTN_LEFT, 1), Sync(), E(EV_REL, REL_X, -500), E(EV_REL, REL_Y, 7), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusDown, 120, 160),
                                             Stylus(Kind::StylusMove, 0, 167)}));
  Send({E(EV_REL, REL_WHEEL, -1), E(EV_KEY, BTN_LEFT, 0), Sync()});
  InputEvent wheel = Stylus(Kind::Wheel, 0, 167);
  wheel.delta = -120;
  wheel.key = InputEvent::kWheelLeft;
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{wheel, Stylus(Kind::StylusUp, 0, 167)}));
  // Whatever a device reports, the pointer stays on the screen and the wheel turn is bounded.
  Send({E(EV_REL, REL_X, 2147483647), E(EV_REL, REL_X, 2147483647), E(EV_REL, REL_WHEEL, 1358954497),
        E(EV_KEY, BTN_LEFT, 1), Sync()});
  wheel = Stylus(Kind::Wheel, 239, 167);
  wheel.delta = 120000;
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{wheel, Stylus(Kind::StylusDown, 239, 167)}));
}

TEST_F(EvdevInputTest, TheRightAndMiddleButtonsArePassedOnAndTheMousePointerAlwaysMoves) {
  auto button = [](Kind kind, uint32_t which, int32_t x, int32_t y) {
    InputEvent e = Stylus(kind, x, y);
    e.key = which;
    return e;
  };
  const uint32_t right = InputEvent::kButtonRight, middle = InputEvent::kButtonMiddle;
  // The pointer moves with no button held; the right button goes down where it rests, drags and
  // comes up.
  Send({E(EV_REL, REL_X, 10), Sync(), E(EV_KEY, BTN_RIGHT, 1), Sync(), E(EV_REL, REL_Y, -20),
        Sync(), E(EV_REL, REL_X, 5), E(EV_KEY, BTN_RIGHT, 0), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{
                        Stylus(Kind::StylusMove, 130, 160), button(Kind::ButtonDown, right, 130, 160),
                        Stylus(Kind::StylusMove, 130, 140), Stylus(Kind::StylusMove, 135, 140),
                        button(Kind::ButtonUp, right, 135, 140)}));
  // The middle button: a click within one report, and a wheel turned while it is held.
  Send({E(EV_KEY, BTN_MIDDLE, 1), E(EV_KEY, BTN_MIDDLE, 0), Sync(), E(EV_KEY, BTN_MIDDLE, 1),
        Sync(), E(EV_REL, REL_WHEEL, 1), Sync()});
  InputEvent wheel = Stylus(Kind::Wheel, 135, 140);
  wheel.delta = 120;
  wheel.key = InputEvent::kWheelMiddle;
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{button(Kind::ButtonDown, middle, 135, 140),
                                             button(Kind::ButtonUp, middle, 135, 140),
                                             button(Kind::ButtonDown, middle, 135, 140), wheel}));
  // A repeated press or a release of a button not held reports nothing.
  Send({E(EV_KEY, BTN_MIDDLE, 1), Sync(), E(EV_KEY, BTN_RIGHT, 0), Sync()});
  EXPECT_TRUE(Poll().empty());
  // A touch screen's position counts while a button is held.
  Send({E(EV_ABS, ABS_X, 4095), Sync()});
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusMove, 239, 140)}));
}

TEST_F(EvdevInputTest, AnEventCutByAReadIsTakenWholeAndAVanishedDeviceIsDropped) {
  const std::vector<input_event> tap = {E(EV_KEY, BTN_TOUCH, 1), Sync()};
  const auto* bytes = reinterpret_cast<const uint8_t*>(tap.data());
  const size_t size = tap.size() * sizeof(input_event);
  Write(bytes, size - 5);
  EXPECT_TRUE(Poll().empty());
  Write(bytes + size - 5, 5);
  EXPECT_EQ(Poll(), (std::vector<InputEvent>{Stylus(Kind::StylusDown, 120, 160)}));
  ::close(writeFd_);
  writeFd_ = -1;
  EXPECT_TRUE(Poll().empty());
  EXPECT_EQ(input_.DeviceCount(), 0u);
}

}  // namespace
}  // namespace platform
