/*
 * Checks the settings code against real files in temporary folders, from building paths and
 * reading single values up to whole load, change and save cycles. The fixture gives each of its
 * tests a fresh folder, a path in it and a store on that path. A typical test writes bytes there,
 * runs a cycle through the store, then compares the file as raw bytes, as parsed values, or both.
 * Competing writers are played by threads, forked children or locks taken by hand, and the
 * children report through their exit status. The folder listing leaves lock files out, so a count
 * of one means that the settings file stands alone with no temporary beside it.
 */
#include "settings/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file/testing.h"
#include "plist/plist.h"
#include "settings/testing.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using plist::Dictionary;
using plist::Value;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// --- Paths ---------------------------------------------------------------------------------

TEST(SettingsPaths, BuiltFromRootWithOrWithoutSlash) {
  // Both spellings of the root must give one path: plain joining would turn "/tmp/dev/" into
  // "/tmp/dev//var/...".
  for (const char* root : {"/tmp/dev", "/tmp/dev/"}) {
    EXPECT_EQ(settings::settingsPath(root),
              "/tmp/dev/var/mobile/Library/Preferences/com.ombrix.ombrix2.plist");
    EXPECT_EQ(settings::defaultsPath(root),
              "/tmp/dev/Library/PreferenceBundles/Ombrix2Settings.bundle/com.ombrix.ombrix2.plist");
  }
  // The root "/" is its own trailing slash, so the result starts with one slash and not two.
  EXPECT_EQ(settings::settingsPath("/"),
            "/var/mobile/Library/Preferences/com.ombrix.ombrix2.plist");
}

// --- Text readings -------------------------------------------------------------------------

TEST(SettingsReadings, TextIntValue) {
  // The rows fix the grammar: spaces and tabs before the number are skipped but a newline is not,
  // one sign may follow and must touch the digits, and reading stops at the first character that
  // is no digit. So "  \t42x" gives 42, while " \n42" and "- 3" give 0. Values outside 32 bits are
  // clamped to the nearer end instead of wrapping.
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"30", 30},
      {"abc", 0},
      {"", 0},
      {"  \t42x", 42},
      {" \n42", 0},
      {"+7", 7},
      {"-15 apples", -15},
      {"- 3", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
      {"3.9", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::textIntValue(c.text), c.expected) << c.text;
}

TEST(SettingsReadings, TextBoolValue) {
  // Spaces, one sign and zeros are passed over, and the character after them decides: Y, T or a
  // digit from 1 to 9 means true. "-007x" reaches the 7 and is true. "0x1" stops at the x and
  // "+-1" at the second sign, so both are false.
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"YES", true},  {"yes", true},   {"true", true}, {"T", true},      {"  y", true},
      {"1", true},    {"-007x", true}, {"+9", true},   {"0001", true},   {"0", false},
      {"no", false},  {"", false},     {" 00", false}, {"false", false}, {"-", false},
      {"0x1", false}, {"+-1", false},  {"N", false},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::textBoolValue(c.text), c.expected) << c.text;
}

// --- Readings of values --------------------------------------------------------------------

TEST(SettingsReadings, WholeNumberAndTruthValueOfEveryKind) {
  // Number and truth are listed apart because one does not follow from the other: 0.25 and NaN
  // read as the number 0 yet are true, and so is the text "YES". Reals lose their fraction towards
  // zero, so -3.9 gives -3, and wide integers clamp as texts do. Dates, data and containers give 0
  // and false even when they hold something.
  const struct {
    const char* name;
    Value value;
    std::int32_t number;
    bool truth;
  } cases[] = {
      {"true", Value(true), 1, true},
      {"false", Value(false), 0, false},
      {"integer", Value(42), 42, true},
      {"zero", Value(0), 0, false},
      {"negative", Value(-5), -5, true},
      {"int64 high", Value(std::int64_t{5000000000}), INT32_MAX, true},
      {"int64 low", Value(std::int64_t{-5000000000}), INT32_MIN, true},
      {"unsigned", Value::unsignedInteger(UINT64_MAX), INT32_MAX, true},
      {"real", Value(3.9), 3, true},
      {"negative real", Value(-3.9), -3, true},
      {"small real", Value(0.25), 0, true},
      {"huge real", Value(1e300), INT32_MAX, true},
      {"huge negative real", Value(-1e300), INT32_MIN, true},
      {"NaN", Value(std::nan("")), 0, true},
      {"text 30", Value("30"), 30, true},
      {"text abc", Value("abc"), 0, false},
      {"text YES", Value("YES"), 0, true},
      {"text 0", Value("0"), 0, false},
      {"date", Value(plist::Date{100}), 0, false},
      {"data", Value(plist::Data{1, 2}), 0, false},
      {"array", Value(plist::Array{Value(1)}), 0, false},
      {"dictionary", Value(Dictionary{{"a", Value(1)}}), 0, false},
  };
  // Both readers take a pointer to the row's own value, so one table checks them on the same
  // input.
  for (const auto& c : cases) {
    EXPECT_EQ(settings::wholeNumber(&c.value), c.number) << c.name;
    EXPECT_EQ(settings::truthValue(&c.value), c.truth) << c.name;
  }
  // Null reads like a value of an unsuitable kind: 0 and false, with no crash.
  EXPECT_EQ(settings::wholeNumber(static_cast<const Value*>(nullptr)), 0);
  EXPECT_FALSE(settings::truthValue(static_cast<const Value*>(nullptr)));
}

