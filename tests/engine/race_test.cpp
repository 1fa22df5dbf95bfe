// Our writers of one settings file racing: engine threads (SpringBoard posts the unread-count
// notification on more than one thread), engine processes and the pane's own code in another
// process, as fast as they can. Every change cycle holds the writers' lock, so no reply record,
// no edit and no Forget of any of them may be lost, and no wait for the lock may run out on a
// busy disk; a writer killed mid-save leaves nothing that outlives the next save; a stopped
// holder makes the others write nothing and send nothing for no longer than the wait.
//
// The files live in TMPDIR, else in /var/tmp (not /tmp, which may be kept in memory): the race
// runs on the disk. Every process is started
// before any thread: a process with threads is not forked here.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "file/testing.h"
#include "pane/entries.h"
#include "pane/recent_replies.h"
#include "plist/plist.h"
#include "tests/support/support.h"

namespace {

using plist::Dictionary;
using plist::Value;

// TMPDIR for the temporary folders, unless one is given.
[[maybe_unused]] const bool kOnDisk = setenv("TMPDIR", "/var/tmp", 0) == 0;

constexpr int kMessages = 300;  // per engine thread
constexpr int kEdits = 300;

std::string sender(int thread, int i) {
  return "+1555" + std::to_string(thread) + std::to_string(100000 + i);
}

std::int64_t microsecondsNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_usec;
}

// The longest single event (a message handled, an edit saved) of one writer, in microseconds:
// what a holder held the lock for at most, and what a waiter waited at most.
struct Longest {
  std::int64_t us = 0;
  template <typename Work>
  auto time(Work work) {
    const std::int64_t start = microsecondsNow();
    auto result = work();
    us = std::max(us, microsecondsNow() - start);
    return result;
  }
};

// A count shared by every process of a test (made before the first fork).
std::atomic<int>& sharedCount() {
  void* page = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  return *new (page) std::atomic<int>(0);
}

// What a test says when a wait for the lock ran out: the figures of the writers.
std::string ranOut(long waits, std::int64_t longestEventUs) {
  return std::to_string(waits) + " waits for the writers' lock ran out (the wait is " +
         std::to_string(file::kLockWaitMicroseconds / 1000) + " ms); the longest event of " +
         "any writer took " + std::to_string(longestEventUs / 1000) + " ms";
}

// SpringBoard for one engine thread: every event is a new message from a new sender. The count
// rises across both threads; a message whose count another thread has stored a higher one than
// is not new and goes unanswered, as on the phone, so what is checked is that every sender that
// was answered keeps its record.
class RacingHost : public engine::Host {
 public:
  RacingHost(int thread, std::atomic<int>& count) : thread_(thread), count_(count) {}
  int message = 0;
  std::vector<std::string> answered;

  bool quietModeEnabled() override { return false; }
  std::string root() override { return "/"; }
  void log(const std::string&) override {}
  double now() override { return 1000.0 + message; }
  void subscribe(engine::Handle) override {}
  engine::Handle chatOf(engine::Handle notification) override { return notification; }
  engine::Handle accountOf(engine::Handle chat) override { return chat; }
  std::optional<std::string> persistentID(engine::Handle) override {
    return sender(thread_, message);
  }
  std::string serviceName(engine::Handle) override { return "SMS"; }
  std::optional<std::size_t> participantCount(engine::Handle) override { return 1; }
  std::int32_t unreadCount() override { return ++count_; }
  engine::Handle existingConversation(const std::string&) override { return this; }
  engine::Handle createConversation(const std::string&) override { return this; }
  bool canSendIMessage(engine::Handle, const std::string&) override { return false; }
  void send(engine::Handle, const std::string&, engine::Service) override {
    answered.push_back(sender(thread_, message));
  }
  // No address book: the racing files never turn Only Reply to Contacts on.
  engine::ContactLookup findContactAddress(const std::function<bool(std::string_view)>&) override {
    return engine::ContactLookup::Unavailable;
  }

