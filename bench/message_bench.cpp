// One handled message, end to end: the engine's unread-change handler over the real settings
// Store and a real file, for a settings file whose recentNumbers table holds 10, 1,000, 10,000
// and 100,000 entries. Each message comes from a sender not yet in the table, so it takes the
// whole path: three loads while deciding, the reply, the change that records it and the change
// that stores the unread count (five loads, two saves).
//
// Beside it, in the same run and on the same bytes, the floor: the raw file I/O one message
// needs (five whole reads, then two writes of a new file, each flushed and renamed over the
// old). At the end: time per message, the floor, their ratio, and the peak of memory allocated
// during one message beyond what was allocated before it, against the file's size.
//
// Also the whitelist screen's reading (the pane's entry rows of a 10,000-entry whitelist)
// beside one whole read of the same file.
//
// The files live in OMBRIX2_BENCH_DIR when set, otherwise in a fresh folder under the current
// directory (a real file system: a memory-backed /tmp would make flushing free).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pane/entries.h"
#include "plist/plist.h"
#include "settings/settings.h"

// --- Counting allocated bytes --------------------------------------------------------------

namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t live = gLive += malloc_usable_size(p);
  std::size_t peak = gPeak.load(std::memory_order_relaxed);
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void uncounted(void* p) noexcept {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  return counted(n);
}
void* operator new[](std::size_t n) {
  return counted(n);
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  uncounted(p);
}

namespace {

// --- The settings file ----------------------------------------------------------------------

std::string settingsBytes(int entries, int whitelistEntries) {
  plist::Dictionary recent;
  for (int i = 0; i < entries; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "+1555%07d", i * 7919 % 10000000);
    recent[number] = plist::Value(std::to_string(819301729 - i * 37));
  }
  plist::Dictionary whitelist{{"Mum", "+15550123"}, {"Office", "office@example.com"}};
  for (int i = 0; i < whitelistEntries; ++i) {
    char name[32], number[32];
    std::snprintf(name, sizeof name, "Friend %05d", i);
    std::snprintf(number, sizeof number, "+1777%07d", i);
    whitelist[name] = plist::Value(std::string(number));
  }
  plist::Dictionary d;
  d["enabled"] = true;
  d["dndOverride"] = false;
  d["sigEnabled"] = true;
  d["delayValue"] = "300";
  d["signature"] = "Sent by my phone";
  d["currentReply"] = "I am driving & will answer <soon>.";
  d["replies"] = plist::Dictionary{{"Driving", "I am driving & will answer <soon>."},
                                   {"Meeting", "In a meeting, call you later."}};
  d["whitelist"] = std::move(whitelist);
  d["unreadCount"] = "0";
  d["recentNumbers"] = std::move(recent);
  return plist::toXml(plist::Value(std::move(d)));
}

std::string benchFolder() {
  static std::string folder;
  if (folder.empty()) {
    if (const char* dir = std::getenv("OMBRIX2_BENCH_DIR")) {
      folder = dir;
    } else {
      char name[] = "message_bench.XXXXXX";
      if (!::mkdtemp(name)) {
        std::perror("mkdtemp");
        std::exit(1);
      }
      folder = name;
    }
    if (folder.back() != '/') folder += '/';
  }
  return folder;
}

void removeFolder() {
  if (std::getenv("OMBRIX2_BENCH_DIR")) return;
  const std::string folder = benchFolder();
  for (const char* name : {"messages.plist", "floor.plist", "whitelist.plist"}) {
    ::unlink((folder + name).c_str());
  }
  ::rmdir(folder.c_str());
}

