// The pane's screens in the Settings app: edge flows of the entry lists and editors, driven
// through ombrix2-settings scripts on a copy of the staged device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plist/plist.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using plist::Dictionary;
using plist::Value;
using testing_support::TempRoot;

testing_support::RunResult settingsApp(const TempRoot& root, const std::string& script) {
  return testing_support::run("ombrix2-settings", {"--root", root.path()}, script);
}

void writeSettings(const TempRoot& root, const Dictionary& settings) {
  ASSERT_TRUE(testing_support::writeFile(root.settingsPath(), plist::toXml(Value(settings))));
}

Dictionary tableOf(const TempRoot& root, const char* tableKey) {
  const plist::ParseResult parsed = plist::parse(testing_support::readFile(root.settingsPath()));
  EXPECT_TRUE(parsed.ok) << parsed.error;
  const Dictionary* settings = parsed.value.asDictionary();
  if (!settings || !settings->count(tableKey)) return {};
  const Dictionary* table = settings->find(tableKey)->second.asDictionary();
  return table ? *table : Dictionary{};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Flow {
  const char* what;
  const char* script;  // run after "open"
  const char* tableKey;
  Dictionary after;
  const char* shows;  // a part of the output
};

TEST(PaneScreens, EditorFlowsLeaveTheseTables) {
  const Dictionary replies = {{"Home", "At home"}, {"Add Reply", "Hi"}};
  const Dictionary whitelist = {{"Mum", "+4412"}, {"Dad", "+4413"}};
  const Flow flows[] = {
      {"delete after a changed name removes the changed name",
       "tap \"Manage Presets\"\ntap Home\nset Name Office\ntap Delete\nshow\n", "replies", replies,
       "== Manage Presets ==\n[Presets]\n  link    Add Reply >\n  link    Add Reply >\n"
       "  link    Home >\n"},
      {"an entry under the add-row name opens a new-entry editor",
       "tap \"Manage Presets\"\ntapat 0 1\nshow\ntype Name Lunch\ntype Reply Out\npress Save\n",
       "replies",
       {{"Add Reply", "Hi"}, {"Home", "At home"}, {"Lunch", "Out"}},
       "== Add Reply ==\n[Preset]\n  text    Name: \"\"\n  text    Reply: \"\"\n"},
      {"a new entry without a text stores nothing and closes",
       "tap \"Manage Presets\"\ntap \"Add Reply\"\ntype Name Lunch\npress Save\nshow\n", "replies",
       replies, "== Manage Presets ==\n"},
      {"the address editor renames an entry",
       "tap Whitelist\ntap Mum\nshow\nset Name Mother\npress Save\nshow\n",
       "whitelist",
       {{"Dad", "+4413"}, {"Mother", "+4412"}},
       "== Whitelist ==\n[Addresses]\n  link    Add Address >\n  link    Dad >\n"
       "  link    Mother >\n"},
  };
  for (const Flow& flow : flows) {
    SCOPED_TRACE(flow.what);
    TempRoot root;
    writeSettings(root, {{"replies", Value(replies)}, {"whitelist", Value(whitelist)}});
    const auto r = settingsApp(root, std::string("open\n") + flow.script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tableOf(root, flow.tableKey), flow.after);
    EXPECT_TRUE(contains(r.out, flow.shows)) << r.out;
  }
}

// Manage Presets and the Current Reply chooser list the presets in one order, the one the
// phone's Settings gives such lists: without regard to case, accented letters beside their base
// letters.
TEST(PaneScreens, BothPresetListsComeInOneOrder) {
  TempRoot root;
  writeSettings(root, {{"replies", Value(Dictionary{{"banana", "b"},
                                                    {"Apple", "a"},
                                                    {"cherry", "c"},
                                                    {"\xC3\x89mile", "e"},
                                                    {"Zed", "z"}})}});
  const auto r = settingsApp(root,
                             "open\ntap \"Manage Presets\"\nshow\nback\n"
                             "tap \"Current Reply\"\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const char* const names[] = {"Apple", "banana", "cherry", "\xC3\x89mile", "Zed"};
  std::string presets = "[Presets]\n  link    Add Reply >\n", chooser = "== Current Reply ==\n[]\n";
  for (const char* name : names) {
    presets += std::string("  link    ") + name + " >\n";
    chooser += std::string("  item    ") + name + "\n";
  }
  EXPECT_TRUE(contains(r.out, presets)) << r.out;
  EXPECT_TRUE(contains(r.out, chooser)) << r.out;
}

// The whitelist says how its entries match, and its editor warns, as the reply editor does,
// that a name already taken is replaced.
TEST(PaneScreens, WhitelistFootersSayHowEntriesMatchAndThatANameIsReplaced) {
  TempRoot root;
  const auto r = settingsApp(root, "open\ntap Whitelist\nshow\ntap \"Add Address\"\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "A number matches however it is written, as numbers in your contacts do: "
                       "+1 555 010 0042 is also 15550100042 and 555-010-0042. An e-mail address "
                       "matches in any letter case."))
      << r.out;
  EXPECT_TRUE(contains(r.out,
                       "Saving under the name of another entry replaces that entry's "
                       "address.)\n"))
      << r.out;
}

// Without a settings file an edit seeds it from the defaults copy, then stores the change.
TEST(PaneScreens, AnEditWithoutASettingsFileSeedsItFirst) {
  TempRoot root;
  const auto r = settingsApp(root,
                             "open\ntap Whitelist\ntap \"Add Address\"\ntype Name Mum\n"
                             "type Address +15550100042\npress Save\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const plist::ParseResult defaults = plist::parse(testing_support::readFile(root.defaultsPath()));
  ASSERT_TRUE(defaults.ok);
  Dictionary expected = *defaults.value.asDictionary();
  expected["whitelist"] = Value(Dictionary{{"Mum", Value("+15550100042")}});
  const plist::ParseResult stored = plist::parse(testing_support::readFile(root.settingsPath()));
  ASSERT_TRUE(stored.ok) << stored.error;
  EXPECT_EQ(stored.value, Value(expected));
}

TEST(PaneScreens, WithoutASettingsFileOrDefaultsCopyTheListsAreEmptyAndEditsAreNotStored) {
  TempRoot root;
  ASSERT_EQ(std::remove(root.defaultsPath().c_str()), 0);
  // The save is not stored: its alert is dismissed and the editor cancelled.
  const auto r = settingsApp(root,
                             "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\n"
                             "type Name Lunch\ntype Reply Out\npress Save\ntap OK\npress Cancel\n"
                             "show\nback\ntap \"Current Reply\"\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      contains(r.out, "== Manage Presets ==\n[Presets]\n  link    Add Reply >\n  (Tap a preset"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "== Current Reply ==\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "item ")) << r.out;
  EXPECT_FALSE(testing_support::fileExists(root.settingsPath()));
}

}  // namespace