TEST(SettingsReadings, KeysOfALoadedDictionary) {
  // Built straight from a dictionary, with no file involved. Several keys hold an unexpected kind
  // on purpose, to show which readers convert and which refuse.
  const settings::Loaded loaded = settings::Loaded(Dictionary{
      {"unreadCount", Value("7")},
      {"delayValue", Value("abc")},
      {"enabled", Value(1)},
      {"dndOverride", Value("true")},
      {"signature", Value(5)},
      {"currentReply", Value("Hi")},
      {"whitelist", Value("not a table")},
      {"replies", Value(Dictionary{{"A", Value("x")}})},
  });
  EXPECT_EQ(settings::wholeNumber(loaded, "unreadCount"), 7);
  EXPECT_EQ(settings::wholeNumber(loaded, "delayValue"), 0);
  EXPECT_TRUE(settings::truthValue(loaded, "enabled"));
  EXPECT_TRUE(settings::truthValue(loaded, "dndOverride"));
  // This key is not in the dictionary at all; an absent key reads as false.
  EXPECT_FALSE(settings::truthValue(loaded, "sigEnabled"));
  // Unlike the number reader, which turns the text "7" into 7, the text reader converts nothing:
  // the integer 5 gives null and not "5".
  EXPECT_EQ(settings::text(loaded, "signature"), nullptr);
  // The assertion stops the test here on null, before the next line dereferences the result.
  ASSERT_NE(settings::text(loaded, "currentReply"), nullptr);
  EXPECT_EQ(*settings::text(loaded, "currentReply"), "Hi");
  EXPECT_EQ(settings::table(loaded, "whitelist"), nullptr);
  ASSERT_NE(settings::table(loaded, "replies"), nullptr);
  EXPECT_EQ(settings::table(loaded, "replies")->size(), 1u);

  // A default-built reading holds no dictionary. Each reader has to accept it and give the same
  // answer as for a missing key, so that callers can go on after a failed load.
  const settings::Loaded nothing;
  EXPECT_FALSE(settings::truthValue(nothing, "enabled"));
  EXPECT_EQ(settings::wholeNumber(nothing, "unreadCount"), 0);
  EXPECT_EQ(settings::text(nothing, "currentReply"), nullptr);
  EXPECT_EQ(settings::table(nothing, "replies"), nullptr);
}

TEST(SettingsReadings, ScheduleBounds) {
  using plist::Date;
  const double inf = std::numeric_limits<double>::infinity();
  // Only a date with a finite number of seconds counts as a bound. A plain 12.5 or a text that
  // looks like a date is refused, and so are NaN and infinity, while a date before the reference
  // point is kept as its negative value.
  const struct {
    const char* name;
    std::optional<Value> stored;
    std::optional<double> bound;
  } cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"a date", Value(Date{12.5}), 12.5},
      {"before the reference date", Value(Date{-3e9}), -3e9},
      {"a number", Value(12.5), std::nullopt},
      {"a text", Value("2026-12-20T18:00:00Z"), std::nullopt},
      {"not a number", Value(Date{std::numeric_limits<double>::quiet_NaN()}), std::nullopt},
      {"infinite", Value(Date{inf}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plist::Dictionary dict;
    // The "missing" row leaves the key out altogether, which is a different input from a key that
    // holds a useless value.
    if (c.stored) dict["replyFrom"] = *c.stored;
    const settings::Schedule s = settings::schedule(settings::Loaded(dict));
    // Two optionals are compared, so a row without a bound passes only if the reader also gives
    // none; a bound of 0 would fail.
    EXPECT_EQ(s.from, c.bound);
    // Only the start was stored, so an end here would mean that the two bounds are mixed up.
    EXPECT_FALSE(s.until);
  }
  EXPECT_FALSE(settings::schedule(settings::Loaded()).bounded());
}

// The lowest 32-bit number is the delicate one: its positive counterpart 2147483648 does not fit
// in 32 bits, so code that negates first and then writes digits would overflow.
TEST(SettingsReadings, DecimalText) {
  EXPECT_EQ(settings::decimalText(0), "0");
  EXPECT_EQ(settings::decimalText(-12), "-12");
  EXPECT_EQ(settings::decimalText(INT32_MIN), "-2147483648");
  EXPECT_EQ(settings::decimalText(INT32_MAX), "2147483647");
}

// --- The file ------------------------------------------------------------------------------

// Files in a folder other than ".", ".." and our writers' lock files (".NAME.lock").
std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same as a folder with nothing in it.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      // The test for more than 5 characters comes first, so that the subtraction cannot go below
      // zero. A file called just ".lock" has exactly 5 and is listed.
      const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
      if (name != "." && name != ".." && !lock) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Covers several kinds at once: a truth value, a number kept as text, a mixed array and a nested
// table. No test reads "extra" by name; it is there so that comparing whole dictionaries shows
// whether a cycle dropped or altered a key it was not asked about.
Dictionary sample() {
  return Dictionary{{"enabled", Value(true)},
                    {"delayValue", Value("30")},
                    {"extra", Value(plist::Array{Value(1), Value("two")})},
                    {"whitelist", Value(Dictionary{{"Mum", Value("+15550001")}})}};
}

// GoogleTest builds a new fixture for each test, so no test sees another's file. The members are
// initialised in the order they are declared, and each one uses the one before it: the folder,
// then the path in it, then the store. Reordering them would read an unbuilt member.
class SettingsFile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.path() + "com.ombrix.ombrix2.plist";
  // The store is made on a path that has no file yet; each test first writes whatever state it
  // needs.
  settings::Store store{path};
};

TEST_F(SettingsFile, LoadsXmlAndBinary) {
  // The same dictionary goes through both formats, so the reader has to tell them apart by
  // content: the path and its extension do not change.
  for (const std::string& bytes :
       {plist::toXml(Value(sample())), plist::toBinary(Value(sample()))}) {
    ASSERT_TRUE(writeFile(path, bytes));
    const settings::Loaded loaded = store.loadForReading();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Value(*loaded), Value(sample()));
    EXPECT_EQ(Value(*store.loadForChange()), Value(sample()));
  }
}

