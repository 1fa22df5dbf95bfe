// ombrix2-phone end to end: the engine library loaded by the hooking loader into the simulated
// SpringBoard, driven by scripts, with settings files written beforehand in the binary form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "file/file.h"
#include "plist/plist.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using testing_support::readFile;
using testing_support::RunResult;
using testing_support::TempRoot;
using Lines = std::vector<std::string>;

// The line expected first for a message handled after boot, and once for a `read`, even when no
// reply follows. It ends in 0 for quiet mode off or unavailable and in 1 for on, so the quiet-mode
// test builds its own copy.
const char* const kProbe = "log: IS DO NOT DISTURB ON? 0";
// Marks the decision to answer, not a delivery: for an unreachable iMessage address it is printed
// and no `sent` line follows.
const char* const kCanSend = "log: OB2: TIMESTAMP PASSED, CAN SEND MESSAGE";
const char* const kNoConversation = "log: CONVERSATION WAS NIL MOVING ON TO CKIMENTITY STUFF";
const char* const kWhitelisted = "log: OB2: WhiteListed Number has Messaged, Exit";

// Replies on, a delay of a minute, no whitelist and no one answered yet.
plist::Dictionary replying() {
  // Delay and count are decimal strings, not numbers, and so are the stamps under recentNumbers.
  // The keys skipGroupChats, skipShortCodes and contactsOnly are left out, so tests that start
  // from here run without them unless they add them to their copy.
  return {{"enabled", true},
          {"dndOverride", false},
          {"sigEnabled", false},
          {"delayValue", "60"},
          {"currentReply", "Back soon"},
          {"signature", ""},
          {"whitelist", plist::Dictionary{}},
          {"recentNumbers", plist::Dictionary{}},
          {"unreadCount", "0"}};
}

