// The settings pane's table logic: rows of the entry lists, the editors' save and delete,
// setReply:, the current-reply chooser's lists, and the recent-replies rows.
#include "pane/entries.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pane/recent_replies.h"
#include "plist/plist.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using plist::Dictionary;
using plist::Value;
using Texts = std::vector<std::optional<std::string>>;

constexpr const char* kReplies = "replies";
constexpr const char* kWhitelist = "whitelist";

class PaneTable : public ::testing::Test {
 protected:
  std::string path() const { return dir_.path() + "com.ombrix.ombrix2.plist"; }

  void write(const Dictionary& root) {
    ASSERT_TRUE(testing_support::writeFile(path(), plist::toXml(Value(root))));
  }
  // A file holding `table` under `tableKey`, beside two keys that no edit may touch.
  void writeTable(const char* tableKey, const Dictionary& table) {
    write(Dictionary{{tableKey, Value(table)}, {"enabled", Value(true)}, {"unreadCount", "7"}});
  }
  Dictionary root() const {
    const plist::ParseResult parsed = plist::parse(testing_support::readFile(path()));
    EXPECT_TRUE(parsed.ok) << parsed.error;
    const Dictionary* dict = parsed.value.asDictionary();
    return dict ? *dict : Dictionary{};
  }
  Dictionary table(const char* tableKey) const {
    const Dictionary r = root();
    const auto it = r.find(tableKey);
    if (it == r.end() || !it->second.asDictionary()) return {};
    return *it->second.asDictionary();
  }
  // The keys beside the table are as written.
  void expectOtherKeysKept() const {
    const Dictionary r = root();
    EXPECT_EQ(testing_support::entryOf(r, "enabled"), Value(true));
    EXPECT_EQ(testing_support::entryOf(r, "unreadCount"), Value("7"));
  }

  testing_support::TempDir dir_;
  settings::Store store_{path()};
};

TEST_F(PaneTable, EntryRowsComeInListOrderAndRowRShowsSpecifierRPlusOne) {
  writeTable(kReplies, {{"Work", "w"},
                        {"Home", "h"},
                        {"home", "h"},
                        {"Away", "a"},
                        {"apple", "a"},
                        {"Add Reply", "x"}});
  const pane::EntryRows entryRows =
      pane::entryRowNames(store_, kReplies, pane::caseInsensitiveOrder);
  const std::vector<std::string> rows(entryRows.begin(), entryRows.end());
  // Without regard to case; names equal so keep the table's order.
  EXPECT_EQ(rows, (std::vector<std::string>{"Add Reply", "apple", "Away", "Home", "home", "Work"}));
  // The order is the one given.
  const pane::NameOrder reversed = [](const std::vector<std::string_view>& names) {
    std::vector<std::size_t> order;
    for (std::size_t i = names.size(); i-- > 0;) order.push_back(i);
    return order;
  };
  const pane::EntryRows back = pane::entryRowNames(store_, kReplies, reversed);
  EXPECT_EQ(std::vector<std::string>(back.begin(), back.end()),
            (std::vector<std::string>{"home", "apple", "Work", "Home", "Away", "Add Reply"}));

  // The built list: group header, add row, then the entry rows from index 2 on.
  std::vector<std::string> list = {"(group)", "Add Reply"};
  list.insert(list.begin() + pane::kFirstEntryIndex, rows.begin(), rows.end());
  struct Tap {
    long row;
    const char* opens;
  };
  for (const Tap& tap : {Tap{0, "Add Reply"}, Tap{1, "Add Reply"}, Tap{2, "apple"}, Tap{3, "Away"},
                         Tap{6, "Work"}}) {
    const long index = pane::specifierIndexForRow(tap.row);
    ASSERT_LT(index, static_cast<long>(list.size()));
    EXPECT_EQ(list[index], tap.opens) << "row " << tap.row;
  }
}