TEST_F(SettingsFile, UnreadableFilesLoadAsNothing) {
  const std::string xml = plist::toXml(Value(sample()));
  // These fail in different ways: the first three do not parse as a whole property list, while the
  // last two parse well but have something other than a dictionary at the root.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a property list", "hello"},
      {"truncated", xml.substr(0, xml.size() / 2)},
      {"array root", plist::toXml(Value(plist::Array{Value(1)}))},
      {"text root", plist::toXml(Value("text"))},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFile(path, c.bytes));
    EXPECT_FALSE(store.loadForReading()) << c.name;
    // A change on a file that could not be read must fail. If it went on from an empty dictionary,
    // it would replace the user's file with one holding only "x". The next line checks that the
    // bytes are still there.
    EXPECT_FALSE(store.change([](Dictionary& d) { d["x"] = Value(1); })) << c.name;
    EXPECT_EQ(readFile(path), c.bytes) << c.name;
  }
  // The name has to be free before the folder can be made in its place, since mkdir fails on an
  // existing name.
  unlink(path.c_str());
  EXPECT_FALSE(store.loadForReading());
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);  // a folder where the file should be
  EXPECT_FALSE(store.loadForReading());
}

TEST_F(SettingsFile, ChangeCycleOnAMissingFileCreatesNothing) {
  // Creating a file here would do harm later: seeding skips a target that exists, so a file with
  // only this one key would keep the defaults from being copied in.
  EXPECT_FALSE(store.change([](Dictionary& d) { d["unreadCount"] = Value("3"); }));
  EXPECT_FALSE(store.setEntry("whitelist", "a", Value("b")));
  EXPECT_FALSE(fileExists(path));
  EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST_F(SettingsFile, ChangeCycleKeepsOtherKeysAndWritesXml) {
  // Starting from the binary format makes the check for an XML header below mean something: the
  // cycle has to convert the file, not just patch it.
  ASSERT_TRUE(writeFile(path, plist::toBinary(Value(sample()))));
  ASSERT_TRUE(store.change([](Dictionary& d) { d["unreadCount"] = Value("4"); }));

  const std::string bytes = readFile(path);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the XML declaration.
  EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
  Dictionary expected = sample();
  expected["unreadCount"] = Value("4");
  EXPECT_EQ(Value(*store.loadForReading()), Value(expected));
  EXPECT_EQ(listFolder(dir.path()).size(), 1u);  // no temporary file left behind
}

TEST_F(SettingsFile, EveryLoadReadsTheFileAndSeesAnyOtherWriter) {
  ASSERT_TRUE(store.save(sample()));
  const std::string saved = readFile(path);

  // A loaded dictionary changed by its holder leaves the next load as the file says.
  settings::LoadedForChange first = store.loadForChange();
  // The edits below touch a top level key and also an entry inside a nested table. A load that
  // shared the nested table with its holder would pass the first and fail the second.
  ASSERT_TRUE(first);
  (*first)["delayValue"] = Value("99");
  (*(*first)["whitelist"].asDictionary())["Dad"] = Value("+15550002");
  EXPECT_EQ(Value(*store.loadForReading()), Value(sample()));

  // Another writer, with bytes of the same length and with the same bytes again.
  std::string other = saved;
  // Swapping "30" for "45" keeps the length, so the file's size gives no hint that another writer
  // was there.
  const std::string_view was = "<string>30</string>";
  other.replace(other.find(was), was.size(), "<string>45</string>");
  ASSERT_EQ(other.size(), saved.size());
  ASSERT_TRUE(writeFile(path, other));
  const settings::Loaded changed = store.loadForReading();
  ASSERT_NE(settings::text(changed, "delayValue"), nullptr);
  EXPECT_EQ(*settings::text(changed, "delayValue"), "45");
  // Puts the first bytes back, so the next load must return to the first content and not stay with
  // "45".
  ASSERT_TRUE(writeFile(path, saved));
  EXPECT_EQ(Value(*store.loadForReading()), Value(sample()));
  ASSERT_TRUE(writeFile(path, plist::toBinary(Value(Dictionary{{"enabled", Value(false)}}))));
  // A new store has loaded nothing before, so this answer can come only from the file.
  EXPECT_EQ(Value(*settings::Store(path).loadForChange()),
            Value(Dictionary{{"enabled", Value(false)}}));

  // A save after another writer writes what it was given, whole.
  Dictionary next = sample();
  next["unreadCount"] = Value("2");
  // The file now holds just "enabled" set to false. Saving replaces it and merges nothing, unlike
  // a change cycle, which starts from what the file holds.
  ASSERT_TRUE(store.save(next));
  EXPECT_EQ(readFile(path), plist::toXml(Value(next)));
}

TEST_F(SettingsFile, ChangeTable) {
  // The starting file covers three states of a table: "whitelist" is a real one, "replies" is a
  // text where a table belongs, and "recentNumbers" is not there.
  Dictionary start = sample();
  start["whitelist"] = Value(Dictionary{{"Mum", Value("+1")}, {"Dad", Value("+2")}});
  start["replies"] = Value("not a table");
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(start))));

  // Rename within a table: remove the old name, set the new one.
  ASSERT_TRUE(store.renameEntry("whitelist", "Dad", "Father", Value("+3")));
  // Remove only.
  ASSERT_TRUE(store.removeEntry("whitelist", "Mum"));
  // A table that is missing, or of another kind, starts empty and is stored.
  ASSERT_TRUE(store.setEntry("replies", "Busy", Value("Later")));
  ASSERT_TRUE(store.setEntry("recentNumbers", "+1", Value("9")));

  const settings::Loaded loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  // Of Mum and Dad, one was removed and the other renamed, so Father with its new value must be
  // the only entry left.
  EXPECT_EQ(*settings::lookup(loaded, "whitelist"), Value(Dictionary{{"Father", Value("+3")}}));
  EXPECT_EQ(*settings::lookup(loaded, "replies"), Value(Dictionary{{"Busy", Value("Later")}}));
  EXPECT_EQ(*settings::lookup(loaded, "recentNumbers"), Value(Dictionary{{"+1", Value("9")}}));
  EXPECT_EQ(*settings::lookup(loaded, "delayValue"), Value("30"));
}