// ASSERT_TRUE returns only from this helper, so after a failed write the calling test goes on,
// already marked as failed. The macro needs a function returning void, which this has to stay.
void writeSettings(const TempRoot& root, const plist::Dictionary& dict) {
  ASSERT_TRUE(testing_support::writeFile(root.settingsPath(), plist::toBinary(dict)));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A file that does
// not parse is reported here, and a root that is no dictionary comes back as an empty one, so the
// caller's comparison still runs.
plist::Dictionary readSettings(const TempRoot& root) {
  const plist::ParseResult parsed = plist::parse(readFile(root.settingsPath()));
  EXPECT_TRUE(parsed.ok) << parsed.error;
  const plist::Dictionary* d = parsed.value.asDictionary();
  return d ? *d : plist::Dictionary{};
}

// Runs the program on this root and hands back status, output and errors unchecked, for the tests
// that expect an error or need the raw text. Whatever is in `extra`, such as --json, goes after
// --root.
RunResult phone(const TempRoot& root, const std::string& script,
                std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--root", root.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing_support::run("ombrix2-phone", args, script);
}

// The output of a run that must succeed quietly.
Lines quietRun(const TempRoot& root, const std::string& script) {
  // Any text on standard error fails the test even when the status is 0. The lines are returned
  // all the same, so a caller that indexes them must check their number first.
  const RunResult r = phone(root, script);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return testing_support::lines(r.out);
}

TEST(Phone, LaunchSeedsTheFileAndStoresTheUnreadCount) {
  {  // A file of the owner's: only unreadCount changes, to the messages waiting at launch.
    // Both messages arrive before boot, when the engine is not yet loaded.
    TempRoot root;
    plist::Dictionary owner = replying();
    owner["unreadCount"] = "7";
    owner["whitelist"] = plist::Dictionary{{"Mum", "+15550000001"}};
    owner["recentNumbers"] = plist::Dictionary{{"+15550000002", "12"}};
    writeSettings(root, owner);
    quietRun(root, "receive SMS +15550000003\nreceive iMessage a@b.c\nboot\n");
    // The stored 7 is replaced by the 2 waiting, not raised to 9. Comparing whole dictionaries
    // also catches a lost whitelist entry or a changed stamp.
    owner["unreadCount"] = "2";
    EXPECT_EQ(readSettings(root), owner);
  }
  {  // No file: the defaults copy becomes the file, with the count.
    TempRoot root;
    EXPECT_EQ(quietRun(root, "boot\n"), Lines{});
    // The expected contents come from the defaults file itself, so a new default key needs no
    // change here. Only the count is set by hand, to 0, as nothing was received.
    plist::ParseResult defaults = plist::parse(readFile(root.defaultsPath()));
    ASSERT_TRUE(defaults.ok);
    (*defaults.value.asDictionary())["unreadCount"] = "0";
    EXPECT_EQ(plist::Value(readSettings(root)), defaults.value);
  }
  {  // Neither: no file appears, SpringBoard still launches and the handler finds nothing.
    TempRoot root;
    // With the defaults gone too, boot has nothing to copy. The message then gets its probe line
    // but no decision to send, as there are no settings to decide by.
    ASSERT_EQ(::unlink(root.defaultsPath().c_str()), 0);
    EXPECT_EQ(quietRun(root, "boot\nreceive SMS +15550000003 hi\nsettings\n"),
              (Lines{kProbe, "no settings file"}));
    EXPECT_FALSE(testing_support::fileExists(root.settingsPath()));
  }
}

TEST(Phone, RepliesOnceAndHoldsTheSenderOffForTheDelay) {
  // The clock starts on a fraction to show that stamps are cut to whole seconds, not rounded: the
  // last answer falls at 1061.75 and is stored as 1061. The delay must be exceeded: 1060 - 1000 =
  // 60 gets no answer, 1061 - 1000 = 61 does.
  TempRoot root;
  plist::Dictionary s = replying();
  s["sigEnabled"] = true;
  s["signature"] = "-- Sam";
  writeSettings(root, s);
  const Lines out = quietRun(root,
                             "clock 1000.75\n"
                             "boot\n"
                             "receive iMessage +15550000001 one\n"  // first ever: answered
                             "wait 60\n"
                             "receive iMessage +15550000001 two\n"  // 1060: exactly the delay
                             "wait 1\n"
                             "receive iMessage +15550000001 three\n"  // 1061: answered
                             "receive iMessage +15550000001 four\n"   // same second
                             "read +15550000001\n"                    // the count falls
                             "live\n");
  // Reply and signature are joined by one blank.
  const std::string sent = "sent iMessage +15550000001: Back soon -- Sam";
  // By message: one is answered, two gets only the probe, three is answered, four stops at equal
  // dates, and the `read` adds a last probe. Had the unanswered second message renewed the stamp,
  // the third would have come 1 second after it and got no reply.
  EXPECT_EQ(out, (Lines{kProbe, kCanSend, sent, kProbe, kProbe, kCanSend, sent, kProbe,
                        "log: MESSAGE DATES ARE EQUAL", kProbe, "live none"}));
  const plist::Dictionary after = readSettings(root);
  // One entry, overwritten by the second answer: 1000 is gone.
  EXPECT_EQ(testing_support::entryOf(after, "recentNumbers"),
            plist::Value(plist::Dictionary{{"+15550000001", "1061"}}));
  EXPECT_EQ(testing_support::entryOf(after, "unreadCount"), plist::Value("0"));
}

TEST(Phone, GuardsLeaveGroupChatsAndShortCodesAlone) {
  // One sender of each kind: a group chat with two members, a five-digit short code and a full
  // number. The full number is answered in all the cases, which shows that a guard stops its own
  // kind and not the messages after it.
  const char* const script =
      "boot\n"
      "group chat-family +15550000001 +15550000002\n"
      "receive iMessage chat-family \"Dinner at 8?\"\n"
      "receive SMS 72975 \"Your code is 123456\"\n"
      "receive SMS +15550000003 \"Hi\"\n";
  // The two switches are independent: with only group chats skipped, the short code is answered
  // and recorded, which makes 2 senders instead of 1.
  const struct {
    const char* name;
    bool skipGroupChats, skipShortCodes;
    Lines expected;
    std::size_t recorded;  // senders answered
  } cases[] = {
      {"both on",
       true,
       true,
       {kProbe, "log: OB2: GROUP CHAT, NO REPLY", kProbe,
        "log: OB2: NOT A PERSONAL ADDRESS, NO REPLY", kProbe, kCanSend,
        "sent SMS +15550000003: Back soon"},
       1},
      {"group chats only",
       true,
       false,
       {kProbe, "log: OB2: GROUP CHAT, NO REPLY", kProbe, kCanSend, "sent SMS 72975: Back soon",
        kProbe, kCanSend, "sent SMS +15550000003: Back soon"},
       2},
      {"both off",
       false,
       false,
       {kProbe, kCanSend, "sent iMessage chat-family: Back soon", kProbe, kCanSend,
        "sent SMS 72975: Back soon", kProbe, kCanSend, "sent SMS +15550000003: Back soon"},
       3},
  };
  // A fresh root for each case, or the stamps of one case would hold off the same senders in the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    plist::Dictionary s = replying();
    s["skipGroupChats"] = c.skipGroupChats;
    s["skipShortCodes"] = c.skipShortCodes;
    writeSettings(root, s);
    EXPECT_EQ(quietRun(root, script), c.expected);
    const plist::Dictionary after = readSettings(root);
    // Only the senders answered are recorded; the count covers every message.
    EXPECT_EQ(testing_support::entryOf(after, "recentNumbers").asDictionary()->size(), c.recorded);
    EXPECT_EQ(testing_support::entryOf(after, "unreadCount"), plist::Value("3"));
  }
}