TEST_F(PaneTable, EntryRowsOfAMissingFileOrTableAreNone) {
  EXPECT_TRUE(
      pane::entryRowNames(store_, kReplies, pane::caseInsensitiveOrder).empty());  // no file
  write({{"enabled", Value(true)}});
  EXPECT_TRUE(
      pane::entryRowNames(store_, kWhitelist, pane::caseInsensitiveOrder).empty());  // no table
  write({{kWhitelist, "not a table"}});
  EXPECT_TRUE(pane::entryRowNames(store_, kWhitelist, pane::caseInsensitiveOrder).empty());
  ASSERT_TRUE(testing_support::writeFile(path(), "<plist><dict><key>whitelist"));
  EXPECT_TRUE(pane::entryRowNames(store_, kWhitelist, pane::caseInsensitiveOrder)
                  .empty());  // truncated file
  writeTable(kWhitelist, {{"Mum", "+4412"}});
  const pane::EntryRows mum = pane::entryRowNames(store_, kWhitelist, pane::caseInsensitiveOrder);
  EXPECT_EQ(std::vector<std::string>(mum.begin(), mum.end()), std::vector<std::string>{"Mum"});
  EXPECT_TRUE(pane::entryRowNames(store_, kReplies, pane::caseInsensitiveOrder).empty());
}

struct SaveCase {
  const char* what;
  Dictionary before;
  std::optional<std::string> oldName, name, content;
  Dictionary after;
};

TEST_F(PaneTable, SaveRemovesTheOldNameThenStoresTheContentUnderTheName) {
  const std::vector<SaveCase> cases = {
      {"stored entry, nothing changed",
       {{"Home", "h"}, {"Work", "w"}},
       "Home",
       "Home",
       "h",
       {{"Home", "h"}, {"Work", "w"}}},
      {"text changed",
       {{"Home", "h"}, {"Work", "w"}},
       "Home",
       "Home",
       "new",
       {{"Home", "new"}, {"Work", "w"}}},
      {"renamed",
       {{"Home", "h"}, {"Work", "w"}},
       "Home",
       "Office",
       "h",
       {{"Office", "h"}, {"Work", "w"}}},
      {"renamed onto another entry",
       {{"Home", "h"}, {"Work", "w"}},
       "Home",
       "Work",
       "edited",
       {{"Work", "edited"}}},
      {"new entry", {{"Home", "h"}}, std::nullopt, "Gym", "g", {{"Gym", "g"}, {"Home", "h"}}},
      {"new entry under a stored name",
       {{"Home", "h"}},
       std::nullopt,
       "Home",
       "g",
       {{"Home", "g"}}},
      {"new entry with only a text",
       {{"Home", "h"}},
       std::nullopt,
       "Add Reply",
       "t",
       {{"Add Reply", "t"}, {"Home", "h"}}},
      {"old name no longer stored",
       {{"Work", "w"}},
       "Home",
       "Home",
       "x",
       {{"Home", "x"}, {"Work", "w"}}},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeTable(kReplies, c.before);
    EXPECT_TRUE(pane::saveEntry(store_, kReplies, c.oldName, c.name, c.content));
    EXPECT_EQ(table(kReplies), c.after);
    expectOtherKeysKept();
  }
}

TEST_F(PaneTable, SaveWithoutATextLeavesTheFileAlone) {
  writeTable(kWhitelist, {{"Add Address", "+1"}, {"Mum", "+44"}});
  const std::string before = testing_support::readFile(path());
  // A new entry whose content row never got a text, and one that only got a name: refused,
  // which is no failure to tell the owner of.
  for (const pane::EditResult& refused :
       {pane::saveEntry(store_, kWhitelist, std::nullopt, "Add Address", std::nullopt),
        pane::saveEntry(store_, kWhitelist, "Mum", "Dad", std::nullopt),
        pane::saveEntry(store_, kWhitelist, std::nullopt, std::nullopt, "+1"),
        pane::deleteEntry(store_, kWhitelist, std::nullopt)}) {
    EXPECT_FALSE(refused.tried);
    EXPECT_FALSE(refused.failed());
    EXPECT_FALSE(refused);
  }
  EXPECT_EQ(testing_support::readFile(path()), before);
}

TEST_F(PaneTable, SaveIntoAFileWithoutTheTableStartsItEmpty) {
  write({{"enabled", Value(true)}, {"unreadCount", "7"}});
  EXPECT_TRUE(pane::saveEntry(store_, kWhitelist, std::nullopt, "Mum", "+44"));
  EXPECT_EQ(table(kWhitelist), (Dictionary{{"Mum", "+44"}}));
  expectOtherKeysKept();
}