void writePlain(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

// --- The platform, as the engine sees it ----------------------------------------------------

// A phone where each message comes from a new sender on iMessage, the unread count rises by one
// each time and the conversation exists.
class BenchHost : public engine::Host {
 public:
  std::int32_t unread = 0;
  std::string sender;
  std::size_t sent = 0;

  bool quietModeEnabled() override { return false; }
  std::string root() override { return "/"; }
  void log(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
  double now() override { return 600000000.25; }
  void subscribe(engine::Handle) override {}
  engine::Handle chatOf(engine::Handle) override { return &chat_; }
  engine::Handle accountOf(engine::Handle) override { return &account_; }
  std::optional<std::string> persistentID(engine::Handle) override { return sender; }
  std::string serviceName(engine::Handle) override { return "iMessage"; }
  std::int32_t unreadCount() override { return unread; }
  engine::Handle existingConversation(const std::string&) override { return &conversation_; }
  engine::Handle createConversation(const std::string&) override { return &conversation_; }
  bool canSendIMessage(engine::Handle, const std::string&) override { return true; }
  void send(engine::Handle, const std::string&, engine::Service) override { ++sent; }

  // The next message: one more unread, from a sender never seen before.
  void nextMessage() {
    ++unread;
    char number[32];
    std::snprintf(number, sizeof number, "+1666%07d", unread);
    sender = number;
  }

 private:
  int chat_ = 0, account_ = 0, conversation_ = 0;
};

struct Fixture {
  std::string bytes;
  double peakExtra = -1;  // bytes allocated at the peak of one message beyond those before it
};

Fixture& fixture(int entries) {
  static std::map<int, Fixture> all;
  Fixture& f = all[entries];
  if (f.bytes.empty()) f.bytes = settingsBytes(entries, 0);
  return f;
}

// One message as SpringBoard handles it: a Store made for the call, as the library does.
void handleOne(BenchHost& host, const std::string& path) {
  host.nextMessage();
  settings::Store store(path);
  int notification = 0;
  engine::handleUnreadChange(host, store, &notification);
}

void message(benchmark::State& s) {
  Fixture& f = fixture(static_cast<int>(s.range(0)));
  const std::string path = benchFolder() + "messages.plist";
  BenchHost host;
  const bool measure = f.peakExtra < 0;
  if (measure) {
    writePlain(path, f.bytes);
    const std::size_t before = gLive.load();
    gPeak = before;
    handleOne(host, path);
    f.peakExtra = static_cast<double>(gPeak.load() - before);
  }
  for (auto _ : s) {
    s.PauseTiming();
    writePlain(path, f.bytes);  // the same file for every message
    s.ResumeTiming();
    handleOne(host, path);
  }
  if (host.sent != static_cast<std::size_t>(s.iterations()) + (measure ? 1 : 0)) {
    s.SkipWithError("a message went unanswered");
  }
  s.counters["file_bytes"] = static_cast<double>(f.bytes.size());
  s.counters["peak_extra_bytes"] = f.peakExtra;
}

// --- The floor -------------------------------------------------------------------------------

// The least a load can do: open, one read into a buffer of the file's size, close.
std::string readOnce(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// The least a save can do: a new file beside the old one, written, flushed, renamed over it.
void saveOnce(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::perror(temp.c_str());
    std::exit(1);
  }
}

void floorIo(benchmark::State& s) {
  const Fixture& f = fixture(static_cast<int>(s.range(0)));
  const std::string path = benchFolder() + "floor.plist";
  writePlain(path, f.bytes);
  for (auto _ : s) {
    for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(readOnce(path));
    for (int i = 0; i < 2; ++i) saveOnce(path, f.bytes);
  }
  s.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}

// --- The whitelist screen --------------------------------------------------------------------

constexpr int kWhitelistEntries = 10000;

const std::string& whitelistPath() {
  static const std::string path = [] {
    const std::string p = benchFolder() + "whitelist.plist";
    writePlain(p, settingsBytes(10, kWhitelistEntries));
    return p;
  }();
  return path;
}

void whitelistRows(benchmark::State& s) {
  const std::string& path = whitelistPath();
  for (auto _ : s) {
    settings::Store store(path);
    const std::vector<std::string> rows = pane::entryRowNames(store, settings::key::whitelist);
    if (rows.size() != kWhitelistEntries + 2) s.SkipWithError("rows missing");
    benchmark::DoNotOptimize(rows.data());
  }
}

void whitelistFloor(benchmark::State& s) {
  const std::string& path = whitelistPath();
  for (auto _ : s) benchmark::DoNotOptimize(readOnce(path));
}

// --- The summary -----------------------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool use = r.run_type == Run::RT_Iteration || r.aggregate_name == "median";
      if (r.error_occurred || !use) continue;
      std::string name = r.run_name.str();
      const std::string::size_type suffix = name.find("/real_time");
      if (suffix != std::string::npos) name.erase(suffix);
      times_[name] = r.GetAdjustedRealTime();
      const auto peak = r.counters.find("peak_extra_bytes");
      const auto size = r.counters.find("file_bytes");
      if (peak != r.counters.end() && size != r.counters.end()) {
        memory_[name] = {peak->second.value, size->second.value};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printSummary() const {
    std::printf("\nper handled message (ms) against the floor of its file I/O\n");
    std::printf("%9s %10s %10s %10s %7s %16s\n", "entries", "file KB", "message", "floor", "ratio",
                "peak extra/file");
    for (int n : {10, 1000, 10000, 100000}) {
      const std::string suffix = "/" + std::to_string(n);
      const auto ours = times_.find("message" + suffix);
      const auto floor = times_.find("floor" + suffix);
      const auto mem = memory_.find("message" + suffix);
      if (ours == times_.end() || floor == times_.end() || mem == memory_.end()) continue;
      std::printf("%9d %10.1f %10.3f %10.3f %7.2f %16.2f\n", n, mem->second.second / 1024,
                  ours->second, floor->second, ours->second / floor->second,
                  mem->second.first / mem->second.second);
    }
    const auto rows = times_.find("whitelist_screen/rows");
    const auto read = times_.find("whitelist_screen/read");
    if (rows != times_.end() && read != times_.end()) {
      std::printf("\nwhitelist screen, %d entries: rows %.3f ms, one read %.3f ms, ratio %.2f\n",
                  kWhitelistEntries, rows->second, read->second, rows->second / read->second);
    }
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, std::pair<double, double>> memory_;
};

}  // namespace

int main(int argc, char** argv) {
  // Each size's message and floor run one after the other, on a file system in the same state.
  for (int n : {10, 1000, 10000, 100000}) {
    benchmark::RegisterBenchmark("message", message)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("floor", floorIo)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("whitelist_screen/rows", whitelistRows)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("whitelist_screen/read", whitelistFloor)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary();
  benchmark::Shutdown();
  removeFolder();
  return 0;
}
