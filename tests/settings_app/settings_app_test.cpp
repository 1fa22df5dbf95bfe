// The Settings app with the staged pane, driven through ombrix2-settings scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plist/plist.h"
#include "settings/settings.h"
#include "tests/support/support.h"

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::TempRoot;
using testing_support::writeFile;

// Drives the ombrix2-settings program with short command scripts and checks its exit status, its
// output and the settings file it leaves behind. A test stages its own TempRoot, puts a settings
// file there when it needs one, runs the script and then reads the file back from disk. The file
// is the only state that passes from one run to the next, so seeding has to come before the run,
// and each new run must open the pane again. Reading back goes through plist::parse, which takes
// both the binary and the XML form, so the checks on values do not depend on who wrote last.
RunResult settingsApp(const TempRoot& root, const std::string& script,
                      std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--root", root.path()};
  // Extra options such as --json go after the root, so the run cannot lose its --root pair.
  args.insert(args.end(), extra.begin(), extra.end());
  return testing_support::run("ombrix2-settings", args, script);
}

// Returns a copy, because the dictionary found by asDictionary() lives inside the local parse
// result. EXPECT_TRUE does not stop the test: a file that cannot be parsed is reported and then
// read as an empty dictionary.
plist::Dictionary settingsOf(const TempRoot& root) {
  plist::ParseResult parsed = plist::parse(readFile(root.settingsPath()));
  EXPECT_TRUE(parsed.ok) << parsed.error;
  const plist::Dictionary* dict = parsed.value.asDictionary();
  return dict ? *dict : plist::Dictionary{};
}

// The defaults copy as the settings file, with these replies.
void seedWithReplies(const TempRoot& root, const plist::Dictionary& replies) {
  plist::ParseResult defaults = plist::parse(readFile(root.defaultsPath()));
  // The ASSERT macros need a function that returns void, and they leave only this helper. A test
  // that calls it goes on running after a failure here.
  ASSERT_TRUE(defaults.ok) << defaults.error;
  (*defaults.value.asDictionary())["replies"] = replies;
  // The seed is written as XML, so a test that later finds the binary header knows that the app
  // has rewritten the file.
  ASSERT_TRUE(writeFile(root.settingsPath(), plist::toXml(defaults.value)));
}