TEST(Phone, DeliveryFollowsTheServiceOfTheChat) {
  // The service of the incoming message decides how the reply goes out. An iMessage chat whose
  // address is unreachable gets nothing, with no fallback to SMS, while an SMS chat ignores
  // reachability. Without a conversation one is created first, then the reply goes out on the same
  // service.
  const struct {
    const char* name;
    const char* setup;
    const char* service;
    Lines expected;  // after the probe line and the decision to send
  } cases[] = {
      {"iMessage reachable", "", "iMessage", {"sent iMessage x@y.z: Back soon"}},
      {"iMessage unreachable", "imessage x@y.z no\n", "iMessage", {}},
      {"SMS whatever iMessage says", "imessage x@y.z no\n", "SMS", {"sent SMS x@y.z: Back soon"}},
      {"no conversation, SMS",
       "noconversation x@y.z\n",
       "SMS",
       {kNoConversation, "created x@y.z", "sent SMS x@y.z: Back soon"}},
      {"no conversation, iMessage",
       "noconversation x@y.z\n",
       "iMessage",
       {kNoConversation, "created x@y.z", "sent iMessage x@y.z: Back soon"}},
  };
  for (const auto& c : cases) {
    TempRoot root;
    writeSettings(root, replying());
    // The setup line runs before boot, so the phone is already in that state when the message
    // comes. The fixed clock makes the recorded stamp exactly 500.
    const Lines out = quietRun(root, std::string("clock 500\n") + c.setup + "boot\nreceive " +
                                         c.service + " x@y.z hi\nlive\n");
    Lines expected = {kProbe, kCanSend};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back("live none");  // every entity, composition and message released
    EXPECT_EQ(out, expected) << c.name;
    // Recorded whether or not a message went out.
    EXPECT_EQ(testing_support::entryOf(readSettings(root), "recentNumbers"),
              plist::Value(plist::Dictionary{{"x@y.z", "500"}}))
        << c.name;
  }
}

TEST(Phone, WhitelistMatchesTheAddressOrTheAddressLessItsFirstCharacter) {
  // Only the values of the whitelist are compared, and in full. For +15550000001 both the whole
  // address and 15550000001 match; +1555000000, one digit short, is merely a prefix and does not,
  // so that sender is answered.
  const struct {
    plist::Dictionary whitelist;
    bool answered;
  } cases[] = {
      {{{"Mum", "+15550000001"}}, false},
      {{{"Mum", "15550000001"}}, false},
      {{{"+15550000001", "someone else"}}, true},  // a name, not a value
      {{{"Mum", "+1555000000"}}, true},
  };
  for (const auto& c : cases) {
    TempRoot root;
    plist::Dictionary s = replying();
    s["whitelist"] = c.whitelist;
    writeSettings(root, s);
    const Lines out = quietRun(root, "boot\nreceive SMS +15550000001 hi\n");
    // A whitelisted sender stops after the probe, before the decision to send.
    EXPECT_EQ(out, c.answered ? (Lines{kProbe, kCanSend, "sent SMS +15550000001: Back soon"})
                              : (Lines{kProbe, kWhitelisted}));
  }
}

