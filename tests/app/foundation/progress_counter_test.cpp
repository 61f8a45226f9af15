// Linear and logarithmic progress, ranges, sub-steps and where the reports go.
#include "app/progress_counter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace nivalo {

namespace {

// The recording functions get no context argument, so they store what they receive in these
// globals. SetUp empties both, or reports of one test would appear in the next.
std::vector<uint32_t> g_percents;
std::vector<std::u16string> g_texts;
void RecordPercent(uint32_t percent) { g_percents.push_back(percent); }
void RecordText(const char16_t* text) { g_texts.push_back(text); }

class ProgressCounterTest : public testing::Test {
 protected:
  void SetUp() override {
    g_percents.clear();
    g_texts.clear();
  }
  // The percent after each of `steps` steps.
  static std::vector<uint32_t> Run(ProgressCounter& counter, uint32_t steps) {
    std::vector<uint32_t> after;
    for (uint32_t i = 0; i < steps; ++i) after.push_back(counter.Step());
    return after;
  }
  // Tests move this clock by hand, so minimum intervals and elapsed times come out exact without
  // waiting.
  testing_support::FakeClock clock{1000};
};

// From 100 steps up, the steps per percent are total / 100 rounded to nearest, halves up: 149
// gives 1, 150 gives 2, 249 gives 2, 250 gives 3. Below 100, one step adds 100 / total cut to a
// whole number, so 40 gives 2. A total of 0 must not divide by zero.
TEST_F(ProgressCounterTest, LinearSetUp) {
  struct Case {
    uint32_t total, stepsPerPercent, increment;
  } cases[] = {
      {0, 0, 1}, {1, 1, 100}, {40, 1, 2}, {100, 1, 1}, {149, 1, 1},
      {150, 2, 1}, {199, 2, 1}, {250, 3, 1}, {249, 2, 1}, {1000, 10, 1},
  };
  for (const Case& c : cases) {
    ProgressCounter counter(0);
    counter.SetTotal(c.total);
    EXPECT_EQ(counter.stepsPerPercent(), c.stepsPerPercent) << c.total;
    EXPECT_EQ(counter.percentIncrement(), c.increment) << c.total;
  }
}

TEST_F(ProgressCounterTest, LinearProgress) {
  ProgressCounter counter(0);
  counter.SetTotal(250);  // 3 steps per percent
  counter.Start();
  std::vector<uint32_t> after = Run(counter, 300);
  // Index i holds the percentage after step i + 1: the third step brings the first percent, and
  // step 249 brings 249 / 3 = 83.
  EXPECT_EQ(after[1], 0u);
  EXPECT_EQ(after[2], 1u);
  EXPECT_EQ(after[248], 83u);
  EXPECT_EQ(after[299], 100u);  // capped

  ProgressCounter forty(0);
  forty.SetTotal(40);
  forty.Start();
  EXPECT_EQ(Run(forty, 40).back(), 80u);  // 2 % per step leaves 80 %
  // Ten of these steps lead from 80 to 100; the other ten must not go beyond it.
  EXPECT_EQ(Run(forty, 20).back(), 100u);
}

TEST_F(ProgressCounterTest, RangeSpreadsStepsOverItsSpan) {
  ProgressCounter counter(0);
  counter.Start();
  // A span of 40 percent over 8 steps gives 5 percent per step, starting from 20.
  counter.SetRange(20, 60, 8);
  EXPECT_EQ(counter.percent(), 20u);
  EXPECT_EQ(Run(counter, 8), (std::vector<uint32_t>{25, 30, 35, 40, 45, 50, 55, 60}));

  counter.SetRange(74, 100, 52);  // 52 > 26 steps: 2 per percent
  EXPECT_EQ(counter.percent(), 74u);
  EXPECT_EQ(Run(counter, 52).back(), 100u);

  // Had either call been taken, the percentage would have left the 100 reached above.
  counter.SetRange(60, 60, 5);   // empty span: ignored
  counter.SetRange(101, 120, 5);  // start above 100: ignored
  EXPECT_EQ(counter.percent(), 100u);
}

// Progress follows the power of two reached, not the step count: the limit is 10 because 2^10 =
// 1024 is the first power not below 1000, and each doubling adds 100 / 10 percent. Step 511 is
// still at 2^8, hence 80. Step 1000 shows 90, and 100 comes only at step 1024, so the run goes
// past the total.
TEST_F(ProgressCounterTest, LogarithmicProgress) {
  ProgressCounter counter(0);
  counter.StartLog("Index", 1000);
  EXPECT_EQ(counter.exponentLimit(), 10u);
  std::vector<uint32_t> after = Run(counter, 1100);
  const uint32_t expected[][2] = {{1, 0},    {2, 10},   {3, 10},   {4, 20},  {8, 30},
                                  {256, 80}, {511, 80}, {512, 90}, {1023, 90}, {1024, 100},
                                  {1100, 100}};
  for (const auto& e : expected) EXPECT_EQ(after[e[0] - 1], e[1]) << "step " << e[0];
}

TEST_F(ProgressCounterTest, LogarithmicTotalsOfZeroAndOneDoNotDivideByZero) {
  // 2^k >= total has no k >= 1 worth counting: the single step is the whole job.
  for (uint32_t total : {0u, 1u}) {
    ProgressCounter counter(0);
    counter.StartLog("Tiny", total);
    EXPECT_EQ(counter.exponentLimit(), 0u);
    EXPECT_EQ(counter.Step(), 100u);
    EXPECT_EQ(counter.Step(), 100u);
  }
  // Here 2^1 already covers the total: step 1 is 2^0 and shows 0, step 2 reaches the limit. A null
  // title must be accepted.
  ProgressCounter two(0);
  two.StartLog(nullptr, 2);
  EXPECT_EQ(two.exponentLimit(), 1u);
  EXPECT_EQ(Run(two, 3), (std::vector<uint32_t>{0, 100, 100}));
}

TEST_F(ProgressCounterTest, SubSteps) {
  ProgressCounter counter(0);
  counter.SetTotal(10);  // 10 % per step
  counter.Start();
  // The result tells whether the call completed a step: with 3 sub-steps, two calls return false
  // and the third moves the percentage by 10.
  EXPECT_FALSE(counter.CountSubStep(3));
  EXPECT_FALSE(counter.CountSubStep(3));
  EXPECT_TRUE(counter.CountSubStep(3));
  EXPECT_EQ(counter.percent(), 10u);
  EXPECT_TRUE(counter.CountSubStep(0));  // 0: every call is a step
  EXPECT_EQ(counter.percent(), 20u);
}

TEST_F(ProgressCounterTest, ReportsToTheCallbackOrStandardOutput) {
  ProgressCounter counter(1);
  counter.SetTotal(4);
  testing::internal::CaptureStdout();
  counter.Start();  // no callback: the line goes to the standard output
  counter.Step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\rProcessing: 0%\rProcessing: 25%");

  counter.percentCallback = RecordPercent;
  // Starting again resets the percentage, so the callback sees 0 first and not the 25 reached
  // above.
  counter.Start();
  Run(counter, 2);
  EXPECT_EQ(g_percents, (std::vector<uint32_t>{0, 25, 50}));
}

TEST_F(ProgressCounterTest, DisabledCounterCountsButReportsNothing) {
  ProgressCounter counter(0);
  counter.percentCallback = RecordPercent;
  counter.textCallback = RecordText;
  counter.SetTotal(4);
  testing::internal::CaptureStdout();
  counter.Start();
  Run(counter, 2);
  // StepWide(0) counts as a full step too: three steps of 25 percent make the 75 checked below,
  // although nothing was reported.
  counter.StepWide(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(g_percents.empty());
  EXPECT_TRUE(g_texts.empty());
  EXPECT_EQ(counter.percent(), 75u);
}

// The interval must be exceeded, not just met, and it runs from the last report to the callback.
// The third step comes 1 ms after the second but 501 ms after Start, and it reaches the callback;
// so reports diverted to the standard output do not restart the interval.
TEST_F(ProgressCounterTest, MinimumIntervalSendsEarlyReportsToStandardOutput) {
  ProgressCounter counter(1);
  counter.percentCallback = RecordPercent;
  counter.SetMinInterval(500);
  counter.SetTotal(10);
  counter.Start();  // reports 0 to the callback
  clock.Advance(100);
  testing::internal::CaptureStdout();
  counter.Step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\rProcessing: 10%");
  clock.Advance(400);  // 500 ms: not more than the interval yet
  testing::internal::CaptureStdout();
  counter.Step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\rProcessing: 20%");
  clock.Advance(1);
  counter.Step();
  EXPECT_EQ(g_percents, (std::vector<uint32_t>{0, 30}));
}

TEST_F(ProgressCounterTest, WideReportsCarryTitlePercentAndElapsedTime) {
  ProgressCounter counter(1);
  counter.textCallback = RecordText;
  counter.SetWideTitle(u"Reading map files");
  counter.SetTotal(4);
  // Without a percent callback Start prints its line to the standard output; capturing and
  // dropping it keeps the test log readable.
  testing::internal::CaptureStdout();
  counter.Start();
  testing::internal::GetCapturedStdout();
  clock.Advance(2500);
  counter.StepWide(0);
  // The total is now 125500 ms, cut to 125 s and shown as 02:05; the 2500 ms before gave 2 in the
  // same way.
  clock.Advance(123000);
  counter.StepWide(2);  // the first sub-step changes nothing
  counter.StepWide(2);
  // A null title clears the old one, but the space before the percentage remains.
  counter.SetWideTitle(nullptr);
  counter.StepWide(0);
  EXPECT_EQ(g_texts, (std::vector<std::u16string>{u"Reading map files 25%, 2 c",
                                                  u"Reading map files 50%, 02:05 c",
                                                  u" 75%, 02:05 c"}));
  // With a minimum interval, too early a change is not reported at all.
  counter.SetMinInterval(1000);
  clock.Advance(999);
  // 999 ms is within the interval, so the list keeps its three texts while the percentage still
  // moves on to 100.
  counter.StepWide(0);
  EXPECT_EQ(g_texts.size(), 3u);
  EXPECT_EQ(counter.percent(), 100u);
}

}  // namespace

}  // namespace nivalo