TEST_F(PaneTable, NothingIsWrittenOrCreatedWithoutASettingsFile) {
  for (const pane::EditResult& result :
       {pane::saveEntry(store_, kReplies, std::nullopt, "Gym", "g"),
        pane::deleteEntry(store_, kReplies, std::string("Gym")),
        pane::setReply(store_, {"Gym", "g"})}) {
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.saved.outcome, settings::SaveResult::NotLoaded);
  }
  EXPECT_FALSE(testing_support::fileExists(path()));
  EXPECT_EQ(pane::entryText(store_, kReplies, "Gym"), std::nullopt);
}

TEST_F(PaneTable, DeleteRemovesTheCurrentNameOnly) {
  writeTable(kReplies, {{"Home", "h"}, {"Work", "w"}});
  EXPECT_TRUE(pane::deleteEntry(store_, kReplies, std::string("Home")));
  EXPECT_EQ(table(kReplies), (Dictionary{{"Work", "w"}}));
  expectOtherKeysKept();

  // After the name row has delivered a changed name, delete removes that name: the stored
  // entry stays.
  writeTable(kReplies, {{"Home", "h"}, {"Work", "w"}});
  pane::deleteEntry(store_, kReplies, std::string("Office"));
  EXPECT_EQ(table(kReplies), (Dictionary{{"Home", "h"}, {"Work", "w"}}));
}

TEST_F(PaneTable, EntryTextIsTheStoredTextOrNothing) {
  write({{kReplies, Value(Dictionary{{"Home", "h"}, {"Count", Value(3)}})}});
  EXPECT_EQ(pane::entryText(store_, kReplies, "Home"), std::optional<std::string>("h"));
  EXPECT_EQ(pane::entryText(store_, kReplies, "Away"), std::nullopt);
  EXPECT_EQ(pane::entryText(store_, kReplies, "Count"), std::nullopt);  // not a text
  EXPECT_EQ(pane::entryText(store_, kWhitelist, "Home"), std::nullopt);
}

struct SetReplyCase {
  const char* what;
  Texts elements;
  bool writes;
  Dictionary after;
};

TEST_F(PaneTable, SetReplyStoresOneEntry) {
  const Dictionary before = {{"Home", "h"}, {"Work", "w"}};
  const std::vector<SetReplyCase> cases = {
      {"adds", {"Gym", "g"}, true, {{"Gym", "g"}, {"Home", "h"}, {"Work", "w"}}},
      {"replaces the text", {"Home", "new"}, true, {{"Home", "new"}, {"Work", "w"}}},
      {"renames", {"Office", "h2", "Home"}, true, {{"Office", "h2"}, {"Work", "w"}}},
      {"old name equal to the name",
       {"Home", "new", "Home"},
       true,
       {{"Home", "new"}, {"Work", "w"}}},
      {"old name not stored",
       {"Gym", "g", "Away"},
       true,
       {{"Gym", "g"}, {"Home", "h"}, {"Work", "w"}}},
      {"elements after the third ignored",
       {"Gym", "g", "Home", "Work"},
       true,
       {{"Gym", "g"}, {"Work", "w"}}},
      {"non-text old name removes nothing",
       {"Gym", "g", std::nullopt},
       true,
       {{"Gym", "g"}, {"Home", "h"}, {"Work", "w"}}},
      {"no elements", {}, false, before},
      {"one element", {"Gym"}, false, before},
      {"non-text name", {std::nullopt, "g"}, false, before},
      {"non-text reply", {"Gym", std::nullopt, "Home"}, false, before},
  };
  for (const SetReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeTable(kReplies, before);
    const pane::EditResult result = pane::setReply(store_, c.elements);
    EXPECT_EQ(result.tried, c.writes);
    EXPECT_EQ(static_cast<bool>(result), c.writes);
    EXPECT_EQ(table(kReplies), c.after);
    expectOtherKeysKept();
  }
}

TEST_F(PaneTable, SetReplyWithoutAReplyTableStartsItEmpty) {
  write({{"enabled", Value(true)}, {"unreadCount", "7"}});
  EXPECT_TRUE(pane::setReply(store_, {"Gym", "g", "Home"}));
  EXPECT_EQ(table(kReplies), (Dictionary{{"Gym", "g"}}));
  expectOtherKeysKept();
}

// A settings file whose saves come to a chosen result.
class FailingStore : public settings::Store {
 public:
  FailingStore(std::string path, settings::SaveResult result)
      : Store(std::move(path)), result_(result) {}
  settings::SaveResult save(const plist::Dictionary&) override { return result_; }