TEST(Phone, QuietModeOpensTheGateOnlyWithTheOverride) {
  // The rows spell out one rule: a reply goes out if `enabled` is set, or if `dndOverride` is set
  // and quiet mode is on. An unavailable quiet mode counts as off, so the override alone does not
  // open the gate then.
  const struct {
    bool enabled, dndOverride;
    const char* dnd;
    bool answered;
  } cases[] = {
      {false, true, "on", true},   {false, true, "off", false}, {false, true, "unavailable", false},
      {false, false, "on", false}, {true, false, "on", true},
  };
  for (const auto& c : cases) {
    TempRoot root;
    plist::Dictionary s = replying();
    s["enabled"] = c.enabled;
    s["dndOverride"] = c.dndOverride;
    writeSettings(root, s);
    const std::string before = plist::toBinary(s);
    const Lines out = quietRun(root, std::string("dnd ") + c.dnd + "\nboot\nreceive SMS a hi\n");
    const std::string probe =
        std::string("log: IS DO NOT DISTURB ON? ") + (std::string(c.dnd) == "on" ? "1" : "0");
    EXPECT_EQ(out, c.answered ? (Lines{probe, kCanSend, "sent SMS a: Back soon"}) : Lines{probe})
        << c.dnd << c.enabled << c.dndOverride;
    // Only the closed gate can be compared as a whole dictionary: an answered message also adds
    // the sender's stamp under recentNumbers.
    if (!c.answered) {
      // A closed gate stores the count it saw, and nothing else.
      plist::Dictionary expected = s;
      expected["unreadCount"] = "1";
      EXPECT_EQ(readSettings(root), expected);
    }
  }
}

TEST(Phone, SurvivesASystemWithoutEachPlatformClass) {
  // Each class is taken away on its own, so every run has one gap and the other nine present.
  const char* classes[] = {"SBUIController",     "SBBulletinSystemStateAdapter",
                           "CKConversationList", "CKConversation",
                           "CKIMEntity",         "CKMessageComposition",
                           "CKMessage",          "IMChat",
                           "IMAccount",          "IMService"};
  for (const char* cls : classes) {
    TempRoot root;
    writeSettings(root, replying());
    // One script walks through the paths that need these classes: an iMessage, an SMS, a sender
    // without a conversation and a `read`. Which lines come out depends on the missing class, so
    // the checks below cover only what must hold for each: a clean exit, no errors, nothing left
    // alive and a readable settings file.
    const RunResult r = phone(root, std::string("boot --without ") + cls +
                                        "\nreceive iMessage a@b.c\nreceive SMS +1555\n"
                                        "noconversation +1666\nreceive SMS +1666\nread a@b.c\n"
                                        "live\n");
    EXPECT_EQ(r.status, 0) << cls << "\n" << r.err;
    EXPECT_EQ(r.err, "") << cls;
    const Lines out = testing_support::lines(r.out);
    // Must stop here when there is no output, since back() on an empty vector is undefined.
    ASSERT_FALSE(out.empty()) << cls;
    EXPECT_EQ(out.back(), "live none") << cls;
    EXPECT_TRUE(plist::parse(readFile(root.settingsPath())).ok) << cls;
  }
}