// The tables a cycle leaves as they were, or changes in one entry, go out from the bytes it
// read: each file is what the whole write of what it holds would be, and the next load reads it.
TEST_F(SettingsFile, EachCycleWritesWhatTheWholeWriteWould) {
  // This model of the file runs through the whole test: each row's change is added to it and kept.
  // The rows therefore depend on their order, and a new row has to allow for what those above it
  // did.
  Dictionary expected = sample();
  Dictionary numbers;
  // Makes the keys "+15551000" to "+15551049". The rows below set, remove and look up some of
  // these, while "+1" and "+2" are new to the table.
  for (int i = 0; i < 50; ++i) numbers["+1555" + std::to_string(1000 + i)] = Value("17");
  expected["recentNumbers"] = Value(numbers);
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(expected))));
  // Returns a reference into the dictionary, so that what a row writes lands in the model and not
  // in a copy. The table has to exist already.
  auto records = [](Dictionary& d) -> Dictionary& { return *d["recentNumbers"].asDictionary(); };
  auto whitelist = [](Dictionary& d) -> Dictionary& { return *d["whitelist"].asDictionary(); };
  const struct {
    const char* what;
    // Each row does one thing twice: the cycle goes through the store and the file, and the change
    // repeats it on the model with plain dictionary calls.
    std::function<settings::SaveResult()> cycle;
    std::function<void(Dictionary&)> change;
  } cycles[] = {
      {"a record added", [&] { return store.setEntry("recentNumbers", "+1", Value("5")); },
       [&](Dictionary& d) { records(d)["+1"] = Value("5"); }},
      {"a record set", [&] { return store.setEntry("recentNumbers", "+15551010", Value("6")); },
       [&](Dictionary& d) { records(d)["+15551010"] = Value("6"); }},
      {"a record removed", [&] { return store.removeEntry("recentNumbers", "+15551020"); },
       [&](Dictionary& d) { records(d).erase("+15551020"); }},
      {"a rename", [&] { return store.renameEntry("whitelist", "Mum", "Mother", Value("+3")); },
       [&](Dictionary& d) {
         whitelist(d).erase("Mum");
         whitelist(d)["Mother"] = Value("+3");
       }},
      {"the count",
       [&] { return store.change([](Dictionary& d) { d["unreadCount"] = Value("8"); }); },
       [&](Dictionary& d) { d["unreadCount"] = Value("8"); }},
      {"records set through the table, and the count",
       [&] {
         // The callback gets the open table beside the dictionary, so one cycle can change records
         // and a top level key and write them together. Returning true asks for the write.
         return store.changeIf("recentNumbers", [](Dictionary& d, settings::Table& t) {
           t.set("+15551030", Value("7"));
           t.set("+2", Value("8"));
           d["unreadCount"] = Value("9");
           return true;
         });
       },
       [&](Dictionary& d) {
         records(d)["+15551030"] = Value("7");
         records(d)["+2"] = Value("8");
         d["unreadCount"] = Value("9");
       }},
      {"a record looked up, nothing changed",
       [&] {
         // Returning false means there is nothing to write. The cycle still has to report success,
         // because that is not a failure.
         return store.changeIf("recentNumbers", [](Dictionary&, settings::Table& t) {
           EXPECT_EQ(t.find("+15551040"), Value("17"));
           return false;
         });
       },
       [&](Dictionary&) {}},
  };
  for (const auto& c : cycles) {
    // A reading still out makes the cycle change a copy of what it holds.
    const settings::Loaded out = store.loadForReading();
    ASSERT_TRUE(c.cycle()) << c.what;
    c.change(expected);
    // Comparing bytes is stricter than comparing values: a part carried over from the old file
    // must have the same order and spacing that the writer would give it.
    EXPECT_EQ(readFile(path), plist::toXml(Value(expected))) << c.what;
    EXPECT_EQ(Value(*store.loadForReading()), Value(expected)) << c.what;
  }
}

// A cycle's table reads and sets entries alike wherever it is held: left in the bytes of a file
// laid out as the writer lays it out, or in the dictionary of any other.
TEST_F(SettingsFile, ACyclesTableReadsAndSetsEntriesHoweverTheFileHoldsIt) {
  Dictionary file = sample();
  file["recentNumbers"] = Value(Dictionary{{"+15551010", Value("17")}, {"+15551020", Value("18")}});
  std::string crlf = plist::toXml(Value(file));
  // The inserted character pushes the newline one place on, so the search resumes two places
  // later. In "a\nb" the newline is at 1; after the insert it is at 2 and the search goes on from
  // 3. A step of one would find the same newline again without end.
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
    crlf.insert(at, "\r");
  }
  Dictionary asText = file, without = file;
  asText["recentNumbers"] = Value("not a table");
  without.erase("recentNumbers");
  const std::pair<const char*, std::string> cases[] = {
      {"as written", plist::toXml(Value(file))},
      {"binary", plist::toBinary(Value(file))},
      {"CR LF", crlf},
      {"a text in its place", plist::toXml(Value(asText))},
      {"no table", plist::toXml(Value(without))},
  };
  for (const auto& c : cases) {
    const std::string what = c.first;
    ASSERT_TRUE(writeFile(path, c.second));
    // False for the two files that have no usable table, where the cycle has to start from an
    // empty one.
    const bool held = what != "a text in its place" && what != "no table";
    ASSERT_TRUE(store.changeIf("recentNumbers", [&](Dictionary& d, settings::Table& t) {
      EXPECT_EQ(t.find("+15551020"), held ? std::optional<Value>("18") : std::nullopt) << what;
      EXPECT_EQ(t.find("+1"), std::nullopt) << what;
      t.set("+1", Value("5"));
      // The new entry has to be visible within the same cycle, before anything is written.
      EXPECT_EQ(t.find("+1"), Value("5")) << what;
      d["unreadCount"] = Value("2");
      return true;
    })) << what;
    // When a text stood in the table's place, the new table replaces it, so that case and the one
    // with no table end in the same content.
    Dictionary expected = held ? file : without;
    (*expected["recentNumbers"].asDictionary())["+1"] = Value("5");
    expected["unreadCount"] = Value("2");
    // Read through a new store, so the answer comes from the file and not from anything the first
    // store still holds.
    EXPECT_EQ(Value(*settings::Store(path).loadForReading()), Value(expected)) << what;
    // A cycle that changes nothing, then a reading of the same store: all of the file.
    ASSERT_TRUE(store.changeIf("recentNumbers", [&](Dictionary&, settings::Table& t) {
      EXPECT_EQ(t.find("+1"), Value("5")) << what;
      return false;
    }));
    // Here the same store is used on purpose: a cycle that looked at only one table must not leave
    // it with a partial view for the next reading.
    EXPECT_EQ(Value(*store.loadForReading()), Value(expected)) << what;
  }
}