 private:
  settings::SaveResult result_;
};

TEST_F(PaneTable, EditsAndForgetsPassOnWhyTheirSaveFailed) {
  writeTable(kReplies, {{"Home", "h"}});
  settings::SaveResult denied;
  denied.outcome = settings::SaveResult::Failed;
  denied.error = EACCES;
  FailingStore store(path(), denied);
  for (const pane::EditResult& result : {pane::saveEntry(store, kReplies, "Home", "Home", "x"),
                                         pane::deleteEntry(store, kReplies, std::string("Home")),
                                         pane::setReply(store, {"Gym", "g"})}) {
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.saved.outcome, settings::SaveResult::Failed);
    EXPECT_EQ(result.saved.error, EACCES);
  }
  for (const settings::SaveResult& result :
       {pane::forgetRecent(store, "+1"), pane::forgetAllRecent(store)}) {
    EXPECT_EQ(result.outcome, settings::SaveResult::Failed);
    EXPECT_EQ(result.error, EACCES);
  }
  // A save in place whose folder could not be flushed stored the change: no failure.
  settings::SaveResult unflushed;
  unflushed.outcome = settings::SaveResult::Saved;
  unflushed.folderFlushError = EIO;
  FailingStore flushed(path(), unflushed);
  EXPECT_FALSE(pane::saveEntry(flushed, kReplies, "Home", "Home", "x").failed());
  EXPECT_EQ(pane::saveFailureReason(unflushed), "");
}

TEST(SaveFailureReason, SaysWhyInPlainWords) {
  const struct {
    settings::SaveResult::Outcome outcome;
    int error;
    const char* reason;
  } cases[] = {
      {settings::SaveResult::Saved, 0, ""},
      {settings::SaveResult::NotLoaded, 0, "The settings file is missing or cannot be read."},
      {settings::SaveResult::TooLarge, 0,
       "The settings file would grow past its size limit of 16 MB."},
      {settings::SaveResult::Failed, ENOSPC,
       "The settings file cannot be written: No space left on device."},
      {settings::SaveResult::Failed, 0, "The settings file cannot be written."},
      {settings::SaveResult::LockTimedOut, 0,
       "The settings file's lock was held too long by another program: the lock timed out."},
      {settings::SaveResult::LockNotRegular, 0, "The settings file's lock is not a regular file."},
  };
  for (const auto& c : cases) {
    settings::SaveResult result;
    result.outcome = c.outcome;
    result.error = c.error;
    EXPECT_EQ(pane::saveFailureReason(result), c.reason);
  }
}

TEST_F(PaneTable, ChooserTitlesAndValuesCorrespondIndexByIndex) {
  EXPECT_TRUE(pane::replyValues(store_, pane::caseInsensitiveOrder).empty());  // no file
  EXPECT_TRUE(pane::replyTitles(store_, pane::caseInsensitiveOrder).empty());
  write({{"enabled", Value(true)}});
  EXPECT_TRUE(pane::replyValues(store_, pane::caseInsensitiveOrder).empty());  // no reply table
  EXPECT_TRUE(pane::replyTitles(store_, pane::caseInsensitiveOrder).empty());

  const Dictionary replies = {{"Work", "At work"},   {"Home", "Same text"},
                              {"Away", "Same text"}, {"Broken", Value(42)},
                              {"apple", "Fruit"},    {"\xC3\xA9t\xC3\xA9", "Summer"}};
  write({{kReplies, Value(replies)}});
  const std::vector<std::string> values = pane::replyValues(store_, pane::caseInsensitiveOrder);
  const std::vector<std::string> titles = pane::replyTitles(store_, pane::caseInsensitiveOrder);
  // An entry without a text is in neither list; every other entry is in both, at one index.
  ASSERT_EQ(values.size(), 5u);
  ASSERT_EQ(titles.size(), values.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(Value(values[i]), testing_support::entryOf(replies, titles[i])) << titles[i];
  }
  // Titles come in list order, as the presets screen lists them.
  EXPECT_EQ(titles,
            (std::vector<std::string>{"apple", "Away", "Home", "Work", "\xC3\xA9t\xC3\xA9"}));
}

}  // namespace

// --- The recent-replies screen's logic -------------------------------------------------------

