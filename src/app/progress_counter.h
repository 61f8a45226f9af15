// Turns a count of work steps into a percentage and reports every change, to a callback or as
// a line on the standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace nivalo {

class ProgressCounter {
 public:
  using PercentCallback = std::function<void(uint32_t percent)>;
  using TextCallback = std::function<void(const char16_t* text)>;

  explicit ProgressCounter(int enabled);

  // Linear mode: spreads `total` steps over 100 %. Logarithmic mode: the percentage rises
  // each time the step count reaches the next power of two below 2^k >= total.
  void SetTotal(uint32_t total);
  // Spreads `total` steps over the span from `startPercent` to `endPercent` (only when
  // end > start and start <= 100) and sets the percent to the start.
  void SetRange(uint32_t startPercent, uint32_t endPercent, uint32_t total);
  // Minimum time between two callback reports; 0 = no limit.
  void SetMinInterval(uint32_t ms);
  void Start();
  // Logarithmic mode with a narrow title (null clears it), then Start.
  void StartLog(const char* title, uint32_t total);
  // One step; reports a changed percent; returns the percent.
  uint32_t Step();
  // Makes one step every `subStepsPerStep` calls (every call for 0); returns whether the
  // percent changed. Reports nothing.
  bool CountSubStep(uint32_t subStepsPerStep);
  // CountSubStep, then a changed percent goes to the text callback with the wide title and the
  // elapsed time; returns the percent.
  uint32_t StepWide(uint32_t subStepsPerStep);
  void SetWideTitle(const char16_t* title);

  uint32_t percent() const { return percent_; }
  uint32_t stepsPerPercent() const { return stepsPerPercent_; }
  uint32_t percentIncrement() const { return percentIncrement_; }
  uint32_t exponentLimit() const { return exponentLimit_; }

  // Set by the user of the counter; null sends percent reports to the standard output.
  PercentCallback percentCallback;
  TextCallback textCallback;

 private:
  bool AdvanceStep();
  void SpreadSteps(uint32_t span, uint32_t total);

  uint32_t stepCount_ = 0;
  uint32_t stepsPerPercent_ = 0;
  uint32_t percent_ = 0;
  uint32_t subStepCount_ = 0;
  uint32_t percentIncrement_ = 1;
  uint32_t exponentLimit_ = 1;
  uint32_t exponent_ = 0;
  std::string title_ = "Processing";
  std::u16string wideTitle_;
  uint32_t mode_ = 0;  // 0 linear, 1 logarithmic
  int enabled_;
  uint32_t startTick_ = 0;
  uint32_t lastReportTick_ = 0;
  uint32_t minInterval_ = 0;
};

}  // namespace nivalo