 private:
  int thread_;
  std::atomic<int>& count_;
};

// Runs `work` in a child process; returns its pid.
template <typename Work>
pid_t inChild(Work work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  return child;
}

// The child's exit status; -1 when it did not exit.
int exitStatus(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

Dictionary startingFile(const Dictionary& recent) {
  return Dictionary{{"enabled", Value(true)},
                    {"currentReply", Value("Busy")},
                    {"delayValue", Value("0")},
                    {"unreadCount", Value("0")},
                    {"replies", Value(Dictionary{{"Busy", Value("Busy")}})},
                    {"whitelist", Value(Dictionary{})},
                    {"recentNumbers", Value(recent)}};
}

// `threads` engine threads (numbered from `first`), each handling `messages` messages, one
// Store per event as SpringBoard's. `before`, when given, runs ahead of each message with the
// thread and the message number. `longest` gets the longest event.
std::vector<RacingHost> runEngineThreads(const std::string& path, std::atomic<int>& count,
                                         int first, int threads, int messages, Longest& longest,
                                         const std::function<void(int, int)>& before = {}) {
  std::vector<RacingHost> hosts;
  for (int t = 0; t < threads; ++t) hosts.emplace_back(first + t, count);
  std::vector<Longest> times(hosts.size());
  std::vector<std::thread> threadsRun;
  for (std::size_t t = 0; t < hosts.size(); ++t) {
    threadsRun.emplace_back([&, t] {
      RacingHost& host = hosts[t];
      int notification = 0;
      for (host.message = 0; host.message < messages; ++host.message) {
        if (before) before(static_cast<int>(t), host.message);
        settings::Store store(path);
        times[t].time([&] {
          engine::handleUnreadChange(host, store, &notification);
          return 0;
        });
      }
    });
  }
  for (std::thread& t : threadsRun) t.join();
  for (const Longest& l : times) longest.us = std::max(longest.us, l.us);
  return hosts;
}

// The pane in its own process: kEdits edits in turn (a whitelist entry, a preset, a Forget of
// an old sender), as fast as it can. Exits 1 when a save failed, 2 when a wait for the lock
// ran out, with the longest edit in microseconds on `report`.
pid_t startPane(const std::string& path, int report) {
  return inChild([&] {
    Longest longest;
    for (int i = 0; i < kEdits; ++i) {
      settings::Store store(path);
      const bool saved = longest.time([&] {
        if (i % 3 == 0) {
          return static_cast<bool>(pane::saveEntry(store, settings::key::whitelist, std::nullopt,
                                                   "Friend " + std::to_string(i),
                                                   "+1666" + std::to_string(i)));
        }
        if (i % 3 == 1) {
          return static_cast<bool>(pane::setReply(store, {"Preset " + std::to_string(i), "Text"}));
        }
        return static_cast<bool>(pane::forgetRecent(store, sender(9, i / 3)));
      });
      if (!saved && file::lockWaitsGivenUp() == 0) _exit(1);
    }
    if (write(report, &longest.us, sizeof longest.us) != sizeof longest.us) _exit(1);
    _exit(file::lockWaitsGivenUp() > 0 ? 2 : 0);
  });
}

// Waits for the pane; its exit status, and its longest edit into `longest`.
int finishPane(pid_t pane, int report, Longest& longest) {
  std::int64_t us = 0;
  if (read(report, &us, sizeof us) == sizeof us) longest.us = std::max(longest.us, us);
  close(report);
  return exitStatus(pane);
}

settings::Loaded loadEnd(const std::string& path) {
  return settings::Store(path).loadForReading();
}

// An engine process in a child: `threads` threads of `messages` messages each, numbered from
// `first`; what it answered goes to `report`, one address a line. Exits 2 when a wait for the
// lock ran out.
pid_t startEngine(const std::string& path, std::atomic<int>& count, int first, int threads,
                  int messages, int report) {
  return inChild([&] {
    Longest longest;
    std::string answered;
    for (const RacingHost& host :
         runEngineThreads(path, count, first, threads, messages, longest)) {
      for (const std::string& address : host.answered) answered += address + "\n";
    }
    answered += "longest " + std::to_string(longest.us) + "\n";
    if (write(report, answered.data(), answered.size()) != static_cast<ssize_t>(answered.size())) {
      _exit(1);
    }
    _exit(file::lockWaitsGivenUp() > 0 ? 2 : 0);
  });
}

// Reads what an engine process reported; its exit status.
int finishEngine(pid_t engine, int report, std::vector<std::string>& answered, Longest& longest) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(report, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(report);
  for (const std::string& line : testing_support::lines(text)) {
    if (line.rfind("longest ", 0) == 0) {
      longest.us = std::max(longest.us, std::int64_t{std::stoll(line.substr(8))});
    } else {
      answered.push_back(line);
    }
  }
  return exitStatus(engine);
}

// The writers of one race: `threads` engine threads here, `processes` engine processes of two
// threads each, and the pane; then what was lost of each.
void raceAndCount(int threads, int processes, int messages) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "com.ombrix.ombrix2.plist";
  // Senders answered before: the owner forgets the first hundred while the engine works.
  Dictionary recent;
  for (int i = 0; i < 200; ++i) recent[sender(9, i)] = Value("500");
  ASSERT_TRUE(testing_support::writeFile(path, plist::toXml(Value(startingFile(recent)))));

  std::atomic<int>& count = sharedCount();
  int paneReport[2];
  ASSERT_EQ(pipe(paneReport), 0);
  const pid_t settingsApp = startPane(path, paneReport[1]);
  ASSERT_GT(settingsApp, 0);
  close(paneReport[1]);
  std::vector<std::pair<pid_t, int>> engines;
  for (int p = 0; p < processes; ++p) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    engines.emplace_back(startEngine(path, count, 10 + 2 * p, 2, messages, report[1]), report[0]);
    close(report[1]);
  }
  const long givenUpBefore = file::lockWaitsGivenUp();
  Longest longest;
  std::vector<std::string> answered;
  for (const RacingHost& host : runEngineThreads(path, count, 0, threads, messages, longest)) {
    answered.insert(answered.end(), host.answered.begin(), host.answered.end());
  }
  long ranOutWaits = file::lockWaitsGivenUp() - givenUpBefore;
  for (const auto& [engine, report] : engines) {
    const int status = finishEngine(engine, report, answered, longest);
    ASSERT_NE(status, 1) << "an engine process failed";
    ranOutWaits += status == 2;
  }
  const int pane = finishPane(settingsApp, paneReport[0], longest);
  ASSERT_NE(pane, 1) << "a save of the pane failed";
  ranOutWaits += pane == 2;
  EXPECT_EQ(ranOutWaits, 0) << ranOut(ranOutWaits, longest.us);

  const settings::Loaded end = loadEnd(path);
  ASSERT_TRUE(end);
  const Dictionary* records = settings::table(end, settings::key::recentNumbers);
  const Dictionary* whitelist = settings::table(end, settings::key::whitelist);
  const Dictionary* replies = settings::table(end, settings::key::replies);
  ASSERT_TRUE(records && whitelist && replies);
  int lostRecords = 0, lostEdits = 0, undoneForgets = 0, lostOld = 0;
  for (const std::string& address : answered) lostRecords += !records->count(address);
  for (int i = 0; i < kEdits; ++i) {
    if (i % 3 == 0 && !whitelist->count("Friend " + std::to_string(i))) ++lostEdits;
    if (i % 3 == 1 && !replies->count("Preset " + std::to_string(i))) ++lostEdits;
  }
  for (int i = 0; i < 200; ++i) {
    const bool forgotten = i < kEdits / 3;
    if (forgotten && records->count(sender(9, i))) ++undoneForgets;
    if (!forgotten && !records->count(sender(9, i))) ++lostOld;
  }
  EXPECT_GT(answered.size(), static_cast<std::size_t>(messages));  // most messages answered
  EXPECT_EQ(lostRecords, 0) << "of " << answered.size() << " reply records";
  EXPECT_EQ(lostEdits, 0) << "of " << 2 * kEdits / 3 << " edits";
  EXPECT_EQ(undoneForgets, 0) << "of " << kEdits / 3 << " Forgets";
  EXPECT_EQ(lostOld, 0);
}