TEST_F(SettingsFile, SaveKeepsPermissionBits) {
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(sample()))));
  // Saving puts a new file in the old one's place, and a new file gets a mode of its own unless
  // the old bits are carried over. 0640 differs from the common 0644 and 0600, so a mode that was
  // merely the default would show.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(store.save(sample()));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type from the mode and keeps the permission bits together with setuid,
  // setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWhole) {
  const std::string old = plist::toXml(Value(sample()));
  ASSERT_TRUE(writeFile(path, old));
  Dictionary big = sample();
  // One mebibyte of text against the limit of 4096 bytes set below, so the write is certain to run
  // into it.
  big["big"] = Value(std::string(1 << 20, 'x'));

  // A disk that fills up: a file size limit with SIGXFSZ ignored makes the write fail.
  const pid_t child = fork();
  // The save runs in a child because the size limit and the ignored signal apply to a whole
  // process, and a lowered hard limit cannot be raised again without privilege. The tests that
  // follow are not affected.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process. Once it is ignored, the write returns an error
    // instead, which the save has to notice and report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit status is 0 when the save failed, as it should here, and 1 when it claimed success.
    // _exit leaves at once, without running the parent's test teardown in the child.
    _exit(store.save(big) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(readFile(path), old);
  // The half-written temporary has to be gone as well, leaving only the old file.
  EXPECT_EQ(listFolder(dir.path()).size(), 1u);

  // A settings path whose folder is a regular file cannot be saved to at all.
  settings::Store blocked(path + "/inner.plist");
  EXPECT_FALSE(blocked.save(sample()));
  EXPECT_EQ(readFile(path), old);
}

TEST(SettingsFileLimit, AChangeCycleOnAFileTooLargeToReadLeavesItBe) {
  TempDir dir;
  const std::string large = dir.path() + "large";
  ASSERT_TRUE(writeFile(large, ""));
  // Truncating upwards sets the size without writing the data: the file is one byte over the
  // limit, and the added part reads as zeros.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(settings::kFileSizeLimit) + 1), 0);
  settings::Store big(large);
  EXPECT_FALSE(big.setEntry("whitelist", "a", Value("b")));
  struct stat st {};
  ASSERT_EQ(stat(large.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), settings::kFileSizeLimit + 1);
}

// The comparing read: only a file that holds exactly the expected bytes reads as the same, and
// any other gives its own bytes whole, wherever it differs (before, across and after the
// pieces it is read in) and whatever its length.
// --- One event's loads ------------------------------------------------------------------

TEST_F(SettingsFile, LoadsOfOneStoreShareWhatTheSameBytesHoldAndNothingOutlivesIt) {
  ASSERT_TRUE(writeFile(path, plist::toBinary(Value(sample()))));
  // Only the difference from this count matters, since other dictionaries may be held when the
  // test starts.
  const long before = settings::heldDictionaries();
  {
    settings::Store event(path);
    const settings::Loaded first = event.loadForReading();
    const settings::Loaded second = event.loadForReading();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);  // the same bytes: one parse, shared
    // Two readings are out, yet the count has grown by one, so they share a single dictionary.
    EXPECT_EQ(settings::heldDictionaries(), before + 1);

    // Another writer: the next load parses what it wrote; the reading still out keeps its own.
    ASSERT_TRUE(writeFile(path, plist::toXml(Value(Dictionary{{"enabled", Value(false)}}))));
    const settings::Loaded third = event.loadForReading();
    EXPECT_NE(third, first);
    // The file has been replaced meanwhile, but a reading already handed out keeps its content for
    // as long as it is held.
    EXPECT_EQ(Value(*first), Value(sample()));
    EXPECT_EQ(Value(*third), Value(Dictionary{{"enabled", Value(false)}}));

    // A change cycle after its own save finds its own bytes, and so does a reading after it.
    ASSERT_TRUE(event.change([](Dictionary& d) { d["unreadCount"] = Value("1"); }));
    // The second change has to start from what the first one saved. Starting from an older state
    // would undo the first.
    ASSERT_TRUE(event.change([](Dictionary& d) { d["unreadCount"] = Value("2"); }));
    EXPECT_EQ(*settings::lookup(event.loadForReading(), "unreadCount"), Value("2"));
  }
  // The store and its readings ended with the block above, so the count must be back where it
  // began; a higher one would mean that something keeps a dictionary alive.
  EXPECT_EQ(settings::heldDictionaries(), before);
}

// --- Bounds ---------------------------------------------------------------------------------

