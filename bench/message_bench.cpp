// One handled message, end to end: the engine's unread-change handler over the real settings
// Store and a real file, for a settings file whose recentNumbers table holds 10, 1,000, 10,000
// and 100,000 entries. Every message is answered, so it takes the whole path: the one load, the
// decision on it, the record saved with the unread count, then the reply. Two ways: messages in a
// row (each one finds the file the previous one saved, the usual case), and each message after
// another writer wrote the file anew.
//
// Beside each message, in the same run and on the same bytes, two floors of the raw file I/O:
// the physical one, the least any handler can do (one whole read, then one save: a new file
// written, flushed, renamed over the old, and the folder flushed), and the one of the older
// order of a message (five whole reads, then two saves of a new file, each flushed and renamed
// over the old). At the end: time per message, both floors and the ratios; CPU time (user and
// system, from getrusage) of the message and of both floors; page faults per message; and the
// peak of memory allocated during one message beyond what was allocated before it, against the
// file's size.
//
// Also the whitelist screen's reading (the pane's entry rows of a 10,000-entry whitelist)
// beside one whole read of the same file.
//
// Page faults depend on the allocator: glibc raises its bound for taking large blocks straight
// from the kernel once such a block is freed, and then keeps them. Run with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 to keep the bound where it starts, so that
// every block of 128 KiB and more is fresh pages, as large blocks are on the phone.
//
// The files live in OMBRIX2_BENCH_DIR when set, otherwise in a fresh folder under the current
// directory (a real file system: a memory-backed /tmp would make flushing free).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/settings_fixture.h"
#include "engine/audience.h"
#include "engine/engine.h"
#include "engine/reply_wait.h"
#include "engine/springboard/contacts.h"
#include "objc/bridge.h"
#include "pane/entries.h"
#include "plist/plist.h"
#include "settings/settings.h"
#include "sim/foundation.h"
#include "sim/phone/phone.h"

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
  return plist::toXml(plist::Value(bench::settingsFixture(entries, whitelistEntries)));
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
  for (const char* name : {"messages.plist", "floor.plist", "floor.plist.new", "parts.plist",
                           "parts.plist.new", "whitelist.plist"}) {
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

// A phone where every message gets an answer: the unread count rises by one each time, the
// conversation exists, and the clock moves on past the delay between two messages. In `fresh`
// mode each message comes from a sender never seen before (the table grows by one entry);
// otherwise they all come from one sender, whose entry is replaced (the table keeps its size).
class BenchHost : public engine::Host {
 public:
  bool fresh = false;
  std::int32_t unread = 0;
  double clock = 600000000.25;
  std::string sender = "+16660000000";
  std::size_t sent = 0;

  bool quietModeEnabled() override { return false; }
  std::string root() override { return "/"; }
  void log(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
  double now() override { return clock; }
  void subscribe(engine::Handle) override {}
  engine::Handle chatOf(engine::Handle) override { return &chat_; }
  engine::Handle accountOf(engine::Handle) override { return &account_; }
  std::optional<std::string> persistentID(engine::Handle) override { return sender; }
  std::string serviceName(engine::Handle) override { return "iMessage"; }
  std::optional<std::size_t> participantCount(engine::Handle) override { return 1; }
  std::int32_t unreadCount() override { return unread; }
  engine::Handle existingConversation(const std::string&) override { return &conversation_; }
  engine::Handle createConversation(const std::string&) override { return &conversation_; }
  bool canSendIMessage(engine::Handle, const std::string&) override { return true; }
  void send(engine::Handle, const std::string&, engine::Service) override { ++sent; }
  // No address book: these files never turn Only Reply to Contacts on.
  engine::ContactLookup findContactAddress(const std::function<bool(std::string_view)>&) override {
    return engine::ContactLookup::Unavailable;
  }

  void nextMessage() {
    ++unread;
    clock += 1000;
    if (fresh) {
      char number[32];
      std::snprintf(number, sizeof number, "+1666%07d", unread);
      sender = number;
    }
  }

 private:
  int chat_ = 0, account_ = 0, conversation_ = 0;
};

struct Fixture {
  std::string bytes;
  // Bytes allocated at the peak of one message beyond those allocated before it; by mode.
  std::map<bool, double> peakExtra;
  double peakCold = -1;  // the same for a message with nothing of the file held before it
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

double peakOfOne(BenchHost& host, const std::string& path) {
  const std::size_t before = gLive.load();
  gPeak = before;
  handleOne(host, path);
  return static_cast<double>(gPeak.load() - before);
}

// --- The floors ------------------------------------------------------------------------------

// The least a load can do: open, one read into a buffer of the file's size (not zero-filled),
// close.
std::size_t readOnce(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(st.st_size)]);
  const ssize_t n = ::read(fd, bytes.get(), static_cast<std::size_t>(st.st_size));
  ::close(fd);
  benchmark::DoNotOptimize(bytes.get());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

// The least a save can do: a new file beside the old one, written, flushed, renamed over it;
// with `flushFolder`, the folder flushed after it, so that the rename survives a power loss.
void saveOnce(const std::string& path, const std::string& bytes, bool flushFolder) {
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::perror(temp.c_str());
    std::exit(1);
  }
  if (!flushFolder) return;
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY);
  if (folder < 0 || ::fsync(folder) != 0) {
    std::perror(folderOf(path).c_str());
    std::exit(1);
  }
  ::close(folder);
}

