// The whole: on a fresh phone the engine seeds the settings file, the owner sets the pane up in
// the Settings app, and SpringBoard then answers with the chosen reply and signature and leaves
// the whitelisted address alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testing_support::run;
using testing_support::RunResult;
using testing_support::TempRoot;

// Three programs run one after another on the same root, so what one leaves on disk is what the
// next one finds. An ASSERT on each exit status stops the test at the first failed run, since the
// runs after it would start from the wrong file.
TEST(Whole, TheOwnersSettingsDecideWhatSpringBoardSends) {
  TempRoot root;
  const std::vector<std::string> args = {"--root", root.path()};

  const RunResult first = run("ombrix2-phone", args, "clock 819276900\nboot\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(testing_support::fileExists(root.settingsPath())) << first.out;

  // The address is typed without a plus, 15550100009, while the phone later receives from
  // +15550100009, so the run also covers matching a whitelist entry that lacks the plus. The reply
  // is picked by its preset name and the signature is typed separately; the engine has to join the
  // two.
  const RunResult setUp = run("ombrix2-settings", args,
                              "open\n"
                              "set Enabled on\n"
                              "tap \"Current Reply\"\n"
                              "tap Driving\n"
                              "back\n"
                              "set \"Add Signature\" on\n"
                              "type Signature \"-- Sam\"\n"
                              "return\n"
                              "tap Whitelist\n"
                              "tap \"Add Address\"\n"
                              "type Name Mum\n"
                              "type Address 15550100009\n"
                              "press Save\n");
  ASSERT_EQ(setUp.status, 0) << setUp.err;

  // Both messages arrive in one session, so a single settings file has to silence one sender and
  // answer the other. The clock reading 819277200 matters later: it is the value expected beside
  // +15550100002 in the stored table.
  const RunResult morning = run("ombrix2-phone", args,
                                "clock 819277200\n"
                                "boot\n"
                                "receive iMessage +15550100009 \"Call me\"\n"
                                "receive SMS +15550100002 \"Parcel at ten\"\n"
                                "live\n");
  ASSERT_EQ(morning.status, 0) << morning.err;
  // The missing reply is not enough by itself, as a phone that answered nobody would pass too. The
  // log line that follows shows that the whitelist was the reason, and the SMS reply shows that
  // answering works.
  EXPECT_EQ(morning.out.find("sent iMessage +15550100009"), std::string::npos) << morning.out;
  EXPECT_NE(morning.out.find("log: OB2: WhiteListed Number has Messaged, Exit\n"),
            std::string::npos)
      << morning.out;
  EXPECT_NE(morning.out.find("sent SMS +15550100002: I'm driving and can't text. I'll reply once "
                             "I've stopped. -- Sam\n"),
            std::string::npos)
      << morning.out;
  EXPECT_NE(morning.out.find("live none\n"), std::string::npos) << morning.out;

  // The engine's bookkeeping went back into the same file, which the Settings app still reads.
  const RunResult after = run("ombrix2-settings", args, "open\nshow\nsettings\n");
  ASSERT_EQ(after.status, 0) << after.err;
  // The pane shows the preset's name, Driving, although the phone sent that preset's full text.
  // The two tabs before the recorded number pin it inside a nested table and not at the top level
  // of the file.
  EXPECT_NE(after.out.find("  list    Current Reply: Driving >\n"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("\t\t<key>+15550100002</key>\n\t\t<string>819277200</string>\n"),
            std::string::npos)
      << after.out;
}

// A sender held off by the delay is answered at once after the owner forgets it in the
// Settings app's recent replies.
TEST(Whole, AForgottenSenderIsAnsweredAtOnce) {
  TempRoot root;
  const std::vector<std::string> args = {"--root", root.path()};
  ASSERT_EQ(run("ombrix2-phone", args, "boot\n").status, 0);
  ASSERT_EQ(run("ombrix2-settings", args, "open\nset Enabled on\n").status, 0);

  const std::string sent = "sent SMS +15550100002: Sorry, I'm busy right now.";
  // The reply is recorded at 819277200 and the second message comes 60 seconds later, well inside
  // the 900. The exact line count checked below would catch a second reply as well as an
  // unexpected log line.
  const RunResult first = run("ombrix2-phone", args,
                              "clock 819277200\n"
                              "boot\n"
                              "receive SMS +15550100002 \"Parcel at ten\"\n"
                              "wait 60\n"
                              "receive SMS +15550100002 \"Hello?\"\n");
  ASSERT_EQ(first.status, 0) << first.err;
  // The defaults copy's delay of 900 seconds holds the second message off.
  EXPECT_EQ(testing_support::lines(first.out).size(), 4u) << first.out;

  const RunResult forget =
      run("ombrix2-settings", args, "open\ntap \"Recent Replies\"\ntap +15550100002\ntap Forget\n");
  ASSERT_EQ(forget.status, 0) << forget.err;

  // At 819277320 just 120 seconds have passed since the recorded reply, so the delay of 900 would
  // still hold this sender off. A reply here can come only from the entry having been removed in
  // the pane.
  const RunResult again = run("ombrix2-phone", args,
                              "clock 819277320\n"
                              "boot\n"
                              "receive SMS +15550100002 \"Anyone?\"\n");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(sent), std::string::npos) << again.out;
}

// Something other than a regular file at the settings path: both programs go on at once as
// with an unreadable file, and what is there is left as it was.
TEST(Whole, NoRegularFileAtTheSettingsPathIsLeftAlone) {
  // Each case pairs a way to put something at the path with a test of what must still be there
  // afterwards. Opening a FIFO that has no writer normally blocks, and /dev/zero never ends, so a
  // program that simply opened and read the path would hang here instead of failing.
  const struct {
    const char* name;
    std::function<bool(const std::string& path)> make;
    bool (*still)(const struct stat&);  // by lstat
  } cases[] = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; },
       [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
      {"link to a fifo",
       [](const std::string& p) {
         // The FIFO gets a name of its own beside the settings path and the link is made second,
         // so the path itself holds a link and not the FIFO.
         return mkfifo((p + ".fifo").c_str(), 0644) == 0 &&
                symlink((p + ".fifo").c_str(), p.c_str()) == 0;
       },
       [](const struct stat& st) { return S_ISLNK(st.st_mode); }},
      {"link to /dev/zero",
       [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; },
       [](const struct stat& st) { return S_ISLNK(st.st_mode); }},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; },
       [](const struct stat& st) { return S_ISDIR(st.st_mode); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case keeps the settings path free: mkfifo, symlink and mkdir all fail
    // when something already has the name.
    TempRoot root;
    const std::vector<std::string> args = {"--root", root.path()};
    ASSERT_TRUE(c.make(root.settingsPath()));

    const RunResult phone =
        run("ombrix2-phone", args, "boot\nreceive SMS +15550100002 hi\nsettings\nlive\n");
    EXPECT_EQ(phone.status, 0) << phone.err;
    EXPECT_NE(phone.out.find("settings file unreadable: not a regular file\n"), std::string::npos)
        << phone.out;
    EXPECT_EQ(phone.out.find("sent "), std::string::npos) << phone.out;
    EXPECT_NE(phone.out.find("live none\n"), std::string::npos) << phone.out;

    // Two kinds of change are tried, a switch and a whitelist entry saved from its own screen.
    // Neither may end the program or replace what is at the path; the refused store shows up as a
    // log line with the reason in brackets.
    const RunResult pane = run("ombrix2-settings", args,
                               "open\n"
                               "set Enabled on\n"
                               "tap Whitelist\n"
                               "tap \"Add Address\"\n"
                               "type Name Mum\n"
                               "type Address 15550100009\n"
                               "press Save\n"
                               "settings\n");
    EXPECT_EQ(pane.status, 0) << pane.err;
    EXPECT_NE(pane.out.find("log: Preferences: cannot store enabled: "), std::string::npos)
        << pane.out;
    EXPECT_NE(pane.out.find("(not a regular file)"), std::string::npos) << pane.out;

    // lstat looks at the link itself. With stat, the link cases would report the FIFO or the
    // device behind them, and a link replaced by something else could go unnoticed.
    struct stat st {};
    ASSERT_EQ(lstat(root.settingsPath().c_str(), &st), 0);
    EXPECT_TRUE(c.still(st));
  }
}

}  // namespace