// Position does not matter, so the expected parts carry their own indent and line end to pin down
// a whole row.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SettingsApp, ChooserStoresTheChosenTextInTheBinaryForm) {
  TempRoot root;
  // Driving and Twin hold the same text on purpose: the file keeps only the text, so the title
  // shown on the root pane has to be looked up again.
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
  // rfind with position 0 is a starts-with test. The seed began as XML, so this header can only
  // come from the app's own write.
  EXPECT_EQ(readFile(root.settingsPath()).rfind("bplist00", 0), 0u);
  const plist::Dictionary stored = settingsOf(root);
  // The tap names the title Driving, but what is stored is its text.
  EXPECT_EQ(stored.at("currentReply"), plist::Value("On the road"));
  EXPECT_EQ(stored.at("replies").asDictionary()->size(), 3u);  // the rest goes back untouched
  // The chooser marks the pick; back on the root pane the row shows the first title with that
  // text (two presets share it).
  EXPECT_TRUE(contains(r.out, "  item    Driving (chosen)\n  item    Twin\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "  list    Current Reply: Driving >")) << r.out;
}

TEST(SettingsApp, StandardRowsStoreBooleansAndTexts) {
  struct Case {
    const char* name;
    bool seeded;
  };
  // The same script runs once with no settings file and once on a full one, to show that storing a
  // key both creates the file and merges into it.
  for (const Case c : {Case{"missing file", false}, Case{"defaults copy", true}}) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    std::size_t keysBefore = 0;
    if (c.seeded) {
      seedWithReplies(root, {{"Busy", "Busy now"}});
      // Counted before the run. The count must not change, which holds because the four keys set
      // below are already in the defaults copy.
      keysBefore = settingsOf(root).size();
    }
    // The type command leaves its row in editing and return ends that, so the Delay row is printed
    // below without the editing mark.
    const RunResult r = settingsApp(root,
                                    "open\n"
                                    "set Enabled on\n"
                                    "set \"Reply During Do Not Disturb\" off\n"
                                    "set Signature \"-- Ann\"\n"
                                    "type \"Delay (seconds)\" 45\n"
                                    "return\n"
                                    "show\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const plist::Dictionary stored = settingsOf(root);
    EXPECT_EQ(stored.at("enabled"), plist::Value(true));
    EXPECT_EQ(stored.at("dndOverride"), plist::Value(false));
    EXPECT_EQ(stored.at("signature"), plist::Value("-- Ann"));
    // The number typed is kept as the text "45", not as an integer.
    EXPECT_EQ(stored.at("delayValue"), plist::Value("45"));
    // A missing file is created with just the keys set; an existing one keeps the rest.
    EXPECT_EQ(stored.size(), c.seeded ? keysBefore : 4u);
    // With no file to start from, the defaults are not copied in: replies stays absent.
    EXPECT_EQ(stored.count("replies"), c.seeded ? 1u : 0u);
    EXPECT_TRUE(contains(r.out, "  switch  Enabled: on\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  text    Delay (seconds): \"45\"\n")) << r.out;
  }
}

// The editor flows: each script runs on presets Home and Work and leaves this table.
TEST(SettingsApp, EditorsAddRenameChangeAndDelete) {
  struct Case {
    const char* name;
    const char* script;
    plist::Dictionary replies;
  };
  // Each script starts on the Manage Presets list and has to end there, because the show added
  // after it must print the list. Save, Delete and Cancel therefore all have to close the editor.
  // Renaming Home to Work leaves one entry, Work with the text "At home". With no name typed, the
  // new entry is stored under the title of the row that opened the editor, "Add Reply".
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
    // Raw bytes, not parsed values: a cancelled edit must not even rewrite the file with equal
    // content, which would turn the XML seed into another form.
    const std::string before = readFile(root.settingsPath());
    const RunResult r =
        settingsApp(root, std::string("open\ntap \"Manage Presets\"\n") + c.script + "show\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(*settingsOf(root).at("replies").asDictionary(), c.replies);
    if (std::string(c.name) == "cancel") {
      EXPECT_EQ(readFile(root.settingsPath()), before);
    }
    // Back on the list, its rows are rebuilt from the file: one link per entry after the add row.
    std::string rows = "== Manage Presets ==\n[Presets]\n  link    Add Reply >\n";
    // The list shows the presets in reverse key order. After the add case the keys are Away, Home,
    // Work, so the rows expected are Work, Home, Away.
    for (auto it = c.replies.rbegin(); it != c.replies.rend(); ++it) {
      rows += "  link    " + it->first + " >\n";
    }
    EXPECT_TRUE(contains(r.out, rows)) << r.out;
  }
}

TEST(SettingsApp, SaveWhileEditingIncludesTheTextAndLogsTheFocusedField) {
  TempRoot root;
  seedWithReplies(root, {});
  // Address is still being edited when Save is pressed, with no return before it. The text must
  // reach the file all the same.
  const RunResult r = settingsApp(root,
                                  "open\ntap Whitelist\ntap \"Add Address\"\n"
                                  "set Name Mum\n"
                                  "type Address +15550100\n"
                                  "show\n"
                                  "press Save\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The editing mark proves that the field really was focused just before Save; without it the
  // next checks would show nothing about unfinished edits.
  EXPECT_TRUE(contains(r.out, "  text    Address: \"+15550100\" (editing)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "log: <UITextField; label = Address; text = \"+15550100\">\n"))
      << r.out;
  EXPECT_EQ(*settingsOf(root).at("whitelist").asDictionary(),
            (plist::Dictionary{{"Mum", "+15550100"}}));

  // Nothing focused: the save line says so.
  const RunResult none = settingsApp(root, "open\ntap Whitelist\ntap Mum\npress Save\n");
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(contains(none.out, "log: (null)\n")) << none.out;
}

TEST(SettingsApp, ReturnKeyHandsTheTextOverAndMovesToTheNextTextRow) {
  TempRoot root;
  seedWithReplies(root, {});
  // The first show catches the moment after return in Name, the second the moment after return in
  // Reply.
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\n"
                                  "type Name Lunch\nreturn\nshow\n"
                                  "type Reply \"Out for lunch\"\nreturn\nshow\npress Save\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Name has lost its editing mark and Reply has gained it, so one return both ends the first edit
  // and starts the next. The two rows are matched as one piece to tie them to the same screen.
  EXPECT_TRUE(contains(r.out, "  text    Name: \"Lunch\"\n  text    Reply: \"\" (editing)\n"))
      << r.out;
  // The last text row keeps nothing focused after return.
  EXPECT_TRUE(contains(r.out, "  text    Reply: \"Out for lunch\"\n")) << r.out;
  EXPECT_EQ(*settingsOf(root).at("replies").asDictionary(),
            (plist::Dictionary{{"Lunch", "Out for lunch"}}));
}

TEST(SettingsApp, TappingATextRowEditsItAndLeavingTheScreenEndsTheEditing) {
  TempRoot root;
  seedWithReplies(root, {});
  // No return and no Save follow the typed text. Opening Manage Presets is what ends the edit, and
  // the last show looks at the root pane after coming back.
  const RunResult r = settingsApp(root,
                                  "open\ntap Signature\nshow\ntype Signature Bye\n"
                                  "tap \"Manage Presets\"\nback\nshow\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  text    Signature: \"\" (editing)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "  text    Signature: \"Bye\"\n")) << r.out;
  // Leaving the screen stores the text, not just shows it.
  EXPECT_EQ(settingsOf(root).at("signature"), plist::Value("Bye"));
}

TEST(SettingsApp, ClosedEditorsAreReleased) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  // Closes the reply editor in each of the ways used here (Save, Cancel, back and Delete), then
  // cancels the address editor. The first live runs with an editor open, the second after all of
  // them are closed.
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Manage Presets\"\n"
                                  "tap Home\nlive\npress Save\n"
                                  "tap Home\npress Cancel\n"
                                  "tap \"Add Reply\"\nback\n"
                                  "tap Home\ntap Delete\n"
                                  "back\ntap Whitelist\ntap \"Add Address\"\npress Cancel\nlive\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t split = r.out.find("live ");
  ASSERT_NE(split, std::string::npos) << r.out;
  // The first live listing ends where the log line of the first Save begins. This relies on
  // nothing being logged before that listing, since find starts at the beginning of the output.
  const std::string whileOpen = r.out.substr(split, r.out.find("log:") - split);
  // Starting at the last log line cuts off the first listing, where the editor was rightly alive.
  const std::string atEnd = r.out.substr(r.out.rfind("log:"));
  EXPECT_TRUE(contains(whileOpen, "live OBSettingsRepliesController 1\n")) << whileOpen;
  for (const char* cls : {"OBSettingsRepliesController", "OBSettingsAddAddressController",
                          "OBSettingsPresetsController", "UIBarButtonItem", "UITextField"}) {
    // The space after the class name stops one name from matching a longer one that begins with
    // it.
    EXPECT_FALSE(contains(atEnd, std::string("live ") + cls + " ")) << cls << "\n" << atEnd;
  }
  // The whitelist screen is still showing, so it must be alive exactly once. This also proves that
  // the second listing was printed at all.
  EXPECT_TRUE(contains(atEnd, "live OBSettingsWhitelistController 1\n")) << atEnd;
}

