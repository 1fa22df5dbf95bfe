// The wait before a reply, end to end through ombrix2-phone: the simulated clock drives the main
// run loop's timers, so no test sleeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plist/plist.h"
#include "tests/support/support.h"

namespace {

using testing_support::RunResult;
using testing_support::TempRoot;
using Lines = std::vector<std::string>;

const char* const kProbe = "log: IS DO NOT DISTURB ON? 0";
const char* const kWaiting = "log: OB2: WAITING 60 SECONDS BEFORE REPLYING";
const char* const kCanSend = "log: OB2: TIMESTAMP PASSED, CAN SEND MESSAGE";
const char* const kReadInTime = "log: OB2: READ IN TIME, NO REPLY";

// Replies on with a wait of a minute.
plist::Dictionary waiting(plist::Value wait = plist::Value(60)) {
  return {{"enabled", true},        {"delayValue", "600"},
          {"currentReply", "Busy"}, {"recentNumbers", plist::Dictionary{}},
          {"unreadCount", "0"},     {"replyWait", std::move(wait)}};
}

// Runs `script` after the clock is set, on a phone booted by `boot`.
Lines play(const TempRoot& root, const plist::Dictionary& settings, const std::string& script,
           const std::string& boot = "boot") {
  EXPECT_TRUE(testing_support::writeFile(root.settingsPath(), plist::toBinary(settings)));
  const RunResult r = testing_support::run("ombrix2-phone", {"--root", root.path()},
                                           "clock 1000\n" + boot + "\n" + script);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return testing_support::lines(r.out);
}

// The recent-numbers table on file.
plist::Value recorded(const TempRoot& root) {
  const plist::ParseResult parsed = plist::parse(testing_support::readFile(root.settingsPath()));
  const plist::Dictionary* d = parsed.value.asDictionary();
  if (!d || d->find("recentNumbers") == d->end()) return plist::Value();
  return d->find("recentNumbers")->second;
}

TEST(ReplyWait, TheOwnerWhoReadsOrAnswersInTimeGetsNoReplyTheOthersOneEach) {
  TempRoot root;
  const Lines out = play(root, waiting(),
                         "receive SMS +15550000001 one\n"    // read within the minute
                         "receive SMS +15550000002 two\n"    // answered by hand
                         "receive SMS +15550000003 three\n"  // left alone, writes again
                         "receive SMS +15550000004 four\n"   // deleted by the owner
                         "wait 20\n"
                         "read +15550000001\n"
                         "send +15550000002 \"On my way\"\n"
                         "noconversation +15550000004\n"
                         "receive SMS +15550000003 again\n"
                         "wait 40\n"
                         "live\n");
  EXPECT_EQ(out, (Lines{kProbe, kWaiting, kProbe, kWaiting, kProbe, kWaiting, kProbe, kWaiting,
                        kProbe,  // the read: the count fell
                        kProbe, "log: OB2: ALREADY WAITING TO REPLY TO THIS SENDER", kReadInTime,
                        kReadInTime, kCanSend, "sent SMS +15550000003: Busy",
                        "log: OB2: CONVERSATION GONE, NO REPLY", "live none"}));
  // The reply is recorded at the second it went out.
  EXPECT_EQ(recorded(root), plist::Value(plist::Dictionary{{"+15550000003", "1060"}}));
}

TEST(ReplyWait, EachEndSeesTheClockAtItsDueTimeAndTheRulesAsTheyAreThen) {
  TempRoot root;
  const Lines out = play(root, waiting(),
                         "receive SMS +15550000001 one\n"
                         "wait 10\n"
                         "receive SMS +15550000002 two\n"
                         "wait 10\n"
                         "receive SMS +15550000003 three\n"
                         "clock 1075\n"  // past the first two ends, in their order
                         "switch enabled off\n"
                         "wait 100\n");
  EXPECT_EQ(out, (Lines{kProbe, kWaiting, kProbe, kWaiting, kProbe, kWaiting, kCanSend,
                        "sent SMS +15550000001: Busy", kCanSend, "sent SMS +15550000002: Busy"}));
  EXPECT_EQ(recorded(root),
            plist::Value(plist::Dictionary{{"+15550000001", "1060"}, {"+15550000002", "1070"}}));
}

TEST(ReplyWait, ASystemWithoutARunLoopRepliesAtOnce) {
  TempRoot root;
  EXPECT_EQ(play(root, waiting(), "receive SMS +15550000001 one\n", "boot --without NSRunLoop"),
            (Lines{kProbe, "log: OB2: CANNOT WAIT ON THIS SYSTEM, REPLYING AT ONCE", kCanSend,
                   "sent SMS +15550000001: Busy"}));
}

// A wait that ends on a system without one of the platform's classes: SpringBoard keeps
// running, and every object handed over is released.
TEST(ReplyWait, AWaitEndsWithoutCrashWhateverClassIsMissing) {
  for (const char* cls : {"SBUIController", "SBBulletinSystemStateAdapter", "CKConversationList",
                          "CKConversation", "CKIMEntity", "CKMessageComposition", "CKMessage",
                          "IMChat", "IMMessage", "IMAccount", "IMService", "NSRunLoop"}) {
    SCOPED_TRACE(cls);
    TempRoot root;
    const Lines out = play(root, waiting(),
                           "receive SMS +15550000001 one\nsend +15550000001 hi\n"
                           "receive iMessage +15550000002 two\nwait 61\nlive\n",
                           std::string("boot --without ") + cls);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "live none");
  }
}

TEST(ReplyWait, SpringBoardRestartingDropsTheWait) {
  TempRoot root;
  EXPECT_EQ(play(root, waiting(), "receive SMS +15550000001 one\n"),
            (Lines{kProbe, kWaiting,
                   "unfired 1060 -[SBUIController ob2ReplyWaitEnded:] (the script ended first)"}));
  const RunResult again =
      testing_support::run("ombrix2-phone", {"--root", root.path()}, "boot\nwait 120\nlive\n");
  EXPECT_EQ(again.out, "live none\n");
}

// What the engine makes of each stored value: a wait of that many seconds, or a reply at once.
TEST(ReplyWait, OnlyAWholeNumberWaitsAndNeverMoreThanADay) {
  const struct {
    plist::Value stored;
    const char* line;  // nothing: the reply goes out at once
  } cases[] = {
      {plist::Value(30), "log: OB2: WAITING 30 SECONDS BEFORE REPLYING"},
      {plist::Value(std::int64_t{1} << 40), "log: OB2: WAITING 86400 SECONDS BEFORE REPLYING"},
      {plist::Value(86401), "log: OB2: WAITING 86400 SECONDS BEFORE REPLYING"},
      {plist::Value(plist::Integer{-1, true}), "log: OB2: WAITING 86400 SECONDS BEFORE REPLYING"},
      {plist::Value(0), nullptr},
      {plist::Value(-60), nullptr},
      {plist::Value("60"), nullptr},
      {plist::Value(60.0), nullptr},
      {plist::Value(true), nullptr},
      {plist::Value(plist::Dictionary{}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plist::toXml(c.stored));
    TempRoot root;
    const Lines out = play(root, waiting(c.stored), "receive SMS +15550000001 one\n");
    ASSERT_GE(out.size(), 2u);
    if (c.line) {
      EXPECT_EQ(out[1], c.line);
    } else {
      EXPECT_EQ(out, (Lines{kProbe, kCanSend, "sent SMS +15550000001: Busy"}));
    }
  }
}

}  // namespace