TEST(Race, TwoEngineThreadsAndThePaneLoseNoRecordNoEditAndNoForget) {
  raceAndCount(2, 0, kMessages);
}

TEST(Race, EightEngineThreadsTwoEngineProcessesAndThePaneLoseNothing) {
  raceAndCount(8, 2, kMessages / 6);
}

TEST(Race, ForgetAllIsNeverUndoneByARecord) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "com.ombrix.ombrix2.plist";
  Dictionary recent;
  for (int i = 0; i < 100; ++i) recent[sender(9, i)] = Value("500");
  ASSERT_TRUE(testing_support::writeFile(path, plist::toXml(Value(startingFile(recent)))));
  // The pane says on a pipe when its Forget All is saved; messages that start after the
  // engine saw it keep their records, and nothing from before the Forget All is left.
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t settingsApp = inChild([&] {
    usleep(20000);
    settings::Store store(path);
    if (!pane::forgetAllRecent(store)) _exit(file::lockWaitsGivenUp() > 0 ? 2 : 1);
    if (write(done[1], "x", 1) != 1) _exit(1);
  });
  ASSERT_GT(settingsApp, 0);
  close(done[1]);
  ASSERT_EQ(fcntl(done[0], F_SETFL, O_NONBLOCK), 0);
  std::atomic<bool> saw{false};
  const long givenUpBefore = file::lockWaitsGivenUp();
  std::vector<std::set<std::string>> after(2);
  Longest longest;
  const std::vector<RacingHost> hosts =
      runEngineThreads(path, sharedCount(), 0, 2, kMessages, longest, [&](int thread, int message) {
        char c;
        if (!saw && read(done[0], &c, 1) == 1) saw = true;
        if (saw) after[static_cast<std::size_t>(thread)].insert(sender(thread, message));
      });
  close(done[0]);
  const int pane = exitStatus(settingsApp);
  ASSERT_NE(pane, 1);
  const long ranOutWaits = file::lockWaitsGivenUp() - givenUpBefore + (pane == 2);
  ASSERT_EQ(ranOutWaits, 0) << ranOut(ranOutWaits, longest.us);
  ASSERT_TRUE(saw);

  const settings::Loaded end = loadEnd(path);
  const Dictionary* records = settings::table(end, settings::key::recentNumbers);
  ASSERT_TRUE(records);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(records->count(sender(9, i))) << i;
  int lost = 0, answeredAfter = 0;
  for (std::size_t t = 0; t < hosts.size(); ++t) {
    for (const std::string& address : hosts[t].answered) {
      if (!after[t].count(address)) continue;
      ++answeredAfter;
      if (!records->count(address)) ++lost;
    }
  }
  EXPECT_GT(answeredAfter, 0);
  EXPECT_EQ(lost, 0) << "of " << answeredAfter << " records made after the Forget All";
}