namespace recent {

TEST(RecentReplies, ShortLocalTimeAtTheEndsOfTheRange) {
  ::setenv("TZ", "UTC0", 1);
  const struct {
    std::int32_t second;
    const char* shown;
  } cases[] = {
      {0, "1 Jan 2001, 00:00"},
      {4 * 86400 + 59, "5 Jan 2001, 00:00"},  // seconds are dropped, not rounded
      {-1, "31 Dec 2000, 23:59"},
      {INT32_MAX, "19 Jan 2069, 03:14"},
      {INT32_MIN, "13 Dec 1932, 20:45"},
      {1246449600, "1 Jul 2040, 12:00"},  // beyond a 32-bit time_t
  };
  for (const auto& c : cases) EXPECT_EQ(pane::shortLocalTime(c.second), c.shown) << c.second;
}

// Each entry as the engine reads it: times newest first; then, in the table's order, the
// entries the engine reads as 0, which hold their sender off for good.
TEST(RecentReplies, WhatCountsAsATime) {
  ::setenv("TZ", "UTC0", 1);
  testing_support::TempDir dir;
  settings::Store store(dir.path() + "s.plist");
  const Dictionary table{{"a", Value("2147483648")},  // past 32 bits: held at the end
                         {"b", Value("+60")},
                         {"c", Value(" 60")},
                         {"d", Value("-")},
                         {"e", Value("60")},
                         {"f", Value(plist::Integer{5000000000})},
                         {"g", Value(2.5)},
                         {"h", Value(Dictionary{})},
                         {"i", Value("0060")},
                         {"j", Value("0")},
                         {"k", Value(819277200.9)},  // the engine's real reading: cut to the second
                         {"l", Value(1e20)},
                         {"m", Value(plist::Integer{0})},
                         {"n", Value("soon")},
                         {"o", Value(-0.5)},
                         {"p", Value(true)},
                         {"q", Value(-60.0)},
                         {"r", Value(" 819313200")},
                         {"s", Value("819313200.5")},
                         {"t", Value(59.5)}};  // cut, not rounded: still the first minute
  ASSERT_TRUE(testing_support::writeFile(
      store.path(), plist::toXml(Value(Dictionary{{"recentNumbers", Value(table)}}))));
  std::vector<std::string> rows;
  for (const pane::RecentReply& r : pane::recentReplies(store)) {
    rows.push_back(r.address + "=" + r.shown + (r.isTime ? "" : " (not a time)"));
  }
  const std::string held = "=held off until forgotten (not a time)";
  EXPECT_EQ(rows, (std::vector<std::string>{"a=19 Jan 2069, 03:14",
                                            "f=19 Jan 2069, 03:14",
                                            "l=19 Jan 2069, 03:14",
                                            "r=18 Dec 2026, 19:00",
                                            "s=18 Dec 2026, 19:00",
                                            "k=18 Dec 2026, 09:00",
                                            "b=1 Jan 2001, 00:01",
                                            "c=1 Jan 2001, 00:01",
                                            "e=1 Jan 2001, 00:01",
                                            "i=1 Jan 2001, 00:01",
                                            "t=1 Jan 2001, 00:00",
                                            "g=1 Jan 2001, 00:00",
                                            "p=1 Jan 2001, 00:00",
                                            "q=31 Dec 2000, 23:59",
                                            "d" + held,
                                            "h" + held,
                                            "j" + held,
                                            "m" + held,
                                            "n" + held,
                                            "o" + held}));
}

TEST(RecentReplies, ForgettingWithoutATable) {
  testing_support::TempDir dir;
  settings::Store store(dir.path() + "s.plist");
  // No file: nothing created.
  EXPECT_EQ(pane::forgetRecent(store, "+1").outcome, settings::SaveResult::NotLoaded);
  EXPECT_EQ(pane::forgetAllRecent(store).outcome, settings::SaveResult::NotLoaded);
  EXPECT_FALSE(testing_support::fileExists(store.path()));
  ASSERT_TRUE(testing_support::writeFile(
      store.path(), plist::toXml(Value(Dictionary{{"enabled", Value(true)}}))));
  EXPECT_TRUE(pane::forgetRecent(store, "+1"));  // a missing table starts empty
  EXPECT_EQ(*settings::lookup(store.loadForReading(), "recentNumbers"), Value(Dictionary{}));
}

}  // namespace recent
