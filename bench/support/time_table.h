// A console reporter that also keeps each benchmark's CPU time per iteration (the median one
// with --benchmark_repetitions) and its errors, for the table a benchmark program prints after
// its runs.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace nivalo::bench {

class TimeTable : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) {
        errors_.push_back(r.benchmark_name() + ": " + r.error_message);
      } else if (r.run_type == Run::RT_Iteration ||
                 (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")) {
        // With repetitions the median, reported after the repetitions, is the one kept.
        const double scale = r.time_unit == benchmark::kSecond        ? 1e3
                             : r.time_unit == benchmark::kMillisecond ? 1.0
                             : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                                      : 1e-6;
        ms_[r.run_name.str()] = r.GetAdjustedCPUTime() * scale;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Milliseconds per iteration, or a negative value when the benchmark did not run.
  double Ms(const std::string& name) const {
    auto it = ms_.find(name);
    return it == ms_.end() ? -1.0 : it->second;
  }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::map<std::string, double> ms_;
  std::vector<std::string> errors_;
};

}  // namespace nivalo::bench