TEST(Race, AWriterKilledMidSaveLeavesNothingPastTheNextSave) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "com.ombrix.ombrix2.plist";
  Dictionary recent;
  for (int i = 0; i < 20000; ++i) recent[sender(9, i)] = Value("500");  // a save takes a while
  ASSERT_TRUE(testing_support::writeFile(path, plist::toXml(Value(startingFile(recent)))));
  unsigned seed = 7;
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = inChild([&] {
      for (int i = 0;; ++i) {
        settings::Store store(path);
        pane::saveEntry(store, settings::key::whitelist, std::nullopt, "Friend", std::to_string(i));
      }
    });
    ASSERT_GT(writer, 0);
    seed = seed * 1103515245u + 12345u;
    usleep(1000 + (seed >> 8) % 20000);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }
  settings::Store store(path);
  ASSERT_TRUE(store.change([](Dictionary& d) { d["unreadCount"] = Value("1"); }));
  std::set<std::string> left;
  if (DIR* folder = opendir(dir.path().c_str())) {
    while (const dirent* e = readdir(folder)) left.insert(e->d_name);
    closedir(folder);
  }
  EXPECT_EQ(left, (std::set<std::string>{".", "..", ".com.ombrix.ombrix2.plist.lock",
                                         "com.ombrix.ombrix2.plist"}));
  const settings::Loaded end = loadEnd(path);
  ASSERT_TRUE(end);
  EXPECT_EQ(settings::table(end, settings::key::recentNumbers)->size(), 20000u);
}

