// The whole: on a fresh phone the engine seeds the settings file, the owner sets the pane up in
// the Settings app, and SpringBoard then answers with the chosen reply and signature and leaves
// the whitelisted address alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testing_support::run;
using testing_support::RunResult;
using testing_support::TempRoot;

TEST(Whole, TheOwnersSettingsDecideWhatSpringBoardSends) {
  TempRoot root;
  const std::vector<std::string> args = {"--root", root.path()};

  const RunResult first = run("ombrix2-phone", args, "clock 819276900\nboot\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(testing_support::fileExists(root.settingsPath())) << first.out;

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

  const RunResult morning = run("ombrix2-phone", args,
                                "clock 819277200\n"
                                "boot\n"
                                "receive iMessage +15550100009 \"Call me\"\n"
                                "receive SMS +15550100002 \"Parcel at ten\"\n"
                                "live\n");
  ASSERT_EQ(morning.status, 0) << morning.err;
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

  const RunResult again = run("ombrix2-phone", args,
                              "clock 819277320\n"
                              "boot\n"
                              "receive SMS +15550100002 \"Anyone?\"\n");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(sent), std::string::npos) << again.out;
}

}  // namespace
