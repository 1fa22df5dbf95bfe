// A console reporter that keeps each run's time per iteration (with --benchmark_repetitions,
// the median of the runs), so that a benchmark can print its times as ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool use = r.run_type == Run::RT_Iteration || r.aggregate_name == "median";
      if (!r.error_occurred && use) times_[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time of the run `name` over that of `peer`; nothing when either did not run.
  std::optional<double> ratio(const std::string& name, const std::string& peer) const {
    const auto a = times_.find(name);
    const auto b = times_.find(peer);
    if (a == times_.end() || b == times_.end()) return std::nullopt;
    return a->second / b->second;
  }

 private:
  std::map<std::string, double> times_;
};