TEST(Race, AStoppedHolderMakesTheOthersWriteAndSendNothingForNoLongerThanTheWait) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "com.ombrix.ombrix2.plist";
  ASSERT_TRUE(testing_support::writeFile(path, plist::toXml(Value(startingFile({})))));
  const std::string before = testing_support::readFile(path);
  // The holder stops itself in the middle of its change cycle, holding the lock.
  const pid_t holder = inChild([&] {
    settings::Store store(path);
    const bool saved = static_cast<bool>(store.change([](Dictionary& d) {
      raise(SIGSTOP);
      d["signature"] = Value("landed");
    }));
    _exit(saved ? 0 : 1);
  });
  ASSERT_GT(holder, 0);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));

  // Two engine threads and the pane's code wait for it together.
  std::atomic<int> count{0};
  std::vector<RacingHost> hosts{RacingHost(0, count), RacingHost(1, count)};
  std::vector<std::int64_t> waited(3);
  std::vector<std::thread> waiters;
  for (std::size_t t = 0; t < hosts.size(); ++t) {
    waiters.emplace_back([&, t] {
      settings::Store store(path);
      int notification = 0;
      const std::int64_t start = microsecondsNow();
      engine::handleUnreadChange(hosts[t], store, &notification);
      waited[t] = microsecondsNow() - start;
    });
  }
  settings::SaveResult edit;
  waiters.emplace_back([&] {
    settings::Store store(path);
    const std::int64_t start = microsecondsNow();
    edit = pane::saveEntry(store, settings::key::whitelist, std::nullopt, "Ann", "+1").saved;
    waited[2] = microsecondsNow() - start;
  });
  for (std::thread& t : waiters) t.join();
  for (std::int64_t us : waited) {
    EXPECT_LT(us, file::kLockWaitMicroseconds + 1000000) << "a writer waited " << us << " us";
  }
  EXPECT_EQ(edit.outcome, settings::SaveResult::LockTimedOut);
  for (const RacingHost& host : hosts) EXPECT_TRUE(host.answered.empty());
  EXPECT_EQ(testing_support::readFile(path), before);  // nothing written

  // Once it goes on, its own change lands, and the next message is answered and recorded.
  ASSERT_EQ(kill(holder, SIGCONT), 0);
  EXPECT_EQ(exitStatus(holder), 0);
  const settings::Loaded end = loadEnd(path);
  EXPECT_EQ(*settings::lookup(end, "signature"), Value("landed"));
  RacingHost next(2, count);
  settings::Store store(path);
  int notification = 0;
  engine::handleUnreadChange(next, store, &notification);
  ASSERT_EQ(next.answered.size(), 1u);
  EXPECT_TRUE(
      settings::table(loadEnd(path), settings::key::recentNumbers)->count(next.answered[0]));
}

}  // namespace
