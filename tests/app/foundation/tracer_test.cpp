// The log: exact line format, what is and is not written, and lines of many threads.
#include "app/tracer.h"

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "support/fake_clock.h"
#include "support/message_recorder.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

// Checks the log by writing through the tracer functions and comparing the whole file with the
// expected text. The fixture opens a log in a temporary folder before each test and closes it
// afterwards, while the members that hold the folder and clock are still alive. The fake clock
// stands at 5 ms until a test moves it, so prefixes are predictable. The TracerClosed tests do
// without the fixture because they need to start with no log open.
class TracerTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its log.
  void SetUp() override { ASSERT_NE(TracerOpen(Path().c_str()), nullptr); }
  void TearDown() override { TracerClose(); }
  std::u16string Path() const { return folder.device() + u"tracer.txt"; }
  // Tests mostly read the file while the log is still open, so a line must have reached it by the
  // time its writer returns.
  std::string Log() const { return folder.ReadFile("tracer.txt"); }

  testing_support::TempFolder folder;
  testing_support::FakeClock clock{5};
};

TEST_F(TracerTest, EveryWriterPrefixesSecondsAndMilliseconds) {
  TracerWrite(0, "plain\n");
  TracerPrintf(3, "%s %d\n", "narrow", 7);
  // In the wide format %s takes wide text and %S narrow text; swapping them would misread the
  // arguments.
  TracerPrintfW(3, u"%s %S %d\n", u"Улица", "wide", 8);  // wide text is stored as UTF-8
  clock.SetTick(12034);
  TracerWrite(1, "later\n");
  // The largest tick, 4294967295 ms, must print as 4294967.295, so the tick is treated as
  // unsigned.
  clock.SetTick(0xFFFFFFFFu);
  TracerWrite(1, "wrap\n");
  EXPECT_EQ(Log(),
            "0.005 - plain\n"
            "0.005 - narrow 7\n"
            "0.005 - Улица wide 8\n"
            "12.034 - later\n"
            "4294967.295 - wrap\n");
}

TEST_F(TracerTest, WritersAddNoLineEndAndEveryLevelPasses) {
  TracerWrite(0xFFFFFFFFu, "a");
  // With no line end in the text, the next prefix follows directly on the same line.
  TracerPrintf(static_cast<uint32_t>(-1), "b");
  TracerPrintfW(0xFFFFFFFFu, u"c\n");
  EXPECT_EQ(Log(), "0.005 - a0.005 - b0.005 - c\n");
}

TEST_F(TracerTest, NullTextWritesNothingNotEvenThePrefix) {
  TracerWrite(0, nullptr);
  TracerPrintf(0, nullptr);
  TracerPrintfW(0, nullptr);
  TracerWrite(0, "");  // an empty text is still a (prefix-only) line
  EXPECT_EQ(Log(), "0.005 - ");
}

TEST_F(TracerTest, NothingIsWrittenAfterCloseAndReopenTruncates) {
  TracerWrite(0, "one\n");
  TracerClose();
  TracerWrite(0, "two\n");
  TracerPrintf(0, "%d\n", 3);
  TracerPrintfW(0, u"four\n");
  TracerMemoryLine();
  TracerClose();  // closing twice is harmless
  EXPECT_EQ(Log(), "0.005 - one\n");
  ASSERT_NE(TracerOpen(Path().c_str()), nullptr);
  // Opening the same path again empties the file, so "one" is gone.
  EXPECT_EQ(Log(), "");
}

TEST_F(TracerTest, MemoryLine) {
  TracerMemoryLine();
  // The amounts depend on the machine, so only their form is checked: three decimals for the free
  // memory, a whole number for the total.
  EXPECT_TRUE(std::regex_match(Log(), std::regex("0\\.005 - Free memory \\d+\\.\\d{3} of \\d+ Mb\\.\n")))
      << Log();
}

TEST_F(TracerTest, MessageBoxesGoToTheLogWhileItIsOpen) {
  testing_support::MessageRecorder recorder;
  platform::ShowMessageBox(u"Error", u"No maps");
  TracerClose();
  platform::ShowMessageBox(u"Error", u"After close");
  EXPECT_EQ(Log(), "0.005 - Error: No maps\n");
  // The recorder gets both boxes; closing the log stops just the copy in the file.
  EXPECT_EQ(recorder.messages.size(), 2u);
}

TEST_F(TracerTest, LinesOfManyThreadsNeverMix) {
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Odd lines use the narrow writer and even ones the wide writer, so the two must also keep
        // out of each other's lines.
        if (i % 2) TracerPrintf(1, "thread %d line %d\n", t, i);
        else TracerPrintfW(1, u"thread %d line %d\n", t, i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::string log = Log();
  std::regex line("0\\.005 - thread (\\d) line (\\d+)");
  std::vector<int> next(kThreads, 0);
  size_t start = 0, count = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1, ++count) {
    std::smatch m;
    std::string text = log.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    int t = std::stoi(m[1]);
    // Each thread's numbers must run 0, 1, 2 and so on, so a lost, repeated or swapped line fails
    // here.
    EXPECT_EQ(std::stoi(m[2]), next[t]++);  // each thread's lines stay in its order
  }
  EXPECT_EQ(count, size_t{kThreads * kLines});
  // The scan ended just behind the last line end, so no unfinished text is left over.
  EXPECT_EQ(start, log.size());
}

TEST(TracerClosed, WritingWithoutALogDoesNothing) {
  testing_support::TempFolder folder;
  testing_support::FakeClock clock{5};
  // Closes any log an earlier test may have left open.
  TracerClose();
  // Without a log the lines go nowhere: not to the terminal, and not held back for a later log.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  TracerWrite(0, "x\n");
  TracerPrintf(0, "%d\n", 1);
  TracerPrintfW(0, u"%s %d\n", u"wide", 1);
  TracerMemoryLine();
  TracerClose();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
  TracerWrite(0, "opened\n");
  TracerClose();
  EXPECT_EQ(folder.ReadFile("tracer.txt"), "0.005 - opened\n");
}

TEST(TracerClosed, AnUnopenablePathGivesNull) {
  testing_support::TempFolder folder;
  // The folder "missing" is not created first, and opening the log does not create it.
  std::u16string path = folder.device() + u"missing\\tracer.txt";
  EXPECT_EQ(TracerOpen(path.c_str()), nullptr);
  TracerWrite(0, "x\n");  // still nothing open
  TracerClose();
}

}  // namespace

}  // namespace nivalo
