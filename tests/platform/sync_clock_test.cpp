/*
 * Checks events, the tick clock, message boxes and library loading through the platform calls that
 * callers use. The clock and message box tests first create a scoped double, which then supplies
 * the ticks or records the message.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/message_box.h"
#include "platform/sync.h"
#include "support/fake_clock.h"
#include "support/message_recorder.h"

namespace nivalo {

using namespace platform;

TEST(Event, ManualResetWakesAllAndStaysSet) {
  Event e(true, false);
  EXPECT_FALSE(e.Wait(10));
  // Set may run before or after the wait below; a manual-reset event stays set, so neither order
  // loses the wake-up.
  std::thread t([&] { e.Set(); });
  EXPECT_TRUE(e.Wait(kInfinite));
  t.join();
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoResetReleasesOneWaiter) {
  Event e(false, true);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
}

TEST(Clock, FakeClockIsInstalledAndWrapsLikeTheDevice) {
  {
    // Starts 16 ticks before the 32-bit wrap, so advancing by 0x20 ends at 0x10. The inner block
    // ends the fake's life before the real clock is read.
    testing_support::FakeClock fake(0xFFFFFFF0u);
    EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
    uint32_t last = TickCount();
    fake.Advance(0x20);
    EXPECT_EQ(TickCount(), 0x10u);
    EXPECT_EQ(TickCount() - last, 0x20u);  // unsigned differences survive the wrap
    SleepMs(5);
    EXPECT_EQ(TickCount(), 0x15u);
  }
  uint32_t a = TickCount();
  SleepMs(2);
  EXPECT_GE(TickCount() - a, 1u);
  SystemTime now = UtcTime();
  EXPECT_GE(now.year, 2024);
}

TEST(MessageBox, RecorderReceivesCaptionAndText) {
  testing_support::MessageRecorder rec;
  std::string logged;
  SetMessageLogHook([&](const std::string& l) { logged = l; });
  ShowMessageBox(u"Error", u"Файл повреждён");
  // The hook holds a reference to the local string, so it is removed before that string goes away.
  SetMessageLogHook(nullptr);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, u"Файл повреждён");
  EXPECT_EQ(logged, "Error: Файл повреждён\n");
}

TEST(DynamicLibrary, MissingLibraryFailsWithText) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.Load(u"\\nonexistent\\x.so"));
  EXPECT_FALSE(lib.Error().empty());
  EXPECT_EQ(lib.Symbol("x"), nullptr);
}

}  // namespace nivalo
