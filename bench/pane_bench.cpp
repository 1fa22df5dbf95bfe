// The rows of the Recent Replies screen for a recent-numbers table of 10, 1,000 and 10,000
// senders, beside the one read of the settings file that every screen pays. At the end, the
// rows' time as a ratio of the read alone: near 1 means the screen costs little beyond the read.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "pane/recent_replies.h"
#include "plist/plist.h"
#include "settings/settings.h"

namespace {

// A settings file with `entries` senders answered a minute apart, in a folder of its own.
const std::string& settingsFile(int entries) {
  static std::map<int, std::string> paths;
  std::string& path = paths[entries];
  if (path.empty()) {
    char folder[] = "/tmp/ombrix2-pane-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    path = std::string(folder) + "/com.ombrix.ombrix2.plist";
    plist::Dictionary recent;
    for (int i = 0; i < entries; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "+1555%07d", i * 7919 % 10000000);
      recent[number] = std::to_string(819301729 - i * 60);
    }
    plist::Dictionary d{{"enabled", true}, {"recentNumbers", std::move(recent)}};
    if (!settings::writeFileAtomically(path, plist::toXml(plist::Value(std::move(d))))) {
      std::abort();
    }
  }
  return path;
}

void fileRead(benchmark::State& s) {
  settings::Store store(settingsFile(static_cast<int>(s.range(0))));
  for (auto _ : s) benchmark::DoNotOptimize(store.loadForReading());
}

void recentRows(benchmark::State& s) {
  settings::Store store(settingsFile(static_cast<int>(s.range(0))));
  for (auto _ : s) benchmark::DoNotOptimize(pane::recentReplies(store));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool use = r.run_type == Run::RT_Iteration || r.aggregate_name == "median";
      if (!r.error_occurred && use) times_[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    std::printf("\nrecent rows / file read (time)\n");
    for (int n : {10, 1000, 10000}) {
      const auto rows = times_.find("recent_rows/" + std::to_string(n));
      const auto read = times_.find("file_read/" + std::to_string(n));
      if (rows == times_.end() || read == times_.end()) continue;
      std::printf("%6d entries  %6.3f\n", n, rows->second / read->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC0", 1);
  for (const auto& [name, fn] :
       {std::pair{"file_read", fileRead}, std::pair{"recent_rows", recentRows}}) {
    benchmark::RegisterBenchmark(name, fn)->Arg(10)->Arg(1000)->Arg(10000)->Unit(
        benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