TEST_F(SettingsFile, NoSaveWritesAFileThatReadersWouldRefuse) {
  const std::string old = plist::toXml(Value(sample()));
  ASSERT_TRUE(writeFile(path, old));
  // Just under the limit as text, past it once written: each "&" becomes "&amp;".
  const std::string ampersands(settings::kFileSizeLimit / 4, '&');
  const settings::SaveResult saved =
      store.change([&](Dictionary& d) { d["signature"] = Value(ampersands); });
  // A quarter of the limit in characters, at five bytes each, comes to five quarters of the limit.
  // The size therefore has to be judged on the written form, and the outcome sets this refusal
  // apart from a failed load or lock.
  EXPECT_EQ(saved.outcome, settings::SaveResult::TooLarge);
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(listFolder(dir.path()).size(), 1u);

  // A file at the limit exactly is read; one byte more is not.
  const std::string head = "<plist><dict><key>x</key><string>";
  const std::string tail = "</string></dict></plist>";
  // The filler is the limit less the opening and closing parts, so the whole file comes to the
  // limit to the byte.
  std::string full = head + std::string(settings::kFileSizeLimit - head.size() - tail.size(), 'y');
  full += tail;
  ASSERT_TRUE(writeFile(path, full));
  settings::Loaded loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  // With no byte to spare, even a short record has no room.
  EXPECT_FALSE(store.roomFor(*loaded, "recentNumbers", "+15550100001", "819300000"));
  // A space after the closing tag is allowed in XML, so size is the only reason left for refusing
  // this file.
  ASSERT_TRUE(writeFile(path, full + " "));
  EXPECT_FALSE(store.loadForReading());

  ASSERT_TRUE(writeFile(path, old));
  loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(store.roomFor(*loaded, "recentNumbers", "+15550100001", "819300000"));
}

// Whether a record fits is counted as it would be written: an address of "&" and "<" takes its
// escapes, and a binary file is counted in the XML form a save would give it.
TEST_F(SettingsFile, RoomForARecordCountsItAsWritten) {
  // The count is 100 times 5 bytes for "&amp;" and 3 times 4 for "&lt;": 500 + 12 = 512.
  const std::string markup = std::string(100, '&') + "<<<";  // 103 bytes, 512 once written
  Dictionary d = sample();
  d["recentNumbers"] = Value(Dictionary{{"+15550100000", Value("819300000")}});
  d["signature"] = Value(std::string());
  // The size with an empty signature. Each plain "y" then adds exactly one byte, so the filler
  // below can be worked out to leave 300 bytes free.
  const std::size_t bare = plist::toXml(d).size();
  d["signature"] = Value(std::string(settings::kFileSizeLimit - 300 - bare, 'y'));
  ASSERT_TRUE(writeFile(path, plist::toXml(d)));
  // Confirms the arithmetic before anything is built on it; if the writer laid out an empty text
  // differently, the count would be off and the test would stop here.
  ASSERT_EQ(readFile(path).size(), settings::kFileSizeLimit - 300);
  settings::Loaded loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  // As plain characters the address takes 103 bytes and would seem to fit in the 300 that are
  // free; written out, it takes 512 and does not.
  EXPECT_FALSE(store.roomFor(*loaded, "recentNumbers", markup, "819300001"));
  // A plain number needs 12 characters and its value 9, plus the tags around them, which fits
  // easily.
  ASSERT_TRUE(store.roomFor(*loaded, "recentNumbers", "+15550100001", "819300001"));
  // Lets go of the reading first, since a cycle works on a copy while one is still out.
  loaded.reset();
  EXPECT_TRUE(store.change([](Dictionary& loaded) {
    (*loaded["recentNumbers"].asDictionary())["+15550100001"] = Value("819300001");
    // A promise of room has to cover the count saved along with the record. This is the longest
    // text a 32-bit number can have, 11 characters, under a key the file did not hold before.
    loaded["unreadCount"] = Value("-2147483648");
  }));

  // Small as binary, too large once written out as XML.
  d["signature"] = Value(std::string((settings::kFileSizeLimit - bare) / 5, '&'));
  ASSERT_TRUE(writeFile(path, plist::toBinary(Value(d))));
  loaded = store.loadForReading();
  ASSERT_TRUE(loaded);
  // Dividing by 5 matches the five bytes of each escape, so the XML form ends at most 4 bytes
  // short of the limit and no record can fit, although the binary file on disk has plenty of space
  // below it.
  EXPECT_FALSE(store.roomFor(*loaded, "recentNumbers", "+15550100001", "819300001"));
}

TEST_F(SettingsFile, ASaveOfExactlyTheLimitIsWrittenAndOneByteMoreIsNot) {
  const std::string old = plist::toXml(Value(sample()));
  ASSERT_TRUE(writeFile(path, old));
  // One buffer serves both cases: whole, it is one byte too long, and the view below leaves off
  // the last byte to meet the limit exactly.
  const std::string more(settings::kFileSizeLimit + 1, 'x');
  EXPECT_EQ(file::writeFileAtomically(path, more).outcome, settings::SaveResult::TooLarge);
  EXPECT_EQ(readFile(path), old);
  const std::string_view exact(more.data(), settings::kFileSizeLimit);
  EXPECT_TRUE(file::writeFileAtomically(path, exact));
  EXPECT_EQ(readFile(path).size(), settings::kFileSizeLimit);
  EXPECT_EQ(listFolder(dir.path()).size(), 1u);
}

// The open descriptors of this process.
int openDescriptors() {
  int n = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) ++n;
    closedir(fds);
  }
  return n;
}

TEST_F(SettingsFile, NoCycleLeavesADescriptorOpen) {
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(sample()))));
  const std::string lock = dir.path() + ".com.ombrix.ombrix2.plist.lock";
  const int before = openDescriptors();
  // Many rounds make a small leak plain: one descriptor lost per round would show as 300. The
  // remainder keeps the leftover's ending at six characters, such as "dead7x", the length of the
  // temporaries swept in the test of dead writers below.
  for (int i = 0; i < 300; ++i) {
    // A leftover of a dead writer to sweep, a lock path that is a FIFO, a missing file.
    ASSERT_TRUE(writeFile(
        dir.path() + ".com.ombrix.ombrix2.plist.dead" + std::to_string(i % 10) + "x", "<plist"));
    ASSERT_TRUE(store.change([&](Dictionary& d) { d["unreadCount"] = Value(i); }));
    // The lock file stays after a cycle, so it has to be removed before a FIFO can take its name.
    ASSERT_EQ(remove(lock.c_str()), 0);
    ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0);
    EXPECT_EQ(store.change([](Dictionary&) {}).outcome, settings::SaveResult::LockNotRegular);
    ASSERT_EQ(remove(lock.c_str()), 0);
    settings::Store missing(dir.path() + "missing.plist");
    // This outcome, and not one about the lock, shows that the cycle got as far as loading and has
    // to release its lock on that way out too.
    EXPECT_EQ(missing.change([](Dictionary&) {}).outcome, settings::SaveResult::NotLoaded);
    EXPECT_FALSE(settings::seed(dir.path() + "no-defaults", dir.path() + "missing.plist"));
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(listFolder(dir.path()).size(), 1u);  // every leftover swept
}

