// The XML form written in pieces: the tables found as written go out from the bytes read, and
// the whole is always what the writer would write.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plist/plist.h"

namespace {

using plist::Dictionary;
using plist::Value;

std::string joined(const plist::XmlPieces& pieces) {
  std::string all;
  for (const std::string_view part : pieces.parts()) all.append(part);
  return all;
}

// How many of the bytes written come from `source` as they stand.
std::size_t takenFrom(const plist::XmlPieces& pieces, std::string_view source) {
  // The checks compare addresses and not contents, so `source` must be the very buffer that was
  // given to xmlPieces; an equal copy would fail them.
  std::size_t n = 0;
  for (const plist::XmlPieces::Insert& piece : pieces.inserts) {
    EXPECT_GE(piece.bytes.data(), source.data());
    EXPECT_LE(piece.bytes.data() + piece.bytes.size(), source.data() + source.size());
    n += piece.bytes.size();
  }
  return n;
}

// The keys go up in tens to leave room for one between two others: table(3) holds +155500010,
// +155500020 and +155500030 with the values 171, 172 and 173. Up to nine entries the keys sort in
// the order of their numbers.
Dictionary table(int entries) {
  Dictionary t;
  for (int i = 1; i <= entries; ++i)
    t["+1555000" + std::to_string(i * 10)] = Value("17" + std::to_string(i));
  return t;
}

// The file read, the change made on what it holds, then the pieces against the whole write.
struct Written {
  // Kept beside the pieces because the bytes of their inserts point into it.
  std::string source;
  plist::ParseResult read;
  plist::XmlPieces pieces;
  std::string whole;
};
// The root must be a dictionary, as it is used without a check. `change` works on the parsed value
// in place, so that the tables it does not touch stay as the reading gave them.
Written rewrite(const std::string& source, const std::function<void(Dictionary&)>& change) {
  Written w{source, plist::parse(source), {}, {}};
  EXPECT_TRUE(w.read.ok) << w.read.error;
  Dictionary& root = *w.read.value.asDictionary();
  change(root);
  // Made after the change, from the same root as the whole write. The spans come from parsing
  // `source` but are applied to its copy in `w`, the buffer that takenFrom is later given.
  w.pieces = plist::xmlPieces(root, w.source, w.read.spans);
  w.whole = plist::toXml(root);
  return w;
}

// The table must be there already: a missing key would be added by the brackets, with no
// dictionary to refer to.
Dictionary& numbers(Dictionary& root) {
  return *root["recentNumbers"].asDictionary();
}

TEST(PlistPieces, OneChangeInATableAsWrittenKeepsTheRestOfItsBytes) {
  const Dictionary file{{"enabled", true},
                        {"recentNumbers", table(5)},
                        {"unreadCount", "3"},
                        {"whitelist", Dictionary{{"+15550009", "1"}}}};
  const std::string source = plist::toXml(file);
  // The keys are chosen by their place in byte order: "+1" begins the other keys and so comes
  // before them, "+155500025" falls between two entries, and "+2", "<a&b>" and "~" come after the
  // last. Each case is a single step on the table, which is as much as it can take and still be
  // written from the bytes.
  const std::pair<const char*, std::function<void(Dictionary&)>> cases[] = {
      {"nothing", [](Dictionary&) {}},
      {"the same value set again", [](Dictionary& t) { t["+155500030"] = Value("173"); }},
      {"a middle entry set", [](Dictionary& t) { t["+155500030"] = Value("99"); }},
      {"the first entry set", [](Dictionary& t) { t["+155500010"] = Value("99"); }},
      {"the last entry set", [](Dictionary& t) { t["+155500050"] = Value("99"); }},
      {"an entry found and set", [](Dictionary& t) { t.find("+155500020")->second = Value("9"); }},
      {"an entry set to a table", [](Dictionary& t) { t["+155500020"] = Value(Dictionary{}); }},
      {"one added first", [](Dictionary& t) { t["+1"] = Value("1"); }},
      {"one added in the middle", [](Dictionary& t) { t["+155500025"] = Value("1"); }},
      {"one added last", [](Dictionary& t) { t["~"] = Value("1"); }},
      {"one added that needs escapes", [](Dictionary& t) { t["<a&b>"] = Value("\r\xC3\xA9"); }},
      {"one added by insert_or_assign",
       [](Dictionary& t) { t.insert_or_assign("+2", Value("2")); }},
      {"the first removed", [](Dictionary& t) { t.erase("+155500010"); }},
      {"a middle one removed", [](Dictionary& t) { t.erase("+155500030"); }},
      {"the last removed", [](Dictionary& t) { t.erase("+155500050"); }},
      {"a missing one removed", [](Dictionary& t) { t.erase("+9"); }},
  };
  for (const auto& c : cases) {
    const Written w = rewrite(source, [&](Dictionary& root) {
      c.second(numbers(root));
      root["unreadCount"] = Value("4");  // the root is written anew around the tables
    });
    // An entry of table(5) takes 47 bytes: 24 for the key's line and 23 for the value's. With one
    // entry replaced or removed, four remain with 188 bytes, and the whitelist's entry adds 44,
    // which is well over the 160 asked for below.
    EXPECT_EQ(joined(w.pieces), w.whole) << c.first;
    // Both tables but for an entry or so come from the bytes read.
    EXPECT_GT(takenFrom(w.pieces, w.source), 4 * 40u) << c.first;
  }
}

// With no entry left the table is written in the short form, without a closing tag, so the pieces
// cannot just drop the entry from between the two tags.
TEST(PlistPieces, TheOnlyEntryRemovedLeavesAnEmptyTable) {
  const Written w = rewrite(plist::toXml(Dictionary{{"recentNumbers", table(1)}}),
                            [](Dictionary& root) { numbers(root).erase("+155500010"); });
  EXPECT_EQ(joined(w.pieces), w.whole);
  EXPECT_NE(w.whole.find("<dict/>"), std::string::npos);
}

// Files of one table "recentNumbers" with entries that read as the writer's would but are not
// laid out as it lays them out.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>recentNumbers</key>\n\t<dict>\n";
// Head, entries and tail make a whole file. The table is one level below the root, so the writer's
// indentation for its entries is two tabs.
const std::string kTail = "\t</dict>\n</dict>\n</plist>\n";
// Exactly the writer's layout, so that a case built on it differs from that layout only by what it
// adds.
const std::string kUsual = "\t\t<key>+1</key>\n\t\t<string>1</string>\n";
// Each case departs from the writer's layout in one way. Those that begin with the usual entry
// show that one odd entry is enough to have the whole table written anew, even when the entries
// before it are as written. The names point to literals and stay valid after the return.
std::vector<std::pair<const char*, std::string>> otherLayouts() {
  const std::string& usual = kUsual;
  return {
      {"line ends CR LF", "\t\t<key>+1</key>\r\n\t\t<string>1</string>\r\n"},
      {"spaces for tabs", "    <key>+1</key>\n    <string>1</string>\n"},
      {"one tab too many", "\t\t\t<key>+1</key>\n\t\t<string>1</string>\n"},
      {"key and value on one line", "\t\t<key>+1</key><string>1</string>\n"},
      {"an entity", usual + "\t\t<key>+2</key>\n\t\t<string>a&amp;b</string>\n"},
      {"a plain '>'", usual + "\t\t<key>+2</key>\n\t\t<string>a>b</string>\n"},
      {"a tab in a text", usual + "\t\t<key>+2</key>\n\t\t<string>a\tb</string>\n"},
      {"a carriage return in a text", usual + "\t\t<key>+2</key>\n\t\t<string>a\rb</string>\n"},
      {"text beyond ASCII", usual + "\t\t<key>+2</key>\n\t\t<string>\xC3\xA9</string>\n"},
      {"keys out of order", "\t\t<key>+3</key>\n\t\t<string>3</string>\n" + usual},
      {"a key twice", usual + usual},
      {"a comment", usual + "\t\t<!-- -->\n" + usual},
      {"a real", usual + "\t\t<key>+2</key>\n\t\t<real>2</real>\n"},
      {"an integer", usual + "\t\t<key>+2</key>\n\t\t<integer>2</integer>\n"},
      {"a table in the table", usual + "\t\t<key>+2</key>\n\t\t<dict/>\n"},
      {"an empty text", usual + "\t\t<key>+2</key>\n\t\t<string/>\n"},
  };
}

// Bytes that read as the same table but are not what the writer writes: written anew.
TEST(PlistPieces, TablesLaidOutOtherwiseAreWrittenAnew) {
  for (const auto& [what, entries] : otherLayouts()) {
    // Run unchanged as well, since a table that nobody touched must not be copied from the bytes
    // either when its layout is not the writer's.
    for (const bool changed : {false, true}) {
      const Written w = rewrite(kHead + entries + kTail, [&](Dictionary& root) {
        if (changed) numbers(root)["+5"] = Value("5");
      });
      EXPECT_EQ(joined(w.pieces), w.whole) << what;
      // The text alone would not show which way was taken; a count of 0 shows that nothing was
      // copied.
      EXPECT_EQ(takenFrom(w.pieces, w.source), 0u) << what;
    }
  }
  // The usual entries themselves are taken as they stand.
  const Written w = rewrite(kHead + kUsual + kTail, [](Dictionary&) {});
  EXPECT_EQ(joined(w.pieces), w.whole);
  // All 37 bytes of the entry and no more: the tags around the table and the root's own lines are
  // written, not taken from the source.
  EXPECT_EQ(takenFrom(w.pieces, w.source), kUsual.size());
}

TEST(PlistPieces, TextsNotReadAsTheyStandAreWrittenAnew) {
  const std::string xml = plist::toXml(Dictionary{{"recentNumbers", table(3)}});
  std::string utf16 = "\xFF\xFE";
  // The braces matter: they make a string of two characters, the low byte and a zero byte, where
  // parentheses would ask for `c` zero bytes. This is enough for UTF-16 because the text is plain
  // ASCII.
  for (const char c : xml) utf16 += std::string{c, '\0'};
  const std::string withMark = "\xEF\xBB\xBF" + xml;
  for (const std::string& source : {utf16, withMark}) {
    const Written w = rewrite(source, [](Dictionary& root) { numbers(root)["+5"] = Value("5"); });
    EXPECT_EQ(joined(w.pieces), w.whole);
    EXPECT_EQ(takenFrom(w.pieces, w.source), 0u);
  }
}

// More than one change, a change the table cannot follow, or a table written where its lines
// would need another indentation: written anew, and the same all the same.
TEST(PlistPieces, TablesChangedBeyondOneEntryAreWrittenAnew) {
  const std::string source = plist::toXml(Dictionary{{"recentNumbers", table(4)}});
  // These take the root and not the table, because the last case also moves the table to another
  // place under the root.
  const std::pair<const char*, std::function<void(Dictionary&)>> cases[] = {
      {"two entries set",
       [](Dictionary& root) {
         numbers(root)["+155500010"] = Value("1");
         numbers(root)["+155500020"] = Value("2");
       }},
      {"two added at one place",
       [](Dictionary& root) {
         // Both keys sort after +155500040, so the two new entries belong at the same point
         // between the bytes read.
         numbers(root)["+3"] = Value("1");
         numbers(root)["+2"] = Value("2");
       }},
      {"one added, then set",
       [](Dictionary& root) {
         // The second step hits the entry that the first one added, but it still counts as a
         // second change.
         numbers(root)["+2"] = Value("1");
         numbers(root)["+2"] = Value("2");
       }},
      {"one removed and one added",
       [](Dictionary& root) {
         numbers(root).erase("+155500010");
         numbers(root)["+2"] = Value("2");
       }},
      {"changed through iteration",
       [](Dictionary& root) {
         // The loop hands out references to the values, so they change without a call that names
         // the entry.
         for (auto& entry : numbers(root)) entry.second = Value("0");
       }},
      {"emptied and filled again",
       [](Dictionary& root) {
         // The one entry put back equals the first one read, yet the table is not matched to its
         // old bytes again.
         numbers(root).clear();
         numbers(root)["+155500010"] = Value("171");
       }},
      {"moved away and filled again",
       [](Dictionary& root) {
         Dictionary taken = std::move(numbers(root));
         numbers(root)["+155500010"] = Value("171");
         // Under "elsewhere" and "deeper" the entries are one level further down and need three
         // tabs, while their lines in the source have two. The table refilled in the old place
         // must not claim those bytes either.
         root["elsewhere"] = Value(Dictionary{{"deeper", std::move(taken)}});
       }},
  };
  for (const auto& [what, change] : cases) {
    const Written w = rewrite(source, change);
    EXPECT_EQ(joined(w.pieces), w.whole) << what;
    EXPECT_EQ(takenFrom(w.pieces, w.source), 0u) << what;
  }
  // A copy holds what the table holds: at the same depth it is taken from the bytes as well.
  const Written copied = rewrite(source, [](Dictionary& root) {
    // Copied before the addition, so the copy has the four entries read and the table has five.
    // Both stand directly under the root, where the two tabs of the source are right.
    root["copy"] = Value(numbers(root));
    numbers(root)["+2"] = Value("2");
  });
  EXPECT_EQ(joined(copied.pieces), copied.whole);
  EXPECT_GT(takenFrom(copied.pieces, copied.source), 4 * 40u);
}

// The marks of one reading mean nothing to the bytes of another.
TEST(PlistPieces, TablesOfAnotherReadingAreWrittenAnew) {
  const std::string source = plist::toXml(Dictionary{{"recentNumbers", table(3)}});
  plist::ParseResult other = plist::parse(source);
  const Written w = rewrite(source, [&](Dictionary& root) {
    // Both readings are of the same text, so even bytes taken by mistake would give the right
    // output. Only the count of 0 below shows that the foreign table is not matched to this
    // source.
    root["recentNumbers"] = std::move(numbers(*other.value.asDictionary()));
  });
  EXPECT_EQ(joined(w.pieces), w.whole);
  EXPECT_EQ(takenFrom(w.pieces, w.source), 0u);
}

// The file read with its table under `key` left in the bytes, `sets` set in it and the root
// changed, against the whole write of the file read in full and changed alike.
struct Left {
  std::string source;
  plist::ParseResult read;
  plist::XmlPieces pieces;
  std::string whole;
};
// `change` runs on two roots, one without the table and one with it, so it must do the same on
// both and leave `key` alone. The entries in `sets` are applied apart from it, and the source must
// hold a table under `key`.
Left leave(
    const std::string& source, const std::string& key, const Dictionary& sets,
    const std::function<void(Dictionary&)>& change = [](Dictionary&) {}) {
  Left l{source, plist::parse(source, key), {}, {}};
  EXPECT_TRUE(l.read.ok) << l.read.error;
  Dictionary& root = *l.read.value.asDictionary();
  change(root);
  // Holds a pointer to `sets`, which must therefore live until the pieces are made.
  const plist::LeftTable left{key, l.read.left, &sets};
  // A count of 0 means that the table was read in full and is in the root, so the entries are set
  // there directly. Otherwise the root has no such table, and xmlPieces merges them in through
  // `left`.
  if (l.read.left.count == 0) {
    for (const auto& [name, value] : sets) (*root[key].asDictionary())[name] = value;
  }
  l.pieces = plist::xmlPieces(root, l.source, l.read.spans, l.read.left.count ? &left : nullptr);
  // Read a second time without a key, so that the expected text does not depend on the reading
  // under test. The dictionary is copied before the temporary result goes.
  Dictionary full = *plist::parse(source).value.asDictionary();
  change(full);
  for (const auto& [name, value] : sets) (*full[key].asDictionary())[name] = value;
  l.whole = plist::toXml(full);
  return l;
}

TEST(PlistPieces, ATableLeftInTheBytesIsWrittenFromThemButForTheEntriesSet) {
  const Dictionary file{{"enabled", true},
                        {"recentNumbers", table(5)},
                        {"unreadCount", "3"},
                        {"whitelist", Dictionary{{"+15550009", "1"}}}};
  // Here several entries may be set at once, unlike in a table that was read and then changed:
  // they come as one sorted dictionary beside the bytes. A set replaces an entry of the same name
  // or adds a new one; it cannot remove one.
  const std::pair<const char*, Dictionary> cases[] = {
      {"nothing", {}},
      {"the same value set again", {{"+155500030", "173"}}},
      {"a middle entry set", {{"+155500030", "99"}}},
      {"the first and the last set", {{"+155500010", "1"}, {"+155500050", "5"}}},
      {"one added first", {{"+1", "1"}}},
      {"one added in the middle", {{"+155500025", "1"}}},
      {"one added last", {{"+9", "1"}}},
      {"added and set together", {{"+1", "1"}, {"+155500020", "2"}, {"+155500045", "4"}}},
      {"an entry set to a table", {{"+155500020", Dictionary{{"a", "b"}}}}},
      {"a name to escape", {{"a<&>b", "c\rd"}}},
  };
  // In the second file the root is empty once the table is left out, and "unreadCount" is added
  // rather than replaced. The table must still come out ahead of it, in key order.
  for (const Dictionary& whole : {file, Dictionary{{"recentNumbers", table(5)}}}) {
    const std::string source = plist::toXml(whole);
    for (const auto& [what, sets] : cases) {
      const Left l = leave(source, "recentNumbers", sets,
                           [](Dictionary& root) { root["unreadCount"] = Value("4"); });
      // The count is that of the entries in the bytes and does not include those in `sets`.
      EXPECT_EQ(l.read.left.count, 5u) << what;
      EXPECT_FALSE(l.read.value.asDictionary()->contains("recentNumbers")) << what;
      EXPECT_EQ(joined(l.pieces), l.whole) << what;
      // The most that a case replaces is two entries of five; the other three are 3 * 47 = 141
      // bytes, over the 120 asked for.
      EXPECT_GT(takenFrom(l.pieces, l.source), 3 * 40u) << what;
    }
  }
  // Its entries are looked up in the bytes.
  const std::string source = plist::toXml(file);
  const plist::ParseResult read = plist::parse(source, std::string("recentNumbers"));
  for (const auto& [name, value] : table(5)) {
    EXPECT_EQ(plist::leftText(source, read.left, name), *value.asString()) << name;
  }
  // These lie before, between and after the keys of the table; the last is the beginning of a key
  // that is there, so a match on a part would show. The null pointer tells a missing entry from
  // one whose text is empty.
  for (const char* absent : {"+1", "+155500025", "+9", "", "+15550001"}) {
    EXPECT_EQ(plist::leftText(source, read.left, absent).data(), nullptr) << absent;
  }
}

// What cannot be left in the bytes is read in full, as it would be without asking.
TEST(PlistPieces, TablesNotAsWrittenAreReadInFull) {
  std::vector<std::pair<const char*, std::string>> cases = otherLayouts();
  // The entries alone become whole files, in place.
  for (auto& [what, entries] : cases) entries = kHead + entries + kTail;
  const std::string xml = plist::toXml(Dictionary{{"recentNumbers", table(3)}});
  std::string utf16 = "\xFF\xFE";
  for (const char c : xml) utf16 += std::string{c, '\0'};
  const std::string key = "<key>recentNumbers</key>", text = "<string>x</string>";
  // The table in the writer's own layout, so that in the cases below only its position or its
  // repetition keeps it from being left.
  auto left = [](const char* name) {
    return std::string("<dict>\n\t\t<key>") + name + "</key>\n\t\t<string>1</string>\n\t</dict>";
  };
  // No line ends or indentation around the entries: the root need not be laid out as written for a
  // table in it to be left, as the last check shows.
  auto root = [](const std::string& entries) {
    return "<plist><dict>" + entries + "</dict></plist>";
  };
  cases.insert(cases.end(),
               {{"an empty table", kHead + kTail},
                {"no entries", root(key + "<dict/>")},
                {"UTF-16", utf16},
                {"a byte-order mark", "\xEF\xBB\xBF" + xml},
                {"a text, then the table", root(key + text + key + left("+1"))},
                {"the table, then a text", root(key + left("+1") + key + text)},
                {"the table twice", root(key + left("+1") + key + left("+2"))},
                {"deeper than the root",
                 plist::toXml(Dictionary{{"outer", Dictionary{{"recentNumbers", table(3)}}}})}});
  for (const auto& [what, source] : cases) {
    const plist::ParseResult full = plist::parse(source);
    const plist::ParseResult read = plist::parse(source, std::string("recentNumbers"));
    ASSERT_TRUE(full.ok && read.ok) << what << ": " << full.error << read.error;
    EXPECT_EQ(read.left.count, 0u) << what;
    // Also settles the repeated keys: asking for the key must not alter which of the two values
    // stays.
    EXPECT_EQ(plist::toXml(read.value), plist::toXml(full.value)) << what;
  }
  // Laid out as written, the same table is left.
  EXPECT_EQ(plist::parse(root(key + left("+1")), std::string("recentNumbers")).left.count, 1u);
}

// Random tables as written, changed by random steps: always what the writer writes.
TEST(PlistPieces, RandomChangesOfRandomTablesComeOutAsTheWholeWrite) {
  // The fixed seed gives the same rounds on each run, so the round number in a failure is enough
  // to find it again.
  std::mt19937 random(2026);
  // Gives 0 to n - 1. `n` must not be 0, which is why the picks among a table's entries below
  // first check that it is not empty.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&]() {
    // The first 16 characters need no escapes. The bound drawn below is 16 to 23, so the index
    // reaches at most 22, the last byte of the string, and the markup, blanks and bytes beyond
    // ASCII come up less often. A text has 0 to 5 bytes and may be empty.
    static const std::string kChars = "+0123456789abz@.<&> \t\xC3\xA9";
    std::string s;
    for (int i = pick(6); i-- > 0;) s += kChars[static_cast<std::size_t>(pick(16 + pick(8)))];
    return s;
  };
  int left = 0;  // rounds whose table "t" was left in the bytes
  for (int round = 0; round < 400; ++round) {
    Dictionary file{{"a", true}};
    for (const char* name : {"t", "u"}) {
      Dictionary t;
      for (int i = pick(12); i-- > 0;) t[text()] = Value(text());
      file[name] = Value(std::move(t));
    }
    const std::string source = plist::toXml(file);
    const Written w = rewrite(source, [&](Dictionary& root) {
      // None to three steps, so that rounds with no change, with one that a table can follow and
      // with more than that are all possible.
      for (int step = pick(4); step-- > 0;) {
        Dictionary& t = *root[pick(2) ? "t" : "u"].asDictionary();
        switch (pick(3)) {
          case 0:
            t[text()] = Value(text());
            break;
          case 1:
            if (!t.empty()) t.erase((t.cbegin() + pick(static_cast<int>(t.size())))->first);
            break;
          default:
            if (!t.empty())
              t[(t.cbegin() + pick(static_cast<int>(t.size())))->first] = Value(text());
        }
      }
    });
    ASSERT_EQ(joined(w.pieces), w.whole) << "round " << round << "\n" << source;
    // The same file with a table left in the bytes, and some entries set in it.
    Dictionary sets;
    const Dictionary& t = *file["t"].asDictionary();
    for (int step = pick(4); step-- > 0;) {
      // An entry that exists is picked about half the time; purely random names would seldom hit
      // one, and replacing would hardly be tried.
      const bool present = !t.empty() && pick(2);
      sets[present ? (t.cbegin() + pick(static_cast<int>(t.size())))->first : text()] =
          Value(text());
    }
    const Left l = leave(source, "t", sets);
    ASSERT_EQ(joined(l.pieces), l.whole) << "round " << round << "\n" << source;
    left += l.read.left.count > 0;
  }
  // Some random tables are empty or hold an empty text and are then read in full. The floor makes
  // sure that enough of the 400 rounds went through the bytes for the comparison to mean
  // something.
  EXPECT_GT(left, 40);
}

}  // namespace