TEST(Phone, HostileAddressesAreAnsweredAndRecordedAsTheyAre) {
  // Each address would break a different shortcut: quotes and backslashes the script's quoting,
  // percent signs a format string, the tags and entity an unescaped XML file. The empty one, the
  // 3000 digits and the emoji test lengths and bytes beyond ASCII, the leading dash an address
  // taken for an option.
  const std::string addresses[] = {
      "quote\"d", "back\\slash", "%@%d%s%n%%",           "<key>&amp;</key>",
      "",         " lead",       std::string(3000, '7'), "\xF0\x9F\x98\x80@example.org",
      "-rf",      "a\tb"};
  for (const std::string& address : addresses) {
    TempRoot root;
    writeSettings(root, replying());
    std::string quoted = "\"";
    // Within double quotes only the quote and the backslash need a backslash before them: quote"d
    // becomes "quote\"d". Blanks and tabs pass as they are, and the empty address becomes "",
    // still a word of its own.
    for (char ch : address) {
      if (ch == '"' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    quoted += '"';
    const Lines out = quietRun(root, "clock 42\nboot\nreceive SMS " + quoted + " hi\nlive\n");
    // The address is expected back unescaped, both in the `sent` line and as the key of its stamp.
    EXPECT_EQ(out, (Lines{kProbe, kCanSend, "sent SMS " + address + ": Back soon", "live none"}))
        << address;
    EXPECT_EQ(testing_support::entryOf(readSettings(root), "recentNumbers"),
              plist::Value(plist::Dictionary{{address, "42"}}))
        << address;
  }
}

TEST(Phone, ARewriterInAnotherProcessNeverLeavesABrokenFile) {
  TempRoot root;
  writeSettings(root, replying());
  // A writer far busier than any on the phone, yet one that lets a change cycle through now and
  // then: against a writer that never pauses every cycle would use all its rounds. Its pause is
  // twice what a flushed save takes on this disk, and half a millisecond at least.
  const auto saveStarted = std::chrono::steady_clock::now();
  // The save that is timed, which also leaves the file in XML before the phone first reads it.
  ASSERT_TRUE(file::writeFileAtomically(root.settingsPath(), plist::toXml(replying())));
  // A save of 3 ms gives a pause of 6 ms; one of 0.1 ms would give 0.2 ms and is raised to the
  // floor of 0.5 ms.
  const auto pause = std::max<std::chrono::steady_clock::duration>(
      std::chrono::microseconds(500), 2 * (std::chrono::steady_clock::now() - saveStarted));
  // Shared by the two threads, hence atomic: the test sets `stop`, the rewriter counts, and the
  // counts are judged after the join.
  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0}, broken{0};
  std::thread rewriter([&] {
    // As the Settings app does: the whole file, new in the same folder, renamed over the old.
    for (int i = 0; !stop; ++i) {
      // Read before each rewrite, so what is checked may be the phone's last save as well as the
      // rewriter's own.
      if (!plist::parse(readFile(root.settingsPath())).ok) ++broken;
      plist::Dictionary s = replying();
      s["signature"] = "rewrite " + std::to_string(i);
      // Alternates the two forms, so the phone has to cope with a file that changes from binary to
      // XML between its own reads and writes.
      const std::string bytes = i % 2 ? plist::toXml(s) : plist::toBinary(s);
      const std::string temp = root.settingsPath() + ".rewrite";
      // Only a completed rename counts as a rewrite. rename() swaps the name in one step, so a
      // reader opens either the old file or the new one, not a half-written one.
      if (testing_support::writeFile(temp, bytes) &&
          std::rename(temp.c_str(), root.settingsPath().c_str()) == 0) {
        ++rewrites;
      }
      std::this_thread::sleep_for(pause);
    }
  });
  std::string script = "boot\n";
  // 300 messages from 40 addresses. As 40 is even, an address keeps its service: number 3 comes by
  // SMS at i = 3, 43, 83. It returns after 40 * 7 = 280 seconds, well past the delay of 60, so an
  // old stamp does not hold it off.
  for (int i = 0; i < 300; ++i) {
    script += "receive " + std::string(i % 2 ? "SMS" : "iMessage") + " +1555000" +
              std::to_string(i % 40) + " hi\nwait 7\n";
  }
  script += "live\n";
  const RunResult r = phone(root, script);
  // Stop and join before the first ASSERT below: a test that returned early would destroy a
  // running std::thread, which ends the whole process.
  stop = true;
  rewriter.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(broken, 0);
  // Without at least one rewrite the run would have proved nothing about two writers.
  EXPECT_GT(rewrites, 0);
  // Only readability is checked, not the contents, because either process may have saved last.
  EXPECT_TRUE(plist::parse(readFile(root.settingsPath())).ok);
  const Lines out = testing_support::lines(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "live none");
}

TEST(Phone, CommandsThatCannotBeCarriedOutStopTheScript) {
  const struct {
    std::string script;
    std::string error;  // the start of the line on standard error
  } cases[] = {
      {"bogus\n", "ombrix2-phone: line 1: unknown command bogus"},
      {"boot\nboot\n", "ombrix2-phone: line 2: the phone has booted already"},
      {"boot --without NSString\n",
       "ombrix2-phone: line 1: --without: NSString is not a platform class"},
      {"boot --without\n", "ombrix2-phone: line 1: usage: boot"},
      {"dnd maybe\n", "ombrix2-phone: line 1: usage: dnd on|off|unavailable"},
      {"boot\nread nobody\n", "ombrix2-phone: line 2: no chat with nobody"},
      {"receive SMS a\nread a\n", "ombrix2-phone: line 2: SpringBoard has not booted (boot first)"},
      {"help me\n", "ombrix2-phone: line 1: usage: help"},
      {"clock soon\n", "ombrix2-phone: line 1: usage: clock SECONDS"},
      {"wait -1\n", "ombrix2-phone: line 1: usage: wait SECONDS"},
      {"imessage a maybe\n", "ombrix2-phone: line 1: usage: imessage ADDRESS yes|no"},
      {"receive SMS\n", "ombrix2-phone: line 1: usage: receive SERVICE ADDRESS [TEXT]"},
      {"receive sms a\n",
       "ombrix2-phone: line 1: the phone has no service sms (its services: "
       "iMessage, SMS; letter case counts)"},
      {"receive IRC a\n", "ombrix2-phone: line 1: the phone has no service IRC"},
      {"receive SMS a hello there\n",
       "ombrix2-phone: line 1: usage: receive SERVICE ADDRESS [TEXT] (a word with blanks goes in "
       "double quotes: receive SMS a \"hello there\")"},
      {"contact Anna Smith +1555\n",
       "ombrix2-phone: line 1: usage: contact NAME ADDRESS... (a word with blanks goes in double "
       "quotes: contact \"Anna Smith\" +1555)"},
      {"contact Ann +1555 home\n", "ombrix2-phone: line 1: home is no phone number or e-mail"},
      {"group chat-1 +15550000001\n",
       "ombrix2-phone: line 1: usage: group CHAT ADDRESS ADDRESS..."},
      {"# fine\n\nreceive SMS \"a\n", "ombrix2-phone: line 3: unterminated quote"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    // The added `live` is a marker: it would print a line on standard output if the script went on
    // past the failing command.
    const RunResult r = phone(root, c.script + "live\n");
    EXPECT_EQ(r.status, 2) << c.script;
    // rfind with position 0 can match only at the start, so this is a prefix test. The table may
    // therefore leave out the tail of a long message.
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << c.script << "\n" << r.err;
    // One line in all: the first error ends the run, with no further errors after it.
    EXPECT_EQ(testing_support::lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.out.find("live"), std::string::npos) << "the run went on after: " << c.script;
  }
}

TEST(Phone, SettingsPrintsTheFileAsXmlWhateverItsForm) {
  TempRoot root;
  // `settings` works without a boot, and a missing file is a plain answer, not an error.
  EXPECT_EQ(quietRun(root, "settings\n"), Lines{"no settings file"});
  writeSettings(root, replying());
  // Compares the raw output, not its lines, so that the XML printed from the binary file must
  // match to the last line break.
  EXPECT_EQ(phone(root, "settings\n").out, plist::toXml(replying()));
  // Starts like a binary property list but has no valid body, so recognising the form succeeds at
  // most and parsing fails.
  ASSERT_TRUE(testing_support::writeFile(root.settingsPath(), "bplist00 broken"));
  const Lines out = quietRun(root, "settings\nboot\nreceive SMS a\n");
  // Checked before the lines are indexed. Two lines mean that the message got its probe and no
  // reply, as unreadable settings give nothing to act on.
  ASSERT_EQ(out.size(), 2u);
  // Only the fixed beginning is compared; the rest is the reason the file could not be read.
  EXPECT_EQ(out[0].rfind("settings file unreadable: ", 0), 0u) << out[0];
  EXPECT_EQ(out[1], kProbe);
  EXPECT_EQ(readFile(root.settingsPath()), "bplist00 broken");  // left as it was
}

TEST(Phone, JsonGivesOneObjectPerEvent) {
  TempRoot root;
  writeSettings(root, replying());
  // The address is a"b, escaped once for the script and again for C++. Having no conversation, it
  // brings out log, created and sent events in one run; the final `live` finds nothing and gives a
  // null class with count 0.
  const RunResult r =
      phone(root, "noconversation \"a\\\"b\"\nboot\nreceive SMS \"a\\\"b\"\nlive\n", {"--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing_support::lines(r.out),
            (Lines{R"({"event":"log","text":"IS DO NOT DISTURB ON? 0"})",
                   R"({"event":"log","text":"OB2: TIMESTAMP PASSED, CAN SEND MESSAGE"})",
                   R"({"event":"log","text":"CONVERSATION WAS NIL MOVING ON TO CKIMENTITY STUFF"})",
                   R"({"event":"created","to":"a\"b"})",
                   R"({"event":"sent","service":"SMS","to":"a\"b","text":"Back soon"})",
                   R"({"event":"live","class":null,"count":0})"}));
}

}  // namespace