TEST(SettingsApp, WritersShareOneFileInBothForms) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  settings::Store store(root.settingsPath());
  // The framework's binary write, then the engine's XML change cycle, then the pane's own.
  ASSERT_EQ(settingsApp(root, "open\nset Enabled on\n").status, 0);
  ASSERT_TRUE(store.change([](plist::Dictionary& d) { d["unreadCount"] = "3"; }));
  // The file is XML again here, so the next run has to read the engine's form before it writes.
  ASSERT_EQ(readFile(root.settingsPath()).rfind("<?xml", 0), 0u);
  const RunResult r = settingsApp(root,
                                  "open\nset Signature Ann\ntap \"Manage Presets\"\n"
                                  "tap \"Add Reply\"\ntype Name Gym\ntype Reply Training\n"
                                  "press Save\nback\nshow\nsettings\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const settings::Loaded loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  // enabled was set in the first run and has to survive two later writers.
  EXPECT_TRUE(settings::truthValue(loaded, "enabled"));
  // Stored as the text "3" and read as the number 3.
  EXPECT_EQ(settings::wholeNumber(loaded, "unreadCount"), 3);
  EXPECT_EQ(*settings::text(loaded, "signature"), "Ann");
  // Home from the seed plus Gym from the script.
  EXPECT_EQ(settings::table(loaded, "replies")->size(), 2u);
  EXPECT_TRUE(contains(r.out, "  switch  Enabled: on\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\t<key>unreadCount</key>\n\t<string>3</string>\n")) << r.out;
}

TEST(SettingsApp, UnreadableSettingsFileIsLeftAsItWas) {
  TempRoot root;
  // Cut off after a key: neither the dict nor the plist is closed, so parsing must fail.
  const std::string broken = "<?xml version=\"1.0\"?><plist><dict><key>enabled</key>";
  ASSERT_TRUE(writeFile(root.settingsPath(), broken));
  const RunResult r = settingsApp(root, "open\nset Enabled on\nshow\nsettings\n");
  // A value that cannot be stored is logged and does not end the script, so the exit status stays
  // 0.
  ASSERT_EQ(r.status, 0) << r.err;
  // A broken file is not treated like a missing one. Starting afresh with only the enabled key
  // would lose what the user could still recover by hand.
  EXPECT_EQ(readFile(root.settingsPath()), broken);
  EXPECT_TRUE(contains(r.out, "log: Preferences: cannot store enabled: ")) << r.out;
  EXPECT_TRUE(contains(r.out, "settings file unreadable: ")) << r.out;
}