// The physical floor of one answered message on `path`: one whole read, one safe save.
void physicalFloorOnce(const std::string& path, const std::string& bytes) {
  benchmark::DoNotOptimize(readOnce(path));
  saveOnce(path, bytes, true);
}

// The I/O of the older order of a message on `path`: five whole reads, then two saves.
void partsFloorOnce(const std::string& path, const std::string& bytes) {
  for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(readOnce(path));
  for (int i = 0; i < 2; ++i) saveOnce(path, bytes, false);
}

// Wall clock, CPU time (user and system) and page faults of this process at one moment.
struct Moment {
  std::chrono::steady_clock::time_point wall;
  double cpu = 0;  // seconds
  long faults = 0;
};

Moment moment() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
  return Moment{std::chrono::steady_clock::now(), seconds(ru.ru_utime) + seconds(ru.ru_stime),
                ru.ru_minflt + ru.ru_majflt};
}

// What a stretch between two moments took, summed over the iterations.
struct Spent {
  double wall = 0, cpu = 0, faults = 0;
  void add(const Moment& from, const Moment& to) {
    wall += std::chrono::duration<double>(to.wall - from.wall).count();
    cpu += to.cpu - from.cpu;
    faults += static_cast<double>(to.faults - from.faults);
  }
};

// In a row: messages one after another on the file the previous message saved, as SpringBoard
// sees them. After a write: the file is written anew by someone else before every message (the
// same bytes each time, which are never the bytes the previous message saved).
//
// Each message is followed by both floors, each on a file of the same bytes beside it, so that
// all three see the file system in the same state; the ratios are taken over the same
// iterations.
void messages(benchmark::State& s, bool afterWrite) {
  Fixture& f = fixture(static_cast<int>(s.range(0)));
  const std::string path = benchFolder() + "messages.plist";
  const std::string floorPath = benchFolder() + "floor.plist";
  const std::string partsPath = benchFolder() + "parts.plist";
  BenchHost host;
  host.fresh = afterWrite;
  writePlain(path, f.bytes);
  writePlain(floorPath, f.bytes);
  writePlain(partsPath, f.bytes);
  handleOne(host, path);
  if (afterWrite) writePlain(path, f.bytes);
  const double peak = peakOfOne(host, path);
  if (!f.peakExtra.count(afterWrite)) f.peakExtra[afterWrite] = peak;
  std::size_t extra = 2;  // the warm-up message and the one measured for memory
  if (afterWrite && f.peakCold < 0) {
    ++extra;
    // As the first message after SpringBoard starts: nothing of the file held before it.
    const std::string other = benchFolder() + "other.plist";
    writePlain(other, settingsBytes(0, 0));
    settings::Store(other).loadForReading();
    writePlain(path, f.bytes);
    f.peakCold = peakOfOne(host, path);
    ::unlink(other.c_str());
  }
  Spent ours, physical, parts;
  for (auto _ : s) {
    if (afterWrite) writePlain(path, f.bytes);
    const Moment start = moment();
    handleOne(host, path);
    const Moment handled = moment();
    physicalFloorOnce(floorPath, f.bytes);
    const Moment floored = moment();
    partsFloorOnce(partsPath, f.bytes);
    const Moment end = moment();
    s.SetIterationTime(std::chrono::duration<double>(handled.wall - start.wall).count());
    ours.add(start, handled);
    physical.add(handled, floored);
    parts.add(floored, end);
  }
  if (host.sent != static_cast<std::size_t>(s.iterations()) + extra) {
    s.SkipWithError("a message went unanswered");
  }
  const double n = static_cast<double>(s.iterations());
  s.counters["file_bytes"] = static_cast<double>(f.bytes.size());
  s.counters["peak_extra_bytes"] = f.peakExtra[afterWrite];
  if (afterWrite) s.counters["peak_cold_bytes"] = f.peakCold;
  s.counters["floor_ms"] = 1e3 * physical.wall / n;
  s.counters["parts_floor_ms"] = 1e3 * parts.wall / n;
  s.counters["cpu_ms"] = 1e3 * ours.cpu / n;
  s.counters["floor_cpu_ms"] = 1e3 * physical.cpu / n;
  s.counters["parts_floor_cpu_ms"] = 1e3 * parts.cpu / n;
  s.counters["faults"] = ours.faults / n;
}

