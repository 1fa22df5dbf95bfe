// A settings file written by hand in the old text form, which the phone's reader takes: the pane
// shows its values, SpringBoard answers as they say, and every save leaves the XML form with
// every key kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plist/plist.h"
#include "tests/support/support.h"

namespace {

using plist::Dictionary;
using plist::Value;
using testing_support::run;
using testing_support::RunResult;
using testing_support::TempRoot;

// The text mixes the features the reader must take: both comment styles, bare words, double and
// single quotes, an empty table and a key without a value. The key note belongs to neither
// program's screens here; it is there to show that a save keeps it.
constexpr const char* kHandWritten = R"(// Written by hand.
{
    enabled = YES;
    delayValue = 600;
    sigEnabled = YES;
    signature = "-- Sam";
    currentReply = "On a hike, back tonight.";
    replies = { Hike = "On a hike, back tonight."; Busy; };  /* Busy; is "Busy" = "Busy" */
    whitelist = { Mum = "+15550100009"; };
    recentNumbers = { };
    unreadCount = 0;
    note = 'kept as it is';
}
)";

// What the file reads to: every value a string.
Dictionary handWritten() {
  // Written out by hand and not produced by the parser, so a misreading cannot hide on both sides
  // of a comparison. YES, 600 and 0 stay texts; a save that turned them into a boolean or a number
  // would fail the tests.
  return {{"enabled", "YES"},
          {"delayValue", "600"},
          {"sigEnabled", "YES"},
          {"signature", "-- Sam"},
          {"currentReply", "On a hike, back tonight."},
          {"replies", Dictionary{{"Hike", "On a hike, back tonight."}, {"Busy", "Busy"}}},
          {"whitelist", Dictionary{{"Mum", "+15550100009"}}},
          {"recentNumbers", Dictionary{}},
          {"unreadCount", "0"},
          {"note", "kept as it is"}};
}

// The settings file as it is now, which must be in the XML form.
Dictionary savedXml(const TempRoot& root) {
  // The opening bytes are checked first because the parser also takes the old text form, so a
  // successful parse alone would not show that the file was rewritten. A root that is not a
  // dictionary gives an empty one, which then fails the caller's comparison.
  const std::string bytes = testing_support::readFile(root.settingsPath());
  EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << bytes.substr(0, 200);
  const plist::ParseResult r = plist::parse(bytes);
  EXPECT_TRUE(r.ok) << r.error;
  const Dictionary* d = r.value.asDictionary();
  return d ? *d : Dictionary{};
}

// The engine has to act on texts where a file in XML form could hold typed values: YES switches
// replies and the signature on. The preset text is sent with the signature after one space, and
// the whitelisted number stays unanswered.
TEST(OldStyleSettings, SpringBoardAnswersAsTheFileSays) {
  TempRoot root;
  const std::vector<std::string> args = {"--root", root.path()};
  ASSERT_TRUE(testing_support::writeFile(root.settingsPath(), kHandWritten));

  const RunResult phone = run("ombrix2-phone", args,
                              "clock 819277200\n"
                              "boot\n"
                              "receive SMS +15550100002 \"Hi\"\n"
                              "receive iMessage +15550100009 \"Call me\"\n");
  ASSERT_EQ(phone.status, 0) << phone.err;
  EXPECT_NE(phone.out.find("sent SMS +15550100002: On a hike, back tonight. -- Sam\n"),
            std::string::npos)
      << phone.out;
  EXPECT_NE(phone.out.find("log: OB2: WhiteListed Number has Messaged, Exit\n"), std::string::npos)
      << phone.out;
  EXPECT_EQ(phone.out.find("sent iMessage"), std::string::npos) << phone.out;

  // The one expected change is the new entry for the answered sender. The presence of the count is
  // checked before it is overwritten, since the assignment would create a missing key and hide its
  // loss.
  Dictionary expected = handWritten();
  expected["recentNumbers"] = Dictionary{{"+15550100002", "819277200"}};
  Dictionary saved = savedXml(root);
  EXPECT_TRUE(saved.contains("unreadCount"));
  saved["unreadCount"] = "0";  // the engine's own count, whatever the stand-in's total
  EXPECT_TRUE(Value(saved) == Value(expected)) << plist::toXml(saved);
}

TEST(OldStyleSettings, ThePaneShowsItsValuesAndSavesEveryKey) {
  TempRoot root;
  const std::vector<std::string> args = {"--root", root.path()};
  ASSERT_TRUE(testing_support::writeFile(root.settingsPath(), kHandWritten));

  // The first show prints the main screen and the second the presets, and the row checks below
  // search the output of both. Current Reply must read Hike because the stored text equals that
  // preset's text, while Busy comes from the entry written without a value.
  const RunResult pane = run("ombrix2-settings", args,
                             "open\n"
                             "show\n"
                             "tap \"Manage Presets\"\n"
                             "show\n"
                             "back\n"
                             "tap Whitelist\n"
                             "tap \"Add Address\"\n"
                             "type Name Dad\n"
                             "type Address +15550100003\n"
                             "press Save\n");
  ASSERT_EQ(pane.status, 0) << pane.err;
  for (const char* row : {"  switch  Enabled: on\n", "  list    Current Reply: Hike >\n",
                          "  switch  Add Signature: on\n", "  text    Signature: \"-- Sam\"\n",
                          "  text    Delay (seconds): \"600\"\n", "  link    Busy >\n"}) {
    EXPECT_NE(pane.out.find(row), std::string::npos) << row << pane.out;
  }

  // No phone runs in this test, so the count and the empty table of recent numbers must come
  // through as they were written. Just the whitelist grows, and Mum's entry has to survive beside
  // the new one.
  Dictionary expected = handWritten();
  expected["whitelist"] = Dictionary{{"Mum", "+15550100009"}, {"Dad", "+15550100003"}};
  const Dictionary saved = savedXml(root);
  EXPECT_TRUE(Value(saved) == Value(expected)) << plist::toXml(saved);
}

}  // namespace