// --- Our writers' lock ------------------------------------------------------------------------

TEST_F(SettingsFile, AChangeCycleWaitsForTheWriterThatHoldsTheLock) {
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(sample()))));
  // Declared outside the block so that it can be joined after the lock is gone. Joining inside
  // would wait for a thread that is itself waiting for the lock.
  std::thread other;
  {
    const file::WriterLock held(path);
    ASSERT_TRUE(held.held());
    other = std::thread([&] {
      // The thread has a store of its own, so the two writers meet only through the lock and the
      // file.
      settings::Store mine(path);
      EXPECT_TRUE(mine.change([](Dictionary& d) { d["unreadCount"] = Value("7"); }));
    });
    // Gives the thread time to reach the lock. If it is slower than that, the outcome is the same,
    // as it then finds the holder's change already in the file.
    usleep(20000);
    // The holder's own change (written plainly: no flush to wait for) lands before the
    // waiting one.
    Dictionary d = sample();
    d["delayValue"] = Value("45");
    ASSERT_TRUE(writeFile(path, plist::toXml(Value(d))));
  }
  other.join();
  const settings::Loaded last = store.loadForReading();
  // Both changes survive only if the waiting cycle read the file after it got the lock. Had it
  // read before waiting, its save would have put "30" back.
  EXPECT_EQ(*settings::lookup(last, "delayValue"), Value("45"));
  EXPECT_EQ(*settings::lookup(last, "unreadCount"), Value("7"));
}

TEST_F(SettingsFile, AHolderPastTheWaitMeansNothingIsWritten) {
  const std::string old = plist::toXml(Value(sample()));
  ASSERT_TRUE(writeFile(path, old));
  // Another open file's flock: a writer of another process that does not let go.
  const int holder =
      open((dir.path() + ".com.ombrix.ombrix2.plist.lock").c_str(), O_RDONLY | O_CREAT, 0644);
  // This kind of lock belongs to the open file and not to the process, so a second open within one
  // process conflicts just as another program would.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // Counted with the holder's descriptor already open, so any difference later comes from the
  // cycle that gave up.
  const int descriptors = openDescriptors();
  const auto start = std::chrono::steady_clock::now();
  const settings::SaveResult result =
      store.change([](Dictionary& d) { d["unreadCount"] = Value("1"); });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.outcome, settings::SaveResult::LockTimedOut);
  // Giving up sooner would refuse writes that a little patience would have let through. The second
  // of slack in the next check allows for a busy machine.
  EXPECT_GE(waited, std::chrono::microseconds(file::kLockWaitMicroseconds));
  EXPECT_LT(waited,
            std::chrono::microseconds(file::kLockWaitMicroseconds) + std::chrono::seconds(1));
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(openDescriptors(), descriptors);
  // Closing the only descriptor of that open file drops its lock, so the next cycle must go
  // through with nothing else to clear.
  close(holder);
  EXPECT_TRUE(store.change([](Dictionary& d) { d["unreadCount"] = Value("2"); }));
}

TEST_F(SettingsFile, SomethingElseThanARegularFileAtTheLockPathMeansNothingIsWritten) {
  const std::string old = plist::toXml(Value(sample()));
  const std::string lock = dir.path() + ".com.ombrix.ombrix2.plist.lock";
  const std::string fifo = dir.path() + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A link is refused whatever it points to, even the regular settings file. Following the
  // dangling one while creating the lock would make a stray file called "nowhere".
  const struct {
    const char* name;
    // Makes the obstacle and returns 0 on success, as the three system calls used here do.
    std::function<int()> make;
  } cases[] = {
      {"FIFO", [&] { return mkfifo(lock.c_str(), 0644); }},
      {"folder", [&] { return mkdir(lock.c_str(), 0755); }},
      {"symbolic link to a FIFO", [&] { return symlink(fifo.c_str(), lock.c_str()); }},
      {"symbolic link to a file", [&] { return symlink(path.c_str(), lock.c_str()); }},
      {"dangling symbolic link", [&] { return symlink("nowhere", lock.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFile(path, old));
    ASSERT_EQ(c.make(), 0);
    const auto start = std::chrono::steady_clock::now();
    const settings::SaveResult result =
        store.change([](Dictionary& d) { d["unreadCount"] = Value("1"); });
    EXPECT_EQ(result.outcome, settings::SaveResult::LockNotRegular);
    // A plain open of a FIFO for reading blocks until someone opens it for writing, which would
    // hang the cycle. The time check shows that it is turned away promptly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(file::WriterLock(path).permits());
    EXPECT_EQ(readFile(path), old);
    // remove takes a file, a link or an empty folder, so one call clears each case. For a link it
    // removes the link and not its target, so the settings file stays.
    ASSERT_EQ(remove(lock.c_str()), 0);
  }
}

TEST_F(SettingsFile, ALockedSaveRemovesWhatDeadWritersLeftAndNothingOfALiveOne) {
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(sample()))));
  const std::string dead = dir.path() + ".com.ombrix.ombrix2.plist.a1B2c3";
  const std::string future = dir.path() + ".com.ombrix.ombrix2.plist.Zz9Yy8";
  const std::string live = dir.path() + ".com.ombrix.ombrix2.plist.LiVe00";
  // The ending here has five characters where those of the other three have six, so it does not
  // have the form of a temporary and has to be left alone.
  const std::string notOurs = dir.path() + ".com.ombrix.ombrix2.plist.other";
  for (const std::string& f : {dead, future, live, notOurs}) ASSERT_TRUE(writeFile(f, "<plist"));
  // One dated a day ahead (a clock set back since), one held by a writer still at work.
  const timeval ahead[2] = {{time(nullptr) + 86400, 0}, {time(nullptr) + 86400, 0}};
  ASSERT_EQ(utimes(future.c_str(), ahead), 0);
  const int liveFd = open(live.c_str(), O_RDONLY);
  // Holding the lock is what marks a temporary as in use. The file called dead was written just as
  // recently but is held by nobody.
  ASSERT_EQ(flock(liveFd, LOCK_EX), 0);

  ASSERT_TRUE(store.change([](Dictionary& d) { d["unreadCount"] = Value("3"); }));
  EXPECT_FALSE(fileExists(dead));
  // A date in the future must not protect a leftover; otherwise a clock that was set back would
  // keep it until the time caught up.
  EXPECT_FALSE(fileExists(future));
  EXPECT_TRUE(fileExists(live));
  EXPECT_TRUE(fileExists(notOurs));
  close(liveFd);
}