void inARow(benchmark::State& s) {
  messages(s, false);
}
void afterWrite(benchmark::State& s) {
  messages(s, true);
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
    const pane::EntryRows rows =
        pane::entryRowNames(store, settings::key::whitelist, pane::caseInsensitiveOrder);
    if (rows.size() != kWhitelistEntries + 2) s.SkipWithError("rows missing");
    for (const std::string& name : rows) benchmark::DoNotOptimize(name.data());
  }
}

void whitelistFloor(benchmark::State& s) {
  const std::string& path = whitelistPath();
  for (auto _ : s) benchmark::DoNotOptimize(readOnce(path));
}

// --- Only Reply to Contacts -------------------------------------------------------------------

// The same message to a 1,000-entry settings file with `contactsOnly` off and on. On, the engine
// reads the contacts through the device's own reader (engine/springboard/contacts.cpp), which looks
// the AddressBook functions up in the staged device: here that is the simulation's stand-in
// address book, so this measures the stand-in, not the phone's framework. The sender is the
// last of 1,000 contacts of three phone numbers each, so every number is read.
constexpr int kContacts = 1000;
constexpr int kContactEntries = 1000;

class ContactsHost : public BenchHost {
 public:
  engine::ContactLookup findContactAddress(
      const std::function<bool(std::string_view)>& matches) override {
    return engine::springboard::findContactAddress(OMBRIX2_DEVICE_ROOT, matches);
  }
};

void setUpContacts() {
  static const bool done = [] {
    sim::registerFoundation();
    sim::setRoot(OMBRIX2_DEVICE_ROOT);
    char numbers[3][32];
    for (int i = 1; i <= kContacts; ++i) {
      std::snprintf(numbers[0], sizeof numbers[0], "+1 (555) 300-%04d", i);
      std::snprintf(numbers[1], sizeof numbers[1], "555-400-%04d", i);
      std::snprintf(numbers[2], sizeof numbers[2], "+1 777 %07d", i);
      sim::phone::phone().addContact("Person " + std::to_string(i),
                                     {numbers[0], numbers[1], numbers[2]});
    }
    return true;
  }();
  (void)done;
}

std::string contactsFile(const char* name, bool contactsOnly) {
  plist::Dictionary dict = bench::settingsFixture(kContactEntries, 0);
  dict[settings::key::contactsOnly] = plist::Value(contactsOnly);
  const std::string path = benchFolder() + name;
  writePlain(path, plist::toXml(plist::Value(dict)));
  return path;
}

// Each iteration handles the message once with the setting off and once with it on, each on a
// file of its own, so that both see the file system in the same state; the manual time is the
// message with the setting on, and the one with it off is kept beside it.
void contactsMessages(benchmark::State& s) {
  using Clock = std::chrono::steady_clock;
  setUpContacts();
  const std::string offPath = contactsFile("contacts-off.plist", false);
  const std::string onPath = contactsFile("contacts-on.plist", true);
  ContactsHost off, on;
  off.sender = on.sender = "+17770001000";  // the third number of the last contact
  double offSeconds = 0;
  auto timed = [](ContactsHost& host, const std::string& path) {
    id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
    const Clock::time_point start = Clock::now();
    handleOne(host, path);
    const Clock::time_point end = Clock::now();
    objc::release(pool);
    return std::chrono::duration<double>(end - start).count();
  };
  for (auto _ : s) {
    offSeconds += timed(off, offPath);
    s.SetIterationTime(timed(on, onPath));
  }
  if (off.sent != on.sent || on.sent != static_cast<std::size_t>(s.iterations())) {
    s.SkipWithError("a message went unanswered");
  }
  s.counters["off_ms"] = 1e3 * offSeconds / static_cast<double>(s.iterations());
  ::unlink(offPath.c_str());
  ::unlink(onPath.c_str());
}

