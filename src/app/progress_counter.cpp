/*
 * Counts work steps into percent_ and reports when that value moves. Step and StepWide both rely
 * on AdvanceStep to say whether it did, and return before reading the clock when it did not; a
 * disabled counter still counts. Start puts the percentage back to 0, so a SetRange whose start
 * percent is to hold must come after it.
 */
#include "app/progress_counter.h"

#include <cstdio>

#include "app/format.h"
#include "app/geo_format.h"
#include "platform/clock.h"

namespace nivalo {

namespace {
constexpr uint32_t kLogarithmic = 1;  // the other mode, 0, is linear
}  // namespace

ProgressCounter::ProgressCounter(int enabled) : enabled_(enabled) {}

void ProgressCounter::SpreadSteps(uint32_t span, uint32_t total) {
  percentIncrement_ = 1;
  // A total of 0 leaves no step threshold, so each linear step then adds one percent.
  if (total == 0) {
    stepsPerPercent_ = 0;
  } else if (total <= span) {
    stepsPerPercent_ = 1;
    percentIncrement_ = span / total;
  } else {
    // Rounded to the nearest whole step count: over a span of 100, 230 steps give 2 per percent
    // and 250 give 3.
    stepsPerPercent_ = total / span + (total % span >= span / 2 ? 1 : 0);
  }
}

void ProgressCounter::SetTotal(uint32_t total) {
  if (mode_ == kLogarithmic) {
    uint32_t k = 0;
    if (total > 1) {
      k = 1;
      while (k < 32 && (uint64_t{1} << k) < total) ++k;
    }
    exponentLimit_ = k;
  } else {
    SpreadSteps(100, total);
  }
}

void ProgressCounter::SetRange(uint32_t startPercent, uint32_t endPercent, uint32_t total) {
  // Also keeps the unsigned subtraction below from wrapping.
  if (endPercent <= startPercent || startPercent > 100) return;
  SpreadSteps(endPercent - startPercent, total);
  percent_ = startPercent;
  stepCount_ = 0;
}

void ProgressCounter::SetMinInterval(uint32_t ms) { minInterval_ = ms; }

void ProgressCounter::Start() {
  stepCount_ = 0;
  percent_ = 0;
  exponent_ = 0;
  startTick_ = lastReportTick_ = platform::TickCount();
  if (!enabled_) return;
  if (percentCallback) {
    percentCallback(0);
  } else {
    std::printf("\r%s: %d%%", title_.c_str(), 0);
    std::fflush(stdout);
  }
}

void ProgressCounter::StartLog(const char* title, uint32_t total) {
  mode_ = kLogarithmic;
  title_ = title ? title : "";
  SetTotal(total);
  Start();
}

bool ProgressCounter::AdvanceStep() {
  uint32_t before = percent_;
  ++stepCount_;
  if (mode_ == kLogarithmic) {
    // A total of 8 has the limit 3, so steps 1, 2, 4 and 8 give 0, 33, 66 and 100 percent. The
    // bound of 32 keeps the shift defined.
    if (exponent_ < 32 && stepCount_ >= (uint32_t{1} << exponent_)) {
      // A total of 0 or 1 gives no exponent range: the one step is the whole job.
      percent_ = exponentLimit_ == 0 ? 100 : exponent_ * 100 / exponentLimit_;
      ++exponent_;
    }
  } else if (stepCount_ >= stepsPerPercent_) {
    stepCount_ = 0;
    percent_ += percentIncrement_;
  }
  // Once held at 100, further steps count as no change and are not reported.
  if (percent_ > 100) percent_ = 100;
  return percent_ != before;
}

uint32_t ProgressCounter::Step() {
  if (!AdvanceStep() || !enabled_) return percent_;
  uint32_t now = platform::TickCount();
  if (percentCallback && (minInterval_ == 0 || now - lastReportTick_ > minInterval_)) {
    percentCallback(percent_);
    lastReportTick_ = now;
  } else {
    std::printf("\r%s: %d%%", title_.c_str(), static_cast<int>(percent_));
    std::fflush(stdout);
  }
  return percent_;
}

bool ProgressCounter::CountSubStep(uint32_t subStepsPerStep) {
  if (subStepsPerStep != 0) {
    if (++subStepCount_ < subStepsPerStep) return false;
    subStepCount_ = 0;
  }
  return AdvanceStep();
}

uint32_t ProgressCounter::StepWide(uint32_t subStepsPerStep) {
  if (!CountSubStep(subStepsPerStep) || !enabled_) return percent_;
  // The unsigned differences from this tick stay right when the tick counter wraps past zero.
  uint32_t now = platform::TickCount();
  char16_t elapsed[32];
  FormatDuration(static_cast<float>((now - startTick_) / 1000), elapsed, 32, false);
  std::u16string text = FormatWide(u"%s %u%%, %s", wideTitle_.c_str(), percent_, elapsed);
  if (textCallback && (minInterval_ == 0 || now - lastReportTick_ > minInterval_)) {
    textCallback(text.c_str());
    lastReportTick_ = now;
  }
  return percent_;
}

void ProgressCounter::SetWideTitle(const char16_t* title) {
  if (title) {
    wideTitle_ = title;
  } else {
    wideTitle_.clear();
  }
}

}  // namespace nivalo