TEST(SettingsApp, CommandsThatCannotBeCarriedOutEndTheScript) {
  struct Case {
    const char* script;
    const char* error;
  };
  // The line number in each message is that of the command that failed: 1 when the first command
  // is wrong, 2 when it follows an open.
  const Case cases[] = {
      {"show\n", "error: line 1: no pane is open (open it first)"},
      {"open\nback\n", "error: line 2: nothing to go back to: Ombrix2 is the pane's first screen"},
      {"open\ntap Nowhere\n", "error: line 2: no row labelled \"Nowhere\" on Ombrix2"},
      {"open\ntapat 9 0\n", "error: line 2: no row at section 9 row 0 on Ombrix2"},
      {"open\nset Enabled maybe\n", "error: line 2: a switch is set on or off, not \"maybe\""},
      {"open\ntype Enabled x\n", "error: line 2: no text row labelled \"Enabled\" on Ombrix2"},
      {"open\nreturn\n", "error: line 2: no row of Ombrix2 is being edited"},
      {"open\npress Save\n", "error: line 2: no bar button Save on Ombrix2"},
      {"open\nopen\n", "error: line 2: the pane is open already"},
      {"frobnicate\n", "error: line 1: unknown command frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempRoot root;
    // The added settings command would print "no settings file" if it were reached, so its absence
    // below shows that the script stopped at the error.
    const RunResult r = settingsApp(root, std::string(c.script) + "settings\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_FALSE(contains(r.out, "no settings file")) << "the run went on after the error";
    // Opening the pane alone must not create a settings file either.
    EXPECT_FALSE(fileExists(root.settingsPath()));
  }
}

TEST(SettingsApp, APaneThatCannotBeOpenedSaysWhy) {
  const std::string entry = "Library/PreferenceLoader/Preferences/Ombrix2Settings.plist";
  struct Case {
    const char* entryText;  // nullptr: no entry at all
    const char* error;
  };
  // The cases follow the order in which opening can fail: no entry, an entry that does not parse,
  // a bundle name that is refused because it climbs out with "../", and a plain name with no
  // bundle behind it.
  const Case cases[] = {
      {nullptr, "error: line 1: no preference pane entry in "},
      {"<plist><dict><key>entry</key>", "error: line 1: cannot read the pane entry "},
      {"<plist><dict><key>entry</key><dict><key>bundle</key><string>../../x</string></dict>"
       "</dict></plist>",
       "error: line 1: the pane entry names no bundle"},
      {"<plist><dict><key>entry</key><dict><key>bundle</key><string>Gone</string></dict>"
       "</dict></plist>",
       "error: line 1: no bundle at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempRoot root;
    if (c.entryText) {
      ASSERT_TRUE(writeFile(root.path() + entry, c.entryText));
    } else {
      // The staged root comes with an entry. Checking that remove returns 0 makes sure there was
      // one to take away.
      ASSERT_EQ(std::remove((root.path() + entry).c_str()), 0);
    }
    const RunResult r = settingsApp(root, "open\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
  }
}

TEST(SettingsApp, JsonShowsTheScreenAsOneObject) {
  TempRoot root;
  seedWithReplies(root, {{"Home", "At home"}});
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Manage Presets\"\ntap Home\ntype Name Flat\n"
                                  "show\npress Save\n",
                                  {"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = testing_support::lines(r.out);
  // Only show and the log line of Save print anything, one object to a line; open, tap and type
  // are silent.
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // The title stays Home while Name already reads Flat, because the rename takes effect only on
  // Save. Name is focused since type leaves the edit open.
  EXPECT_EQ(lines[0],
            "{\"event\":\"screen\",\"title\":\"Home\",\"sections\":["
            "{\"header\":\"Preset\",\"footer\":\"Saving under the name of another preset replaces "
            "that preset's text.\",\"rows\":["
            "{\"kind\":\"text\",\"label\":\"Name\",\"value\":\"Flat\",\"focused\":true},"
            "{\"kind\":\"text\",\"label\":\"Reply\",\"value\":\"At home\",\"focused\":false}]},"
            "{\"header\":\"\",\"footer\":\"\",\"rows\":["
            "{\"kind\":\"button\",\"label\":\"Delete\",\"value\":\"\",\"focused\":false}]}],"
            "\"left\":\"Cancel\",\"right\":\"Save\"}");
  // The quotes inside the field's description are escaped again, so that the log text stays one
  // valid JSON string.
  EXPECT_EQ(lines[1],
            "{\"event\":\"log\",\"text\":\"<UITextField; label = Name; text = \\\"Flat\\\">\"}");
}

}  // namespace
