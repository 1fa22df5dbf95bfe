// The Settings app with the staged pane, driven through ombrix2-settings scripts.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plist/plist.h"
#include "settings/settings.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::TempRoot;
using testing_support::writeFile;

// Runs ombrix2-settings once on the given root, with the script as its input and extra options
// such as --json after --root. Each call is a run of its own: what one run leaves for the next is
// only what it stored in files under the root.
RunResult settingsApp(const TempRoot& root, const std::string& script,
                      std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--root", root.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing_support::run("ombrix2-settings", args, script);
}

// Reads the file afresh on each call and returns a copy, so a test can change the result and write
// it back. A parse error is recorded without ending the test, and a value that is no dictionary
// comes back as an empty one.
plist::Dictionary settingsOf(const TempRoot& root) {
  plist::ParseResult parsed = plist::parse(readFile(root.settingsPath()));
  EXPECT_TRUE(parsed.ok) << parsed.error;
  const plist::Dictionary* dict = parsed.value.asDictionary();
  return dict ? *dict : plist::Dictionary{};
}

// The defaults copy as the settings file, with these replies.
void seedWithReplies(const TempRoot& root, const plist::Dictionary& replies) {
  // Starting from the defaults copy gives the file the keys of a new install, so a test needs to
  // name only what differs. It replaces the whole file: call it before adding other keys.
  plist::ParseResult defaults = plist::parse(readFile(root.defaultsPath()));
  ASSERT_TRUE(defaults.ok) << defaults.error;
  (*defaults.value.asDictionary())["replies"] = replies;
  // The seeded file is XML, which lets a test tell by the first bytes whether a later store has
  // rewritten it in the binary form.
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(defaults.value)));
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Leaves the device without the defaults copy, so that the pane has nothing to seed a missing
// settings file from and a change finds no file.
void withoutDefaults(const TempRoot& root) {
  // The copy has to exist beforehand: a failed remove fails the check, so a test cannot pass
  // because of a wrong path.
  ASSERT_EQ(std::remove(root.defaultsPath().c_str()), 0);
}