TEST_F(SettingsFile, ConcurrentChangeCyclesNeverLeaveAPartialFile) {
  ASSERT_TRUE(writeFile(path, plist::toXml(Value(sample()))));
  constexpr int kRounds = 200;
  std::vector<pid_t> writers;
  // Each child changes a key of its own, so the two compete for the file but not for a value.
  for (const char* name : {"unreadCount", "recentNumbers"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      settings::Store mine(path);
      for (int i = 0; i < kRounds; ++i) {
        mine.change([&](Dictionary& d) {
          // The length goes from 0 to 49 times 40, which is 1960 characters, and then starts
          // again. The file keeps growing and shrinking, so a mixture of an old and a new version
          // would not parse or would lose keys.
          d[name] = Value(std::string(static_cast<std::size_t>(i % 50) * 40, 'a'));
        });
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  int bad = 0, reads = 0;
  for (bool running = true; running;) {
    running = false;
    // With WNOHANG the call returns 0 while the child is still at work. A child that has ended
    // gives its id once and -1 after that, and both count as finished. The loop reads once more
    // after the last child has ended.
    for (pid_t w : writers) running = running || waitpid(w, nullptr, WNOHANG) == 0;
    const settings::Loaded loaded = store.loadForReading();
    ++reads;
    // Neither child touches "whitelist", so a reading without it is as bad as one that fails to
    // load.
    if (!loaded || !settings::lookup(loaded, "whitelist")) ++bad;
  }
  // For a child already collected by the loop this returns at once with an error, which is
  // harmless and not checked.
  for (pid_t w : writers) waitpid(w, nullptr, 0);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  const settings::Loaded last = store.loadForReading();
  ASSERT_TRUE(last);
  EXPECT_EQ(*settings::lookup(last, "delayValue"), Value("30"));
  EXPECT_EQ(listFolder(dir.path()).size(), 1u);
}

// --- Seeding -------------------------------------------------------------------------------

TEST(SettingsSeed, CopiesTheDefaultsByteForByteOnlyWhenMissing) {
  TempDir dir;
  const std::string defaults = dir.path() + "defaults.plist";
  // The target gets a subfolder of its own, so that listing it later does not count the defaults
  // file.
  const std::string target = dir.path() + "prefs/com.ombrix.ombrix2.plist";
  ASSERT_EQ(mkdir((dir.path() + "prefs").c_str(), 0755), 0);

  // No defaults copy: nothing is created.
  EXPECT_FALSE(settings::seed(defaults, target));
  EXPECT_FALSE(fileExists(target));

  // These bytes are no property list: seeding copies what it finds and does not parse it.
  const std::string bytes = "any bytes at all\n\x01\x02";
  ASSERT_TRUE(writeFile(defaults, bytes));
  EXPECT_TRUE(settings::seed(defaults, target));
  EXPECT_EQ(readFile(target), bytes);

  // An existing file is never replaced.
  ASSERT_TRUE(writeFile(target, "mine"));
  EXPECT_FALSE(settings::seed(defaults, target));
  EXPECT_EQ(readFile(target), "mine");
  // The refused attempt must not leave a temporary copy behind either.
  EXPECT_EQ(listFolder(dir.path() + "prefs").size(), 1u);

  // A folder that does not exist: nothing happens.
  EXPECT_FALSE(settings::seed(defaults, dir.path() + "nowhere/file.plist"));
}

TEST(SettingsSeed, RacingSeedersLeaveOneWholeCopy) {
  TempDir dir;
  const std::string defaults = dir.path() + "defaults.plist";
  const std::string target = dir.path() + "com.ombrix.ombrix2.plist";
  const std::string bytes(200000, 'd');
  ASSERT_TRUE(writeFile(defaults, bytes));
  for (int round = 0; round < 20; ++round) {
    // Makes the target missing again for each round. In the first round there is nothing to
    // remove, and the failure is ignored.
    unlink(target.c_str());
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      // The exit status is 1 for the child whose call made the copy and 0 for one that found the
      // work done.
      if (child == 0) _exit(settings::seed(defaults, target) ? 1 : 0);
      children.push_back(child);
    }
    int copies = 0;
    for (pid_t c : children) {
      int status = 0;
      waitpid(c, &status, 0);
      // Adding the exit codes counts the winners. A child that was killed adds 0, so it cannot
      // pass for one.
      copies += WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(readFile(target), bytes);
    // The two files are the defaults and the target, so those who lost the race have cleaned up
    // their own copies.
    EXPECT_EQ(listFolder(dir.path()).size(), 2u);
  }
}

}  // namespace
