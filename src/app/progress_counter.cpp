#include "app/progress_counter.h"

ProgressCounter::ProgressCounter(int enabled) : enabled_(enabled) {}
void ProgressCounter::SetTotal(uint32_t) {}
void ProgressCounter::SetRange(uint32_t, uint32_t, uint32_t) {}
void ProgressCounter::SetMinInterval(uint32_t ms) { minInterval_ = ms; }
void ProgressCounter::Start() {}
void ProgressCounter::StartLog(const char*, uint32_t) {}
uint32_t ProgressCounter::Step() { return percent_; }
bool ProgressCounter::CountSubStep(uint32_t) { return false; }
uint32_t ProgressCounter::StepWide(uint32_t) { return percent_; }
void ProgressCounter::SetWideTitle(const char16_t*) {}
bool ProgressCounter::AdvanceStep() { return false; }
void ProgressCounter::SpreadSteps(uint32_t, uint32_t) {}