// One read of the contacts alone, as the handler asks for it: the address book made, every
// number of the 1,000 contacts read and matched, everything copied released.
void contactsRead(benchmark::State& s) {
  setUpContacts();
  const engine::ContactMatcher matcher("+17770001000");
  for (auto _ : s) {
    if (engine::springboard::findContactAddress(OMBRIX2_DEVICE_ROOT, matcher) !=
        engine::ContactLookup::Found) {
      s.SkipWithError("the contact was not found");
    }
  }
}

// --- The wait before a reply ----------------------------------------------------------------

// A phone whose run loop takes every wait (startWait only counts it) and whose conversations
// are unread. With `gone`, the conversation is gone, so that ending a wait only drops it.
class WaitHost : public BenchHost {
 public:
  std::size_t waits = 0;
  bool gone = false;
  bool startWait(const std::string&, double, std::int32_t) override {
    ++waits;
    return true;
  }
  engine::Handle existingConversation(const std::string& address) override {
    return gone ? nullptr : BenchHost::existingConversation(address);
  }
  engine::Handle chatOfConversation(engine::Handle) override { return &chat_; }
  std::optional<std::uint32_t> conversationUnreadCount(engine::Handle) override { return 1; }

 private:
  int chat_ = 0;
};

constexpr int kWaitEntries = 1000;

std::string waitFile(const char* name, bool withWait) {
  plist::Dictionary dict = bench::settingsFixture(kWaitEntries, 0);
  if (withWait) dict[settings::key::replyWait] = plist::Value(60);
  const std::string path = benchFolder() + name;
  writePlain(path, plist::toXml(plist::Value(dict)));
  return path;
}