namespace {

TEST(Phone, TheLoaderLoadsOnlyLibrariesFilteredForSpringBoard) {
  TempRoot root;
  writeSettings(root, replying());
  // No slash is put in between, as the root's path already ends with one.
  const std::string dir = root.path() + "Library/MobileSubstrate/DynamicLibraries/";
  // The same kind of filter twice, differing only in the bundle it names, so the bundle alone
  // decides between Broken and Elsewhere. Unfiltered gets no filter file.
  const std::string springBoard = plist::toXml(plist::Dictionary{
      {"Filter", plist::Dictionary{{"Bundles", plist::Array{"com.apple.springboard"}}}}});
  const std::string other = plist::toXml(plist::Dictionary{
      {"Filter", plist::Dictionary{{"Bundles", plist::Array{"com.apple.MobileSMS"}}}}});
  // Not libraries at all: loading any of them fails.
  for (const char* name : {"Broken", "Elsewhere", "Unfiltered"}) {
    ASSERT_TRUE(testing_support::writeFile(dir + name + ".dylib", "not a library"));
  }
  ASSERT_TRUE(testing_support::writeFile(dir + "Broken.plist", springBoard));
  ASSERT_TRUE(testing_support::writeFile(dir + "Elsewhere.plist", other));
  // Run through phone() rather than quietRun(), since an error line is expected here.
  const RunResult r = phone(root, "boot\nreceive SMS a\n");
  EXPECT_EQ(r.status, 0);
  const Lines err = testing_support::lines(r.err);
  // This is the proof that only Broken was tried: an attempt at Elsewhere or Unfiltered would have
  // failed as well and added its own line.
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("ombrix2-phone: cannot load Broken.dylib: ", 0), 0u) << err[0];
  // The engine, loaded all the same, answers.
  EXPECT_EQ(testing_support::lines(r.out), (Lines{kProbe, kCanSend, "sent SMS a: Back soon"}));
}