TEST(SettingsApp, ChooserStoresTheChosenTextInTheBinaryForm) {
  TempRoot root;
  // Driving and Twin hold the same text on purpose. Only the text is stored as the current reply,
  // so the root row has to find a title for it again and could pick either one.
  seedWithReplies(root,
                  {{"Busy", "Busy now"}, {"Driving", "On the road"}, {"Twin", "On the road"}});
  const RunResult r = settingsApp(root,
                                  "open\n"
                                  "tap \"Current Reply\"\n"
                                  "tap Driving\n"
                                  "show\n"
                                  "back\n"
                                  "show\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The file was seeded as XML, so the binary header shows that storing the choice rewrote it.
  EXPECT_EQ(readFile(root.settingsPath()).rfind("bplist00", 0), 0u);
  const plist::Dictionary stored = settingsOf(root);
  EXPECT_EQ(testing_support::entryOf(stored, "currentReply"), plist::Value("On the road"));
  EXPECT_EQ(testing_support::entryOf(stored, "replies").asDictionary()->size(),
            3u);  // the rest goes back untouched
  // The chooser marks the pick; back on the root pane the row shows the first title with that
  // text (two presets share it).
  EXPECT_TRUE(contains(r.out, "  item    Driving (chosen)\n  item    Twin\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "  list    Current Reply: Driving >")) << r.out;
}

// The guard switches show what the engine reads: a missing key is off.
TEST(SettingsApp, GuardSwitchesShowAndStoreTheGuards) {
  TempRoot root;
  seedWithReplies(root, {{"Busy", "Busy now"}});
  // The defaults copy holds both guard keys, so they have to be taken out to get a file in which
  // they are missing.
  plist::Dictionary stored = settingsOf(root);
  stored.erase("skipGroupChats");  // a file from before the guards holds neither key
  stored.erase("skipShortCodes");
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
  const RunResult r = settingsApp(root,
                                  "open\n"
                                  "show\n"
                                  "set \"Skip Group Chats\" on\n"
                                  "show\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Searching from position 1 skips the heading that opens the output and finds the second one, so
  // before holds the first screen and the remainder the screen after the switch. Had show printed
  // only once, before would be the whole output and the check on the remainder would fail.
  const std::string before = r.out.substr(0, r.out.find("== Ombrix2 ==", 1));
  EXPECT_TRUE(
      contains(before, "[Guards]\n  switch  Skip Short Codes and Sender Names: off\n  (When on,"))
      << r.out;
  EXPECT_TRUE(contains(before, "  switch  Skip Group Chats: off\n")) << r.out;
  EXPECT_TRUE(contains(r.out.substr(before.size()), "  switch  Skip Group Chats: on\n")) << r.out;
  stored = settingsOf(root);
  EXPECT_EQ(testing_support::entryOf(stored, "skipGroupChats"), plist::Value(true));
  // Storing one switch must not write the other, which stays missing and is not turned into a
  // stored off.
  EXPECT_EQ(stored.count("skipShortCodes"), 0u);

  // A new install: the defaults copy switches both on.
  TempRoot fresh;
  seedWithReplies(fresh, {});
  const RunResult shown = settingsApp(fresh, "open\nshow\n");
  EXPECT_TRUE(contains(shown.out, "  switch  Skip Short Codes and Sender Names: on\n"))
      << shown.out;
  EXPECT_TRUE(contains(shown.out, "  switch  Skip Group Chats: on\n")) << shown.out;
}

// Only Reply to Contacts: off where the key is missing and in the defaults copy; the switch
// stores a truth value.
TEST(SettingsApp, ContactsSwitchShowsAndStoresTheSetting) {
  TempRoot root;
  seedWithReplies(root, {});
  plist::Dictionary stored = settingsOf(root);
  // First the value in the defaults copy is checked, then the key is erased, so the off shown
  // below comes from the missing key and not from a stored false.
  EXPECT_EQ(testing_support::entryOf(stored, "contactsOnly"), plist::Value(false));
  stored.erase("contactsOnly");
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
  const RunResult r = settingsApp(root, "open\nshow\nset \"Only Reply to Contacts\" on\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Splits the output at the second heading: the first screen must show the switch off, the rest
  // must show it on.
  const std::string before = r.out.substr(0, r.out.find("== Ombrix2 ==", 1));
  EXPECT_TRUE(contains(before, "  switch  Only Reply to Contacts: off\n  (When on, only people"))
      << r.out;
  EXPECT_TRUE(contains(r.out.substr(before.size()), "  switch  Only Reply to Contacts: on\n"))
      << r.out;
  EXPECT_EQ(testing_support::entryOf(settingsOf(root), "contactsOnly"), plist::Value(true));
}

// The settings file with this recent-numbers table.
void seedWithRecent(const TempRoot& root, const plist::Dictionary& recent) {
  // The order matters: seeding replaces the whole file, so the table can only be added afterwards.
  seedWithReplies(root, {});
  plist::Dictionary stored = settingsOf(root);
  stored["recentNumbers"] = recent;
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
}

// Runs the Settings app with TZ set to `zone`.
RunResult settingsAppIn(const char* zone, const TempRoot& root, const std::string& script) {
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid after it.
  const char* previous = std::getenv("TZ");
  const std::string kept = previous ? previous : "";
  ::setenv("TZ", zone, 1);
  // The zone reaches the program through the environment it inherits, so TZ has to be in place
  // before the run starts.
  RunResult r = settingsApp(root, script);
  // A TZ that was not set is removed again and not set to an empty text, because the C library
  // treats an empty TZ differently from a missing one.
  if (previous) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  return r;
}

TEST(SettingsApp, RecentRepliesNewestFirstInLocalTime) {
  TempRoot root;
  // The numbers count seconds from 1 Jan 2001 00:00 UTC. For example 819277200 is 9482 days and 9
  // hours, which gives 18 Dec 2026 09:00, and a negative number lies before 2001. The 2040 entry
  // is 2224756800 counted from 1970, beyond the 2147483647 that a signed 32-bit time can hold.
  seedWithRecent(root, {{"+15550100001", "819277200"},   // 18 Dec 2026 09:00 UTC
                        {"+15550100002", "819363600"},   // a day later
                        {"+15550100003", "1246449600"},  // 1 Jul 2040 12:00 UTC
                        {"72975", plist::Integer{819277260}},
                        {"ann@example.com", "-978307200"},         // 1 Jan 1970 00:00 UTC
                        {"bob@example.com", "soon"},               // 0 to the engine, as is "0"
                        {"carl@example.com", "12 o'clock"},        // 12 to the engine
                        {"dora@example.com", plist::Value(true)},  // and 1
                        {"eve@example.com", "0"}});
  // Both of these count as 0 and so have no time to show. They come after the dated rows, even
  // after the one with a negative number.
  const char* const others =
      "  value   bob@example.com: held off until forgotten\n"
      "  value   eve@example.com: held off until forgotten\n";
  // The rows run from the largest number to the smallest: carl with 12 seconds stands before dora
  // with 1, though both show the same minute. In a TZ text a positive offset lies west of UTC, so
  // 3:30 turns 09:00 into 05:30, and carl's first seconds of 2001 into 20:30 on 31 Dec 2000.
  const struct {
    const char* zone;
    const char* rows;
  } cases[] = {
      {"UTC0",
       "  value   +15550100003: 1 Jul 2040, 12:00\n"
       "  value   +15550100002: 19 Dec 2026, 09:00\n"
       "  value   72975: 18 Dec 2026, 09:01\n"
       "  value   +15550100001: 18 Dec 2026, 09:00\n"
       "  value   carl@example.com: 1 Jan 2001, 00:00\n"
       "  value   dora@example.com: 1 Jan 2001, 00:00\n"
       "  value   ann@example.com: 1 Jan 1970, 00:00\n"},
      {"<-0330>3:30",  // three and a half hours behind UTC: the day changes too
       "  value   +15550100003: 1 Jul 2040, 08:30\n"
       "  value   +15550100002: 19 Dec 2026, 05:30\n"
       "  value   72975: 18 Dec 2026, 05:31\n"
       "  value   +15550100001: 18 Dec 2026, 05:30\n"
       "  value   carl@example.com: 31 Dec 2000, 20:30\n"
       "  value   dora@example.com: 31 Dec 2000, 20:30\n"
       "  value   ann@example.com: 31 Dec 1969, 20:30\n"},
      {"EST5EDT,M3.2.0,M11.1.0",  // summer time in 2040 as in 2026, whatever time_t holds
       "  value   +15550100003: 1 Jul 2040, 08:00\n"
       "  value   +15550100002: 19 Dec 2026, 04:00\n"
       "  value   72975: 18 Dec 2026, 04:01\n"
       "  value   +15550100001: 18 Dec 2026, 04:00\n"
       "  value   carl@example.com: 31 Dec 2000, 19:00\n"
       "  value   dora@example.com: 31 Dec 2000, 19:00\n"
       "  value   ann@example.com: 31 Dec 1969, 19:00\n"},
  };
  // Kept as bytes, not as parsed values, so that even a rewrite with the same contents would be
  // noticed after the three runs.
  const std::string before = readFile(root.settingsPath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const RunResult r = settingsAppIn(c.zone, root, "open\ntap \"Recent Replies\"\nshow\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The text compared runs without a gap from the header through every row to the footer, so an
    // extra, missing or misplaced row fails it.
    EXPECT_TRUE(contains(
        r.out, std::string("[Answered Automatically]\n") + c.rows + others + "  (The time"))
        << r.out;
  }
  EXPECT_EQ(readFile(root.settingsPath()), before);  // looking writes nothing
}

TEST(SettingsApp, ForgetAndForgetAll) {
  TempRoot root;
  seedWithRecent(root, {{"+15550100001", "819277200"}, {"+15550100002", "819363600"}});
  // Forget acts on the row tapped last. The first number is tapped twice, which offers Forget and
  // withdraws it, then the second is tapped, so only +15550100002 may go.
  const RunResult r = settingsAppIn("UTC0", root,
                                    "open\n"
                                    "tap \"Recent Replies\"\n"
                                    "tap +15550100001\n"  // offers Forget beneath the row
                                    "show\n"
                                    "tap +15550100001\n"  // a second tap withdraws it
                                    "tap +15550100002\n"
                                    "tap Forget\n"
                                    "show\n"
                                    "settings\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The first show: both rows, newest first, with the Forget button under the tapped +15550100001,
  // which here is the last row.
  EXPECT_TRUE(contains(r.out,
                       "  value   +15550100002: 19 Dec 2026, 09:00\n"
                       "  value   +15550100001: 18 Dec 2026, 09:00\n"
                       "  button  Forget\n"
                       "  (The time"))
      << r.out;
  // The second show: one row is left and the button has gone along with the row it was offered
  // for.
  EXPECT_TRUE(contains(r.out,
                       "[Answered Automatically]\n"
                       "  value   +15550100001: 18 Dec 2026, 09:00\n"
                       "  (The time"))
      << r.out;
  plist::Dictionary stored = settingsOf(root);
  // The stored table must agree with the screen: the entry forgotten is gone, the other keeps its
  // value as it was.
  EXPECT_EQ(testing_support::entryOf(stored, "recentNumbers"),
            plist::Value(plist::Dictionary{{"+15550100001", "819277200"}}));
  EXPECT_EQ(testing_support::entryOf(stored, "replies"),
            plist::Value(plist::Dictionary{}));  // the rest as it was

  // A second run, started on what the first one stored. It empties the table, then goes back
  // before live, so the list of live objects is taken after the screen has closed.
  const RunResult all =
      settingsApp(root, "open\ntap \"Recent Replies\"\ntap \"Forget All\"\nshow\nback\nlive\n");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(contains(all.out, "[Answered Automatically]\n  static  No automatic replies yet\n"))
      << all.out;
  // The screen's controller must be released once back has left it.
  EXPECT_FALSE(contains(all.out, "OBSettingsRecentRepliesController")) << all.out;
  stored = settingsOf(root);
  // Forget All leaves an empty table under the key and does not remove the key itself.
  EXPECT_EQ(testing_support::entryOf(stored, "recentNumbers"), plist::Value(plist::Dictionary{}));
  EXPECT_EQ(testing_support::entryOf(stored, "unreadCount"), plist::Value("0"));
}

TEST(SettingsApp, RecentRepliesWithoutASettingsFileCreateNothing) {
  TempRoot root;
  withoutDefaults(root);
  // With neither a settings file nor a defaults copy the screen still opens, with its row for an
  // empty list. Forget All then has no file to change, so it must end in an alert and not in a
  // newly made file.
  const RunResult r = settingsApp(root, "open\ntap \"Recent Replies\"\ntap \"Forget All\"\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  static  No automatic replies yet\n  (The time")) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "alert: Could Not Save\n  The settings file is missing or cannot be "
                       "read.\n"))
      << r.out;
  EXPECT_FALSE(fileExists(root.settingsPath()));
}

TEST(SettingsApp, RecentRepliesOfThousandsOfSenders) {
  TempRoot root;
  plist::Dictionary recent;
  for (int i = 0; i < 5000; ++i) {
    // Adding 1000000 keeps every number seven digits long, and the times lie one minute apart. The
    // table sorts by sender, oldest answer first, so the list has to come out in the reverse of
    // the table's order.
    recent["+1555" + std::to_string(1000000 + i)] = std::to_string(819277200 + 60 * i);
  }
  seedWithRecent(root, recent);
  const RunResult r = settingsAppIn("UTC0", root, "open\ntap \"Recent Replies\"\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> shown = testing_support::lines(r.out);
  std::size_t rows = 0;
  // The comparison adds 1 for each line that begins as one of these rows and 0 for any other.
  for (const std::string& line : shown) rows += line.rfind("  value   +1555", 0) == 0;
  EXPECT_EQ(rows, 5000u);
  // The last sender answered comes first, the first one last.
  EXPECT_TRUE(
      contains(r.out, "[Answered Automatically]\n  value   +15551004999: 21 Dec 2026, 20:19\n"))
      << r.out.substr(0, 400);
  EXPECT_TRUE(contains(r.out, "  value   +15551000000: 18 Dec 2026, 09:00\n  (The time"));
}

// Without a settings file the pane seeds it from the defaults copy before the framework stores a
// row, as SpringBoard's launch would have; without a defaults copy either, the framework makes
// a file of just the keys set.
TEST(SettingsApp, StandardRowsStoreBooleansAndTexts) {
  // The three ways a run can begin differ in what the file should hold besides the four keys set
  // below; before takes that expected remainder.
  enum class Start { File, NoFile, NoFileNoDefaults };
  for (const Start start : {Start::File, Start::NoFile, Start::NoFileNoDefaults}) {
    SCOPED_TRACE(static_cast<int>(start));
    TempRoot root;
    plist::Dictionary before;
    if (start == Start::File) {
      seedWithReplies(root, {{"Busy", "Busy now"}});
      before = settingsOf(root);
    } else if (start == Start::NoFile) {
      // The pane is expected to seed the file from this copy, so its keys are the ones that must
      // be there afterwards.
      before = *plist::parse(readFile(root.defaultsPath())).value.asDictionary();
    } else {
      // Here before stays empty: once the four keys are taken out, the stored file must have
      // nothing left.
      withoutDefaults(root);
    }
    // The delay is typed, which leaves its row being edited; the return after it hands the text
    // over. It is stored as the text 45, not as a number.
    const RunResult r = settingsApp(root,
                                    "open\n"
                                    "set Enabled on\n"
                                    "set \"Reply During Do Not Disturb\" off\n"
                                    "set Signature \"-- Ann\"\n"
                                    "type \"Delay (seconds)\" 45\n"
                                    "return\n"
                                    "show\n");
    ASSERT_EQ(r.status, 0) << r.err;
    plist::Dictionary stored = settingsOf(root);
    EXPECT_EQ(testing_support::entryOf(stored, "enabled"), plist::Value(true));
    EXPECT_EQ(testing_support::entryOf(stored, "dndOverride"), plist::Value(false));
    EXPECT_EQ(testing_support::entryOf(stored, "signature"), plist::Value("-- Ann"));
    EXPECT_EQ(testing_support::entryOf(stored, "delayValue"), plist::Value("45"));
    // The rest is as it was, or as the defaults copy has it.
    for (const char* key : {"enabled", "dndOverride", "signature", "delayValue"}) {
      // The four keys are taken out of both sides, so the comparison below covers everything else.
      // Erasing a key that is not there does nothing, which suits the case without a file.
      stored.erase(key);
      before.erase(key);
    }
    EXPECT_EQ(stored, before);
    EXPECT_TRUE(contains(r.out, "  switch  Enabled: on\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  text    Delay (seconds): \"45\"\n")) << r.out;
  }
}

// The editor flows: each script runs on presets Home and Work and leaves this table.
TEST(SettingsApp, EditorsAddRenameChangeAndDelete) {
  // The script runs with Manage Presets open, and replies is the whole table expected afterwards,
  // not just the entry that changed.
  struct Case {
    const char* name;
    const char* script;
    plist::Dictionary replies;
  };
  // Renaming moves the text to the new name and drops the old one, so Home renamed to Work leaves
  // a single Work with Home's text. A preset saved with only a text is stored under the name Add
  // Reply, the title of the editor.
  const Case cases[] = {
      {"add",
       "tap \"Add Reply\"\ntype Name Away\ntype Reply Gone\npress Save\n",
       {{"Away", "Gone"}, {"Home", "At home"}, {"Work", "At work"}}},
      {"rename",
       "tap Home\nset Name Office\npress Save\n",
       {{"Office", "At home"}, {"Work", "At work"}}},
      {"change",
       "tap Home\ntype Reply \"Back soon\"\npress Save\n",
       {{"Home", "Back soon"}, {"Work", "At work"}}},
      {"rename onto another", "tap Home\ntype Name Work\npress Save\n", {{"Work", "At home"}}},
      {"only a text",
       "tap \"Add Reply\"\ntype Reply Hi\npress Save\n",
       {{"Add Reply", "Hi"}, {"Home", "At home"}, {"Work", "At work"}}},
      {"delete", "tap Home\ntap Delete\n", {{"Work", "At work"}}},
      {"cancel",
       "tap Home\ntype Reply Nope\npress Cancel\n",
       {{"Home", "At home"}, {"Work", "At work"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    seedWithReplies(root, {{"Home", "At home"}, {"Work", "At work"}});
    const std::string before = readFile(root.settingsPath());
    // Save, Delete and Cancel each have to lead back to the list, because the show added at the
    // end must print Manage Presets and not the editor.
    const RunResult r =
        settingsApp(root, std::string("open\ntap \"Manage Presets\"\n") + c.script + "show\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(*testing_support::entryOf(settingsOf(root), "replies").asDictionary(), c.replies);
    // Cancelling must not write at all, so the bytes are compared and not only the table.
    if (std::string(c.name) == "cancel") {
      EXPECT_EQ(readFile(root.settingsPath()), before);
    }
    // Back on the list, its rows are rebuilt from the file: one link per entry after the add row
    // (these names sort as the table holds them).
    std::string rows = "== Manage Presets ==\n[Presets]\n  link    Add Reply >\n";
    // For the add case this gives Add Reply, Away, Home and Work, in that order.
    for (const auto& entry : c.replies) rows += "  link    " + entry.first + " >\n";
    EXPECT_TRUE(contains(r.out, rows)) << r.out;
  }
}

TEST(SettingsApp, SaveWhileEditingIncludesTheTextAndLogsTheFocusedField) {
  TempRoot root;
  seedWithReplies(root, {});
  // Address is typed and never ended with return, so it is still being edited when Save is
  // pressed. Save must take the text from the field itself, or the address would be lost.
  const RunResult r = settingsApp(root,
                                  "open\ntap Whitelist\ntap \"Add Address\"\n"
                                  "set Name Mum\n"
                                  "type Address +15550100\n"
                                  "show\n"
                                  "press Save\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  text    Address: \"+15550100\" (editing)\n")) << r.out;
  // Saving logs the field that has the focus at that moment, together with the text typed into it.
  EXPECT_TRUE(contains(r.out, "log: <UITextField; label = Address; text = \"+15550100\">\n"))
      << r.out;
  EXPECT_EQ(*testing_support::entryOf(settingsOf(root), "whitelist").asDictionary(),
            (plist::Dictionary{{"Mum", "+15550100"}}));

  // Nothing focused: the save line says so.
  const RunResult none = settingsApp(root, "open\ntap Whitelist\ntap Mum\npress Save\n");
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(contains(none.out, "log: (null)\n")) << none.out;
}

TEST(SettingsApp, ReturnKeyHandsTheTextOverAndMovesToTheNextTextRow) {
  TempRoot root;
  seedWithReplies(root, {});
  // The first return moves from Name to Reply; the second has no further text row to move to. A
  // show after each one catches where the focus is.
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\n"
                                  "type Name Lunch\nreturn\nshow\n"
                                  "type Reply \"Out for lunch\"\nreturn\nshow\npress Save\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Name ends right after its closing quote, so it is no longer being edited, while Reply is,
  // although nothing has been typed there yet.
  EXPECT_TRUE(contains(r.out, "  text    Name: \"Lunch\"\n  text    Reply: \"\" (editing)\n"))
      << r.out;
  // The last text row keeps nothing focused after return.
  EXPECT_TRUE(contains(r.out, "  text    Reply: \"Out for lunch\"\n")) << r.out;
  EXPECT_EQ(*testing_support::entryOf(settingsOf(root), "replies").asDictionary(),
            (plist::Dictionary{{"Lunch", "Out for lunch"}}));
}

TEST(SettingsApp, TappingATextRowEditsItAndLeavingTheScreenEndsTheEditing) {
  TempRoot root;
  seedWithReplies(root, {});
  // Signature is still being edited when Manage Presets opens over it; no return is sent. Opening
  // the next screen has to end the editing and store the text.
  const RunResult r = settingsApp(root,
                                  "open\ntap Signature\nshow\ntype Signature Bye\n"
                                  "tap \"Manage Presets\"\nback\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  text    Signature: \"\" (editing)\n")) << r.out;
  // The row appears without the editing mark after back, so the focus has not returned to it.
  EXPECT_TRUE(contains(r.out, "  text    Signature: \"Bye\"\n")) << r.out;
  // Checks the file as well, because the row alone could show a text that was never stored.
  EXPECT_EQ(testing_support::entryOf(settingsOf(root), "signature"), plist::Value("Bye"));
}

TEST(SettingsApp, ClosedEditorsAreReleased) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  // Closes editors in each way open to the user: Save, Cancel, back and Delete for presets, and
  // Cancel for an address. The first live runs while an editor is open, to show that the listing
  // does name its controller.
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Manage Presets\"\n"
                                  "tap Home\nlive\npress Save\n"
                                  "tap Home\npress Cancel\n"
                                  "tap \"Add Reply\"\nback\n"
                                  "tap Home\ntap Delete\n"
                                  "back\ntap Whitelist\ntap \"Add Address\"\npress Cancel\nlive\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Save logs a line, which divides the two listings. From the first live up to the first log line
  // is the state with the editor open; from the last log line to the end holds the final listing.
  const std::size_t split = r.out.find("live ");
  ASSERT_NE(split, std::string::npos) << r.out;
  const std::string whileOpen = r.out.substr(split, r.out.find("log:") - split);
  const std::string atEnd = r.out.substr(r.out.rfind("log:"));
  EXPECT_TRUE(contains(whileOpen, "live OBSettingsRepliesController 1\n")) << whileOpen;
  // Besides the controllers the buttons and text fields must be gone too: one of them left over
  // would show that a closed screen had not let go of its parts.
  for (const char* cls : {"OBSettingsRepliesController", "OBSettingsAddAddressController",
                          "OBSettingsPresetsController", "UIBarButtonItem", "UITextField"}) {
    EXPECT_FALSE(contains(atEnd, std::string("live ") + cls + " ")) << cls << "\n" << atEnd;
  }
  // The Whitelist screen is still open, so its controller must be listed once. This also shows
  // that the final listing was found, without which the checks above would prove nothing.
  EXPECT_TRUE(contains(atEnd, "live OBSettingsWhitelistController 1\n")) << atEnd;
}

// While it lives, no regular file that this process or a program it starts writes can grow
// past `bytes`: a write beyond fails with EFBIG, for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // An ignored signal stays ignored in a program started from here, so the program too sees a
    // failed write instead of being killed.
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the failing write returns; no signal
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard one stays, since a process without privileges could
    // not raise that again and the destructor could not restore it.
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the signal's old handling returns, so no write in between can
    // meet the limit with the signal active.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  // A copy would restore the limit and the signal a second time, at the wrong moment.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

// Runs the Settings app while no file it writes can pass 64 bytes: every save fails.
RunResult settingsAppUnableToWrite(const TempRoot& root, const std::string& script) {
  // The limit holds for this one run and ends with the function, so files the test writes before
  // or after it are not affected.
  FileSizeLimit limit(64);
  return settingsApp(root, script);
}

// The output of each `show`, in order.
std::vector<std::string> screensShown(const std::string& out) {
  // Cuts the output at headings that begin a line. A piece runs up to the next heading, so it also
  // holds the alert, the picker and anything else printed in between.
  std::vector<std::string> screens;
  for (std::size_t at = out.find("== "); at != std::string::npos;) {
    const std::size_t next = out.find("\n== ", at);
    // The newline before the next heading stays with the earlier screen. In "== A ==\nx\n== B
    // ==\n" the newline is found at 9, so the first piece is 10 characters long and the next
    // starts at 10. Without a further heading the length is npos, which takes the rest.
    screens.push_back(out.substr(at, next == std::string::npos ? next : next + 1 - at));
    at = next == std::string::npos ? next : next + 1;
  }
  return screens;
}

TEST(SettingsApp, AnEditorWhoseSaveFailsStaysOpenWithWhatWasTypedBeneathAnAlert) {
  // Four causes of a failed save: no file, a file that does not parse, a write that the system
  // refuses, and a result above the program's own limit.
  enum class File { Missing, Unreadable, Unwritable, Full };
  // The reason is the alert's whole message. A missing and an unreadable file share one, while the
  // refused write carries the system's own error text.
  const struct {
    File file;
    const char* reason;
  } cases[] = {
      {File::Missing, "The settings file is missing or cannot be read."},
      {File::Unreadable, "The settings file is missing or cannot be read."},
      {File::Unwritable, "The settings file cannot be written: File too large."},
      {File::Full, "The settings file would grow past its size limit of 16 MB."},
  };
  // The three shows catch the editor with the alert, the editor after OK, and the list after
  // Cancel. The closing live shows whether the alert and the editor have been released.
  const std::string script =
      "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Name Gym\ntype Reply Weights\n"
      "press Save\nshow\ntap OK\nshow\npress Cancel\nshow\nlive\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    TempRoot root;
    if (c.file == File::Missing) {
      withoutDefaults(root);
    } else if (c.file == File::Unreadable) {
      // The text breaks off in the middle of a key, so it cannot be parsed.
      ASSERT_TRUE(writeFile(root.settingsPath(), "<plist><dict><key>replies"));
    } else if (c.file == File::Unwritable) {
      seedWithReplies(root, {{"Home", "At home"}});
    } else if (c.file == File::Full) {
      // A signature that leaves the file a few bytes short of the limit.
      seedWithReplies(root, {{"Home", "At home"}});
      plist::Dictionary stored = settingsOf(root);
      const std::size_t size = plist::toXml(stored).size();
      // Each a takes one byte, so the file ends about 16 bytes below the limit. As XML,
      // <key>Gym</key> and <string>Weights</string> alone take 38, so the file can still be read
      // but has no room for the new preset.
      stored["signature"] = std::string(settings::kFileSizeLimit - size - 16, 'a');
      ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
    }
    const std::string before = c.file == File::Missing ? "" : readFile(root.settingsPath());
    // Only this case runs under the size limit; the others fail because of the state of the file.
    const RunResult r = c.file == File::Unwritable ? settingsAppUnableToWrite(root, script)
                                                   : settingsApp(root, script);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> shown = screensShown(r.out);
    ASSERT_EQ(shown.size(), 3u) << r.out;
    // Both typed texts must still be there, and neither row may carry the editing mark.
    const std::string editor =
        "== Add Reply ==\n[Preset]\n  text    Name: \"Gym\"\n  text    Reply: \"Weights\"\n";
    EXPECT_EQ(shown[0].rfind(editor, 0), 0u) << shown[0];
    // The alert is printed below the bar buttons, and its message must be the reason for this very
    // cause.
    EXPECT_TRUE(contains(shown[0], std::string("bar: Cancel | Save\nalert: Could Not Save\n  ") +
                                       c.reason + "\n  button  OK\n"))
        << shown[0];
    // OK dismisses the alert and leaves the editor as it was; Cancel then closes it.
    EXPECT_EQ(shown[1].rfind(editor, 0), 0u) << shown[1];
    EXPECT_FALSE(contains(shown[1], "alert:")) << shown[1];
    EXPECT_EQ(shown[2].rfind("== Manage Presets ==\n", 0), 0u) << shown[2];
    EXPECT_FALSE(contains(r.out, "live UIAlertView")) << r.out;
    EXPECT_FALSE(contains(r.out, "live OBSettingsRepliesController")) << r.out;
    // A failed save must neither make a file where there was none nor alter the one that is there,
    // down to the byte.
    if (c.file == File::Missing) {
      EXPECT_FALSE(fileExists(root.settingsPath()));
    } else {
      EXPECT_EQ(readFile(root.settingsPath()), before);
    }
  }
}

TEST(SettingsApp, ADeleteOrForgetThatCannotBeStoredIsToldAndTheScreenStays) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  plist::Dictionary stored = settingsOf(root);
  stored["recentNumbers"] = plist::Dictionary{{"+15550100001", "819277200"}};
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
  const std::string before = readFile(root.settingsPath());
  // Three stores fail in turn: Delete in the editor, then Forget and Forget All on Recent Replies.
  // The two backs are needed because the editor is still open after the failed Delete: the first
  // leads to the list, the second to the root screen.
  const RunResult r = settingsAppUnableToWrite(
      root,
      "open\ntap \"Manage Presets\"\ntap Home\ntap Delete\nshow\ntap OK\nback\nback\n"
      "tap \"Recent Replies\"\ntap +15550100001\ntap Forget\nshow\ntap OK\n"
      "tap \"Forget All\"\nshow\ntap OK\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> shown = screensShown(r.out);
  // One show for each failure, and a last one after the final OK.
  ASSERT_EQ(shown.size(), 4u) << r.out;
  const std::string alert =
      "alert: Could Not Save\n  The settings file cannot be written: File too large.\n"
      "  button  OK\n";
  // The editor stays with its delete row; Recent Replies keeps the offered Forget, then its rows.
  EXPECT_EQ(shown[0].rfind("== Home ==\n", 0), 0u) << shown[0];
  EXPECT_TRUE(contains(shown[0], "  button  Delete\nbar: Cancel | Save\n" + alert)) << shown[0];
  // After both failures the number must still be listed, since the file still holds it.
  for (const std::string& recent : {shown[1], shown[2]}) {
    EXPECT_TRUE(contains(recent, "  value   +15550100001: ")) << recent;
    EXPECT_TRUE(contains(recent, "\n" + alert)) << recent;
  }
  // The offered Forget stays, so the user can try again without tapping the number anew.
  EXPECT_TRUE(contains(shown[1], "  button  Forget\n")) << shown[1];
  EXPECT_FALSE(contains(shown[3], "alert:")) << shown[3];
  EXPECT_EQ(readFile(root.settingsPath()), before);
}

// A FIFO where the writers' lock should be: the Forget is not stored, the alert says why, and
// nothing waits on it.
TEST(SettingsApp, ALockThatIsNoRegularFileIsTold) {
  TempRoot root;
  seedWithReplies(root, {});
  plist::Dictionary stored = settingsOf(root);
  stored["recentNumbers"] = plist::Dictionary{{"+15550100001", "819277200"}};
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
  const std::string before = readFile(root.settingsPath());
  // Keeps the slash at the end, so the lock's name can be appended directly.
  const std::string folder = root.settingsPath().substr(0, root.settingsPath().rfind('/') + 1);
  // Opening a FIFO normally waits until the other end is opened too. A lock simply opened by its
  // name could hang the program here.
  ASSERT_EQ(mkfifo((folder + ".com.ombrix.ombrix2.plist.lock").c_str(), 0644), 0);
  const RunResult r =
      settingsApp(root, "open\ntap \"Recent Replies\"\ntap +15550100001\ntap Forget\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "alert: Could Not Save\n  The settings file's lock is not a regular "
                       "file.\n  button  OK\n"))
      << r.out;
  EXPECT_EQ(readFile(root.settingsPath()), before);
}

// Without an alert view in UIKit nothing is shown, and the editor still stays open.
TEST(SettingsApp, WithoutAnAlertViewAFailedSaveStillKeepsTheEditor) {
  TempRoot root;
  withoutDefaults(root);
  // The defaults copy is gone and there is no settings file, so the save must fail; --without
  // takes the alert's class away for this run.
  const RunResult r = settingsApp(root,
                                  "open --without UIAlertView\ntap \"Manage Presets\"\n"
                                  "tap \"Add Reply\"\ntype Reply Weights\npress Save\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The heading and the typed text show that the editor is still open, although no message could
  // be shown.
  EXPECT_TRUE(contains(r.out,
                       "== Add Reply ==\n[Preset]\n  text    Name: \"\"\n"
                       "  text    Reply: \"Weights\"\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "alert:")) << r.out;
}

TEST(SettingsApp, WritersShareOneFileInBothForms) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  settings::Store store(root.settingsPath());
  // The framework's binary write, then the engine's XML change cycle, then the pane's own.
  ASSERT_EQ(settingsApp(root, "open\nset Enabled on\n").status, 0);
  // The change is applied to what the file holds at that moment, so Enabled from the run before
  // has to survive it.
  ASSERT_TRUE(store.change([](plist::Dictionary& d) { d["unreadCount"] = "3"; }));
  ASSERT_EQ(readFile(root.settingsPath()).rfind("<?xml", 0), 0u);
  // Uses two writers in one run: setting Signature is a standard row's store, and saving the
  // preset is the pane's own.
  const RunResult r = settingsApp(root,
                                  "open\nset Signature Ann\ntap \"Manage Presets\"\n"
                                  "tap \"Add Reply\"\ntype Name Gym\ntype Reply Training\n"
                                  "press Save\nback\nshow\nsettings\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Reads the result the way the engine does. Each value below came from a different writer, so
  // one of them dropping another's change would show up here.
  const settings::Loaded loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(settings::truthValue(loaded, "enabled"));
  // The count is stored as the text 3 and has to be read as a number.
  EXPECT_EQ(settings::wholeNumber(loaded, "unreadCount"), 3);
  EXPECT_EQ(*settings::text(loaded, "signature"), "Ann");
  EXPECT_EQ(settings::table(loaded, "replies")->size(), 2u);
  EXPECT_TRUE(contains(r.out, "  switch  Enabled: on\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\t<key>unreadCount</key>\n\t<string>3</string>\n")) << r.out;
}

// A standard row's value is applied to the file as it is when stored, not to the copy the
// Settings app read before: what the pane wrote in between stays. A value equal to the one
// held writes nothing; a save leaves no temporary file behind.
TEST(SettingsApp, StandardRowsStoreTheirKeyOverWhatTheFileHoldsNow) {
  TempRoot root;
  seedWithReplies(root, {{"Busy", "Busy now"}});
  // Signature, the new preset and Enabled are stored in that order. If the last store wrote back a
  // copy read before the preset was saved, Gym would be gone and the table would have one entry
  // instead of two.
  const RunResult r = settingsApp(root,
                                  "open\nset Signature Ann\ntap \"Manage Presets\"\n"
                                  "tap \"Add Reply\"\ntype Name Gym\ntype Reply Training\n"
                                  "press Save\nback\nset Enabled on\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(root.settingsPath()).rfind("bplist00", 0), 0u);
  const plist::Dictionary stored = settingsOf(root);
  EXPECT_EQ(testing_support::entryOf(stored, "signature"), plist::Value("Ann"));
  EXPECT_EQ(testing_support::entryOf(stored, "enabled"), plist::Value(true));
  EXPECT_EQ(testing_support::entryOf(stored, "replies").asDictionary()->size(), 2u);

  struct stat before {};
  ASSERT_EQ(::stat(root.settingsPath().c_str(), &before), 0);
  // Only the owner may read or write the file, which holds people's numbers and texts.
  EXPECT_EQ(before.st_mode & 0777, 0600u);
  const RunResult again = settingsApp(root, "open\nset Enabled on\n");
  ASSERT_EQ(again.status, 0) << again.err;
  struct stat after {};
  ASSERT_EQ(::stat(root.settingsPath().c_str(), &after), 0);
  // The same inode means that the file was not replaced. A save that goes through a temporary file
  // and renames it over the old one would give a new number even with equal contents.
  EXPECT_EQ(after.st_ino, before.st_ino);
  const std::filesystem::path folder = std::filesystem::path(root.settingsPath()).parent_path();
  // Names beginning with cf# are those of temporary files; none may remain beside the settings
  // file.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename().string().rfind("cf#", 0), 0u) << entry.path();
  }
}

TEST(SettingsApp, UnreadableSettingsFileIsLeftAsItWas) {
  TempRoot root;
  // The text ends after a key without its value, so the parser has to refuse it.
  const std::string broken = "<?xml version=\"1.0\"?><plist><dict><key>enabled</key>";
  ASSERT_TRUE(writeFile(root.settingsPath(), broken));
  // A standard row that cannot be stored is only logged: the run goes on to show and settings and
  // ends with status 0.
  const RunResult r = settingsApp(root, "open\nset Enabled on\nshow\nsettings\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The broken file is kept byte for byte and not replaced by a fresh one, so whatever it still
  // holds is not lost.
  EXPECT_EQ(readFile(root.settingsPath()), broken);
  EXPECT_TRUE(contains(r.out, "log: Preferences: cannot store enabled: ")) << r.out;
  EXPECT_TRUE(contains(r.out, "settings file unreadable: ")) << r.out;
}

// An error in a script ends the run with status 2 and names the line. Each case gives a script and
// the beginning of the message it must produce.
TEST(SettingsApp, CommandsThatCannotBeCarriedOutEndTheScript) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"show\n", "ombrix2-settings: line 1: no pane is open (open it first)"},
      {"open\nback\n",
       "ombrix2-settings: line 2: nothing to go back to: Ombrix2 is the pane's first screen"},
      {"open\ntap Nowhere\n", "ombrix2-settings: line 2: no row labelled \"Nowhere\" on Ombrix2"},
      {"open\ntapat 99 0\n", "ombrix2-settings: line 2: no row at section 99 row 0 on Ombrix2"},
      {"open\nset Enabled maybe\n",
       "ombrix2-settings: line 2: a switch is set on or off, not \"maybe\""},
      {"open\ntype Enabled x\n",
       "ombrix2-settings: line 2: no text row labelled \"Enabled\" on Ombrix2"},
      {"open\nreturn\n", "ombrix2-settings: line 2: no row of Ombrix2 is being edited"},
      {"open\npress Save\n", "ombrix2-settings: line 2: no bar button Save on Ombrix2"},
      {"open\nopen\n", "ombrix2-settings: line 2: the pane is open already"},
      {"frobnicate\n", "ombrix2-settings: line 1: unknown command frobnicate"},
      {"open --without UIView\n",
       "ombrix2-settings: line 1: --without: UIView is not a class the Settings app can go without "
       "(one of "
       "UIAlertView)"},
      {"open --without\n", "ombrix2-settings: line 1: usage: open [--without CLASS]... [LABEL]"},
      // Words meant as one, written without quotes: the error shows them quoted.
      {"open\ntap Current Reply\n",
       "ombrix2-settings: line 2: usage: tap LABEL (a word with blanks goes in double quotes: tap "
       "\"Current Reply\")"},
      {"open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Reply Back in \\ five\n",
       "ombrix2-settings: line 4: usage: type LABEL TEXT (a word with blanks goes in double "
       "quotes: "
       "type Reply \"Back in \\\\ five\")"},
      {"open\nset Nowhere at all\n",
       "ombrix2-settings: line 2: usage: set LABEL VALUE (a label or a text with blanks goes in "
       "double quotes)"},
      {"open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Reply x\npress Save\npress Save\n",
       "ombrix2-settings: line 6: the alert \"Could Not Save\" is showing: tap one of its buttons "
       "first (OK)"},
      {"open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Reply x\npress Save\ntap Nope\n",
       "ombrix2-settings: line 6: the alert \"Could Not Save\" has no button Nope (its buttons: "
       "OK)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempRoot root;
    withoutDefaults(root);
    // The added settings command would print that there is no settings file if the run got that
    // far. Its silence, checked below, shows that the script stopped at the error.
    const RunResult r = settingsApp(root, std::string(c.script) + "settings\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_FALSE(contains(r.out, "no settings file")) << "the run went on after the error";
    // None of these commands may create a settings file on the way to the error.
    EXPECT_FALSE(fileExists(root.settingsPath()));
  }
}

TEST(SettingsApp, APaneThatCannotBeOpenedSaysWhy) {
  const std::string entry = "Library/PreferenceLoader/Preferences/Ombrix2Settings.plist";
  struct Case {
    const char* entryText;  // nullptr: no entry at all
    const char* error;
  };
  // Each case gets one step further: no entry, an entry that does not parse, one whose bundle is a
  // path and not a plain name, and one with a proper name but no bundle behind it. The path
  // ../../x is treated as naming no bundle at all.
  const Case cases[] = {
      {nullptr, "ombrix2-settings: line 1: no preference pane entry in "},
      {"<plist><dict><key>entry</key>", "ombrix2-settings: line 1: cannot read the pane entry "},
      {"<plist><dict><key>entry</key><dict><key>bundle</key><string>../../x</string></dict>"
       "</dict></plist>",
       "ombrix2-settings: line 1: the pane entry names no bundle"},
      {"<plist><dict><key>entry</key><dict><key>bundle</key><string>Gone</string></dict>"
       "</dict></plist>",
       "ombrix2-settings: line 1: no bundle at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempRoot root;
    // Every new root comes with a working entry, so it has to be overwritten or removed to make
    // the pane fail to open.
    if (c.entryText) {
      ASSERT_TRUE(writeFile(root.path() + entry, c.entryText));
    } else {
      ASSERT_EQ(std::remove((root.path() + entry).c_str()), 0);
    }
    const RunResult r = settingsApp(root, "open\n");
    // A pane that does not open counts as an error in the script, with the same status 2 as a
    // wrong command.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
  }
}

TEST(SettingsApp, JsonShowsTheScreenAsOneObject) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  // Name is still being edited when the screen is shown and saved, so the object must mark that
  // row as focused and Save must log that field.
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Manage Presets\"\ntap Home\ntype Name Flat\n"
                                  "show\npress Save\n",
                                  {"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = testing_support::lines(r.out);
  // One line for show and one for the log entry of Save; the other commands print nothing in this
  // form.
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // The whole object is compared, so the order of its keys counts too. A section without header or
  // footer gives empty texts, and alert is null while none is showing.
  EXPECT_EQ(lines[0],
            "{\"event\":\"screen\",\"title\":\"Home\",\"sections\":["
            "{\"header\":\"Preset\",\"footer\":\"Saving under the name of another preset replaces "
            "that preset's text.\",\"rows\":["
            "{\"kind\":\"text\",\"label\":\"Name\",\"value\":\"Flat\",\"focused\":true},"
            "{\"kind\":\"text\",\"label\":\"Reply\",\"value\":\"At home\",\"focused\":false}]},"
            "{\"header\":\"\",\"footer\":\"\",\"rows\":["
            "{\"kind\":\"button\",\"label\":\"Delete\",\"value\":\"\",\"focused\":false}]}],"
            "\"left\":\"Cancel\",\"right\":\"Save\",\"alert\":null}");
  // The quotes around Flat are part of the logged text, so they have to be escaped inside the JSON
  // text.
  EXPECT_EQ(lines[1],
            "{\"event\":\"log\",\"text\":\"<UITextField; label = Name; text = \\\"Flat\\\">\"}");

  // An alert showing is a part of the screen.
  TempRoot missing;
  withoutDefaults(missing);
  const RunResult alert = settingsApp(
      missing, "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Reply x\npress Save\nshow\n",
      {"--json"});
  ASSERT_EQ(alert.status, 0) << alert.err;
  EXPECT_TRUE(contains(alert.out,
                       "\"left\":\"Cancel\",\"right\":\"Save\",\"alert\":{\"title\":\"Could Not "
                       "Save\",\"message\":\"The settings file is missing or cannot be read.\","
                       "\"buttons\":[\"OK\"]}}\n"))
      << alert.out;
}

// The schedule screen: the switches set their bound in local time (a zone whose hour is not
// UTC's), the date rows open a picker that a script turns, the footer warns of an end not after
// the start, and the root screen's row sums the schedule up.
TEST(SettingsApp, ScheduleScreenSetsTheBoundsAndTheRootRowSumsThemUp) {
  TempRoot root;
  seedWithReplies(root, {});
  // The zone lies 5 hours and 30 minutes ahead of UTC, so 09:00 UTC is 14:30 here. Rounding up to
  // a full hour must happen in local time and give 15:00; done in UTC it would give 10:00 there,
  // which is 15:30 here.
  const RunResult r = settingsAppIn("IST-5:30", root,
                                    "clock 819363600\n"  // 19 Dec 2026 14:30 local
                                    "open\n"
                                    "tap Schedule\n"
                                    "set \"End Automatically\" on\n"
                                    "set \"Start Automatically\" on\n"
                                    "show\n"
                                    "tap Starts\n"
                                    "show\n"
                                    "pick \"2027-01-03 08:00\"\n"
                                    "show\n"
                                    "tap Starts\n"
                                    "show\n"
                                    "tap Starts\n"
                                    "live\n"
                                    "set \"End Automatically\" off\n"
                                    "back\n"
                                    "show\n"
                                    "live\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = r.out;
  // The start is the next full hour and the end one day after it. Dates in the clock's own year
  // are shown without the year.
  EXPECT_TRUE(contains(out,
                       "  switch  Start Automatically: on\n  value   Starts: 19 Dec, 15:00\n"
                       "  switch  End Automatically: on\n  value   Ends: 20 Dec, 15:00\n"))
      << out;
  EXPECT_TRUE(contains(out,
                       "  value   Starts: 19 Dec, 15:00\n  switch  End Automatically: on\n"
                       "  value   Ends: 20 Dec, 15:00\n  (Replies go out"))
      << out;
  // The picked start lies after the end of 20 Dec, so the end turns red. The start now falls in a
  // year other than the clock's and is shown with it.
  EXPECT_TRUE(contains(out,
                       "  value   Starts: 3 Jan 2027, 08:00\n  switch  End Automatically: on\n"
                       "  value   Ends: 20 Dec, 15:00 (red)\n"))
      << out;
  // The warning and the red mark belong together: an end in its plain form must not stand above a
  // footer that carries the warning.
  EXPECT_EQ(out.find("Ends: 20 Dec, 15:00\n  (Replies go out from the start to the end only while "
                     "Enabled is on; without a start they go out at once, without an end until you "
                     "switch them off. The end"),
            std::string::npos)
      << out;
  // The picker is printed after the footer, and after the pick its wheels show the new time.
  EXPECT_TRUE(contains(out, "no reply will go out.)\npicker  2027-01-03 08:00\n")) << out;
  // The wheels show the stored start in local time (15:00 here is 09:30 UTC).
  EXPECT_TRUE(contains(out, "\npicker  2026-12-19 15:00\n")) << out;
  // The screen shown after the pick is followed directly by another Schedule screen. A warning
  // footer right before that heading would mean that the picker had closed when the time changed.
  EXPECT_EQ(out.find("no reply will go out.)\n== Schedule ==\n"), std::string::npos) << out;
  // The end has been switched off by now, so the summary names only the start.
  EXPECT_TRUE(contains(out, "  link    Schedule: From 3 Jan 2027, 08:00 >\n")) << out;
  // The picker lives in the screen's view while it shows, and goes with the screen.
  const std::string afterBack = out.substr(out.rfind("== Ombrix2 =="));
  // The picker has been opened, closed and opened again by then, yet only one may be alive.
  EXPECT_TRUE(contains(out.substr(0, out.size() - afterBack.size()), "live UIDatePicker 1\n"))
      << out;
  EXPECT_EQ(afterBack.find("live UIDatePicker"), std::string::npos) << out;
  EXPECT_EQ(afterBack.find("live UIView"), std::string::npos) << out;
  // The picked 08:00 is local time, and what is stored is the moment itself: 820636200 seconds
  // from the start of 2001, which is 3 Jan 2027 in UTC.
  const plist::Dictionary stored = settingsOf(root);
  EXPECT_EQ(testing_support::entryOf(stored, "replyFrom"),
            plist::Value(plist::Date{820636200}));  // 02:30 UTC
  // Switching a bound off removes its key; nothing is kept to mark it as off.
  EXPECT_EQ(stored.count("replyUntil"), 0u);

  // Without a picker showing, or with a time of another form, pick says what is wrong.
  const RunResult none = settingsApp(root, "open\ntap Schedule\npick \"2027-01-03 08:00\"\n");
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(contains(none.err, "no date picker shows on Schedule")) << none.err;
  const RunResult bad = settingsApp(root, "open\ntap Schedule\ntap Starts\npick tomorrow\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(contains(bad.err, "\"YYYY-MM-DD HH:MM\" (local time), not \"tomorrow\"")) << bad.err;
}

}  // namespace

// A switch or a turn of the picker that cannot be stored is told, and then every row and the
// picker show what the file holds.
TEST(SettingsApp, ScheduleChangesThatCannotBeStoredAreTold) {
  TempRoot root;
  seedWithReplies(root, {});
  plist::Dictionary stored = settingsOf(root);
  stored["replyFrom"] = plist::Date{820636200};  // 3 Jan 2027 02:30 UTC
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(stored)));
  const std::string before = readFile(root.settingsPath());
  // Set only after the seeding, which has to write the file itself. It holds until the test ends;
  // reading is not affected by it.
  const FileSizeLimit limit(64);
  // Each of the three changes fails and raises an alert, which has to be dismissed with OK before
  // the next command. The shows come after the first failure, after the failed pick, and after its
  // alert is gone.
  const RunResult r = settingsAppIn("UTC0", root,
                                    "open\ntap Schedule\n"
                                    "set \"End Automatically\" on\nshow\ntap OK\n"
                                    "set \"Start Automatically\" off\ntap OK\n"
                                    "tap Starts\npick \"2027-02-01 10:00\"\nshow\n"
                                    "tap OK\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> shown = screensShown(r.out);
  ASSERT_EQ(shown.size(), 3u) << r.out;
  // The same rows are expected on all three screens, because nothing was stored: the start stays
  // on with its old time and the end stays off, whatever the user switched or picked.
  const std::string rows =
      "  switch  Start Automatically: on\n  value   Starts: 3 Jan 2027, 02:30\n"
      "  switch  End Automatically: off\n";
  const std::string alert =
      "alert: Could Not Save\n  The settings file cannot be written: File too large.\n";
  for (const std::string& screen : shown) EXPECT_TRUE(contains(screen, rows)) << screen;
  EXPECT_TRUE(contains(shown[0], alert)) << shown[0];
  // The wheels have been turned back from 2027-02-01 10:00 to the stored start, and the picker
  // stays open beneath the alert.
  EXPECT_TRUE(contains(shown[1], alert + "  button  OK\npicker  2027-01-03 02:30\n")) << shown[1];
  // Dismissing the alert must leave the picker open, still at the stored time.
  EXPECT_TRUE(contains(shown[2], "picker  2027-01-03 02:30\n")) << shown[2];
  EXPECT_FALSE(contains(shown[2], "alert:")) << shown[2];
  // None of the three attempts may have touched the file.
  EXPECT_EQ(readFile(root.settingsPath()), before);
}