template <typename Fn>
double secondsOf(Fn&& fn) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A message that starts a wait (a sender never answered, with a minute's wait set) beside the
// same file's message that is not answered (a sender the delay holds off): both load the file
// three times and store the count; the wait adds the scheduling. Each wait is dropped, untimed,
// before the next message.
void waitScheduling(benchmark::State& s) {
  const std::string waitPath = waitFile("wait-scheduled.plist", true);
  const std::string heldPath = waitFile("wait-held.plist", true);
  WaitHost scheduling, held;
  scheduling.fresh = true;
  held.sender = "+15550000000";  // answered at a second after every clock reading here
  double heldSeconds = 0;
  for (auto _ : s) {
    heldSeconds += secondsOf([&] { handleOne(held, heldPath); });
    s.SetIterationTime(secondsOf([&] { handleOne(scheduling, waitPath); }));
    scheduling.gone = true;
    settings::Store store(waitPath);
    engine::endWait(scheduling, store, scheduling.sender, 0);
    scheduling.gone = false;
  }
  const auto n = static_cast<std::size_t>(s.iterations());
  if (scheduling.waits != n || scheduling.sent != 0 || held.sent != 0 || held.waits != 0) {
    s.SkipWithError("a message was answered or no wait started");
  }
  s.counters["not_answered_ms"] = 1e3 * heldSeconds / static_cast<double>(s.iterations());
  ::unlink(waitPath.c_str());
  ::unlink(heldPath.c_str());
}

// The run loop's call when a wait ends with the conversation unread (the sender answered, as
// the rules still allow) beside today's answered message without a wait, on files of their own.
void waitCallback(benchmark::State& s) {
  const std::string callbackPath = waitFile("wait-callback.plist", true);
  const std::string messagePath = waitFile("wait-message.plist", false);
  WaitHost callback, message;
  double messageSeconds = 0;
  for (auto _ : s) {
    messageSeconds += secondsOf([&] { handleOne(message, messagePath); });
    callback.clock += 1000;
    s.SetIterationTime(secondsOf([&] {
      settings::Store store(callbackPath);
      engine::endWait(callback, store, callback.sender, callback.clock - 60);
    }));
  }
  const auto n = static_cast<std::size_t>(s.iterations());
  if (callback.sent != n || message.sent != n) s.SkipWithError("a message went unanswered");
  s.counters["message_ms"] = 1e3 * messageSeconds / static_cast<double>(s.iterations());
  ::unlink(callbackPath.c_str());
  ::unlink(messagePath.c_str());
}

void printWaitSummary(const RatioReporter& r) {
  const auto scheduling = r.time("wait/scheduling/manual_time");
  const auto held = r.counter("wait/scheduling/manual_time", "not_answered_ms");
  if (scheduling && held) {
    std::printf(
        "\nwait before replying, %d entries: scheduling %.3f ms, a message not answered %.3f ms, "
        "ratio %.2f (at most 1.1)\n",
        kWaitEntries, *scheduling, *held, *scheduling / *held);
  }
  const auto callback = r.time("wait/callback/manual_time");
  const auto message = r.counter("wait/callback/manual_time", "message_ms");
  if (callback && message) {
    std::printf(
        "the wait's end, answered %.3f ms, an answered message without a wait %.3f ms, ratio "
        "%.2f (at most 1.25)\n",
        *callback, *message, *callback / *message);
  }
}

// --- The summary -----------------------------------------------------------------------------

void printSummary(const RatioReporter& r) {
  std::printf(
      "\nper handled message against the floors of its file I/O: the physical one (one read, one\n"
      "save with the folder flushed) and the older order's (five reads, two saves); wall and CPU\n"
      "(user + system) in ms, page faults, peak memory allocated beyond what was before, / file\n");
  std::printf("%-11s %7s %8s %8s %8s %6s %8s %6s %7s %7s %7s %6s %7s %6s %7s\n", "", "entries",
              "file KB", "message", "floor", "ratio", "older", "ratio", "cpu", "f.cpu", "o.cpu",
              "ratio", "faults", "peak", "nothing");
  for (const char* mode : {"message", "after_write"}) {
    for (int n : {10, 1000, 10000, 100000}) {
      const std::string name = mode + ("/" + std::to_string(n)) + "/manual_time";
      auto c = [&](const char* counter) { return r.counter(name, counter); };
      const auto ours = r.time(name), floor = c("floor_ms"), parts = c("parts_floor_ms");
      const auto cpu = c("cpu_ms"), floorCpu = c("floor_cpu_ms"),
                 partsCpu = c("parts_floor_cpu_ms");
      const auto faults = c("faults"), peak = c("peak_extra_bytes"), size = c("file_bytes");
      if (!ours || !floor || !parts || !cpu || !floorCpu || !partsCpu || !faults || !peak || !size)
        continue;
      std::printf(
          "%-11s %7d %8.1f %8.3f %8.3f %6.2f %8.3f %6.2f %7.3f %7.3f %7.3f %6.2f %7.1f %6.2f", mode,
          n, *size / 1024, *ours, *floor, *ours / *floor, *parts, *ours / *parts, *cpu, *floorCpu,
          *partsCpu, *cpu / *partsCpu, *faults, *peak / *size);
      if (const auto cold = c("peak_cold_bytes")) std::printf(" %7.2f", *cold / *size);
      std::printf("\n");
    }
  }
  std::printf(
      "(ratio: message / floor, message / older floor, cpu / older floor's cpu; nothing: the peak\n"
      "of a message with nothing of the file held before it, / file)\n");
  const auto rows = r.time("whitelist_screen/rows/real_time");
  const auto ratio = r.ratio("whitelist_screen/rows/real_time", "whitelist_screen/read/real_time");
  if (rows && ratio) {
    std::printf("\nwhitelist screen, %d entries: rows %.3f ms, one read %.3f ms, ratio %.2f\n",
                kWhitelistEntries, *rows, *rows / *ratio, *ratio);
  }
  const auto on = r.time("contacts/manual_time");
  const auto off = r.counter("contacts/manual_time", "off_ms");
  if (on && off) {
    std::printf(
        "\nOnly Reply to Contacts, %d entries, %d contacts of 3 numbers (the stand-in address "
        "book): on %.3f ms, off %.3f ms, ratio %.2f (at most 1.25)\n",
        kContactEntries, kContacts, *on, *off, *on / *off);
  }
  if (const auto read = r.time("contacts/read")) {
    std::printf("one read of the contacts alone: %.3f ms\n", *read);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int n : {10, 1000, 10000, 100000}) {
    benchmark::RegisterBenchmark("message", inARow)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("after_write", afterWrite)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  benchmark::RegisterBenchmark("whitelist_screen/rows", whitelistRows)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("whitelist_screen/read", whitelistFloor)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("contacts", contactsMessages)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("contacts/read", contactsRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("wait/scheduling", waitScheduling)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("wait/callback", waitCallback)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  printWaitSummary(reporter);
  benchmark::Shutdown();
  removeFolder();
  return 0;
}
