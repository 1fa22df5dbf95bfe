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
      if (r.error_occurred || !use) continue;
      times_[r.run_name.str()] = r.GetAdjustedRealTime();
      for (const auto& [counter, value] : r.counters) {
        counters_[r.run_name.str() + "#" + counter] = value.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time per iteration of the run `name`; nothing when it did not run.
  std::optional<double> time(const std::string& name) const {
    const auto a = times_.find(name);
    if (a == times_.end()) return std::nullopt;
    return a->second;
  }

  // The value of a user counter of the run `name`; nothing when there is none.
  std::optional<double> counter(const std::string& name, const std::string& counter) const {
    const auto a = counters_.find(name + "#" + counter);
    if (a == counters_.end()) return std::nullopt;
    return a->second;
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
  std::map<std::string, double> counters_;
};