TEST(Phone, ARootWithoutTheLoadersFolderIsToldOfAtBoot) {
  // An empty folder as the root, without the folder from which boot loads libraries.
  testing_support::TempDir empty;
  const RunResult r = testing_support::run("ombrix2-phone", {"--root", empty.path()},
                                           "boot\nreceive SMS a\nlive\n");
  EXPECT_EQ(r.status, 0);
  // Not even a probe line for the message: that line comes from the engine, which was not loaded.
  // The commands themselves still work and the status stays 0.
  EXPECT_EQ(testing_support::lines(r.out), Lines{"live none"});
  const Lines err = testing_support::lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0], "ombrix2-phone: no folder " + empty.path() +
                        "Library/MobileSubstrate/DynamicLibraries: no library loaded");
}

TEST(Phone, OnlyContactsAreAnsweredFromTheAddressBook) {
  const std::string framework = "System/Library/Frameworks/AddressBook.framework/AddressBook";
  // Ann's number matches despite blanks, brackets and dashes, and her e-mail despite its capitals.
  // Bo's number is stored in national form, 07700 900123, and must match +447700900123. The last
  // sender shares Ann's first digits but belongs to no contact.
  const char* const script =
      "contact Ann \"+1 (555) 010-0001\" ann@example.com\n"
      "contact Bo \"07700 900123\"\n"
      "boot\n"
      "receive SMS +15550100001 Hi\n"
      "receive iMessage ANN@example.com Hi\n"
      "receive SMS +447700900123 Hi\n"
      "receive SMS +15550109999 Hi\n"
      "live\n";
  const std::string unavailable = "log: OB2: CONTACTS UNAVAILABLE, NO REPLY";
  // Denied access and a missing framework must end alike: when contacts cannot be read, no one is
  // answered, rather than everyone. `live none` also requires that what was taken from the address
  // book has been released.
  const struct {
    const char* name;
    const char* before;  // script lines ahead of the rest
    bool removeFramework;
    Lines expected;
  } cases[] = {
      {"readable",
       "",
       false,
       {kProbe, kCanSend, "sent SMS +15550100001: Back soon", kProbe, kCanSend,
        "sent iMessage ANN@example.com: Back soon", kProbe, kCanSend,
        "sent SMS +447700900123: Back soon", kProbe, "log: OB2: NOT IN CONTACTS, NO REPLY",
        "live none"}},
      {"access denied",
       "contacts denied\n",
       false,
       {kProbe, unavailable, kProbe, unavailable, kProbe, unavailable, kProbe, unavailable,
        "live none"}},
      {"no framework",
       "",
       true,
       {kProbe, unavailable, kProbe, unavailable, kProbe, unavailable, kProbe, unavailable,
        "live none"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    if (c.removeFramework) {
      // remove() returns false when there was nothing to remove, so a wrong path fails here
      // instead of running the case with the framework still in place.
      ASSERT_TRUE(std::filesystem::remove(root.path() + framework));
    }
    plist::Dictionary s = replying();
    s["contactsOnly"] = true;
    writeSettings(root, s);
    EXPECT_EQ(quietRun(root, std::string(c.before) + script), c.expected);
    // All four messages stay unread and are counted, answered or not.
    EXPECT_EQ(testing_support::entryOf(readSettings(root), "unreadCount"), plist::Value("4"));
  }
}

TEST(Phone, LiveShowsObjectsThatALibraryNeverReleased) {
  TempRoot root;
  const std::string dir = root.path() + "Library/MobileSubstrate/DynamicLibraries/";
  // This overload throws if the copy fails, so the test cannot go on without the library.
  std::filesystem::copy_file(PHONE_TEST_LEAKY_LIBRARY, dir + "Leaky.dylib");
  // The loader skips a library without a matching filter, so without this file nothing would be
  // leaked and nothing shown.
  ASSERT_TRUE(testing_support::writeFile(
      dir + "Leaky.plist",
      plist::toXml(plist::Dictionary{
          {"Filter", plist::Dictionary{{"Bundles", plist::Array{"com.apple.springboard"}}}}})));
  // The first `live`, before boot, finds nothing, as the library does its work when loaded. The
  // contact is needed for the last two lines: the library reads a phone value of the first person,
  // copying first the multi-value and then the string in it.
  EXPECT_EQ(quietRun(root, "live\ncontact Ann 5550100001\nboot\nlive\n"),
            (Lines{"live none", "live CKIMEntity 2", "live CKMessageComposition 1",
                   "live ABAddressBook 1", "live ABPeopleArray 1", "live ABMultiValue 1",
                   "live ABValueString 1"}));
  // No contact this time, so the people array is still held but has no first person to copy values
  // from: the multi-value and string lines are absent.
  const RunResult json = phone(root, "boot\nlive\n", {"--json"});
  EXPECT_EQ(testing_support::lines(json.out),
            (Lines{R"({"event":"live","class":"CKIMEntity","count":2})",
                   R"({"event":"live","class":"CKMessageComposition","count":1})",
                   R"({"event":"live","class":"ABAddressBook","count":1})",
                   R"({"event":"live","class":"ABPeopleArray","count":1})"}));
}

}  // namespace
