// The rows of the Recent Replies screen for a recent-numbers table of 10, 1,000 and 10,000
// senders, beside the one read of the settings file that every screen pays. At the end, the
// rows' time as a ratio of the read alone: near 1 means the screen costs little beyond the read.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench/ratio_reporter.h"
#include "pane/recent_replies.h"
#include "plist/plist.h"
#include "settings/settings.h"

namespace {

// The benchmark's own temporary folder, removed with everything in it when the program ends.
const std::string& benchFolder() {
  static const struct Folder {
    std::string path;
    Folder() {
      char name[] = "/tmp/ombrix2-pane-bench-XXXXXX";
      if (!mkdtemp(name)) std::abort();
      path = name;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// A settings file with `entries` senders answered a minute apart, in a folder of its own.
const std::string& settingsFile(int entries) {
  static std::map<int, std::string> paths;
  std::string& path = paths[entries];
  if (path.empty()) {
    const std::string folder = benchFolder() + "/" + std::to_string(entries);
    if (mkdir(folder.c_str(), 0700) != 0) std::abort();
    path = folder + "/com.ombrix.ombrix2.plist";
    plist::Dictionary recent;
    for (int i = 0; i < entries; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "+1555%07d", i * 7919 % 10000000);
      recent[number] = std::to_string(819301729 - i * 60);
    }
    plist::Dictionary d{{"enabled", true}, {"recentNumbers", std::move(recent)}};
    if (!file::writeFileAtomically(path, plist::toXml(plist::Value(std::move(d))))) {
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

void printRatios(const RatioReporter& reporter) {
  std::printf("\nrecent rows / file read (time)\n");
  for (int n : {10, 1000, 10000}) {
    const std::string arg = "/" + std::to_string(n);
    const std::optional<double> r = reporter.ratio("recent_rows" + arg, "file_read" + arg);
    if (r) std::printf("%6d entries  %6.3f\n", n, *r);
  }
}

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
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
