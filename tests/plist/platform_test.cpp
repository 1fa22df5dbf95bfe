// Files that the phone's own property-list reader takes, and what it reads them to: each row
// holds the bytes, whether that reader takes them, and the value ours reads. Every file that
// reads is also taken through a change cycle, which must keep every key it did not change.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "plist/plist.h"
#include "settings/settings.h"
#include "tests/plist/builders.h"
#include "tests/support/support.h"

namespace {

using namespace plist_test;
using plist::Array;
using plist::Data;
using plist::Date;
using plist::Dictionary;
using plist::Value;

enum class Phone { Reads, Refuses };

struct Row {
  const char* name;
  std::string bytes;
  Phone phone;
  std::optional<Value> ours;   // what our reader gives; none when it refuses the file
  std::optional<Value> saved;  // what a save writes back, when our writer cannot write `ours`
};

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A settings dictionary with one more key beside `entries`, after `prolog`.
std::string dictFile(const std::string& entries, const std::string& prolog = kDeclaration) {
  return prolog + "<plist version=\"1.0\"><dict><key>other</key><string>kept</string>" + entries +
         "</dict></plist>\n";
}

// The file of one value under "v".
std::string valueFile(const std::string& element, const std::string& prolog = kDeclaration) {
  return dictFile("<key>v</key>" + element, prolog);
}

std::string declaring(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n";
}

Value withOther(Value v) {
  return Value(Dictionary{{"other", "kept"}, {"v", std::move(v)}});
}

// The binary form of {"other": "kept", "v": <value object>} after `magic`.
std::string binaryFile(std::string valueObject, const char* magic = "bplist00") {
  Binary b = of({bytes({0xD2, 1, 2, 3, 4}), bytes({0x55, 'o', 't', 'h', 'e', 'r'}),
                 bytes({0x51, 'v'}), bytes({0x54, 'k', 'e', 'p', 't'}), std::move(valueObject)});
  b.magic = magic;
  return b.bytes();
}

Value date(double seconds) {
  return withOther(Value(Date{seconds}));
}

std::vector<Row> rows() {
  const Phone R = Phone::Reads, X = Phone::Refuses;
  const std::string cafe = "<string>caf\xC3\xA9</string>";
  const std::string cafeLatin1 = "<string>caf\xE9</string>";
  const Value cafeValue = withOther(Value("caf\xC3\xA9"));
  constexpr double kDay = 86400;
  return {
      // Encoding names: the phone's own table and prefix rules, then its converters' aliases,
      // which match ignoring case and every character that is not a letter or digit.
      {"utf8", valueFile(cafe, declaring("utf8")), R, cafeValue, {}},
      {"UTF8", valueFile(cafe, declaring("UTF8")), R, cafeValue, {}},
      {"UTF_8", valueFile(cafe, declaring("UTF_8")), R, cafeValue, {}},
      {"cp65001", valueFile(cafe, declaring("cp65001")), R, cafeValue, {}},
      {"latin1", valueFile(cafeLatin1, declaring("latin1")), R, cafeValue, {}},
      {"iso_8859-1", valueFile(cafeLatin1, declaring("iso_8859-1")), R, cafeValue, {}},
      {"ISO8859-1", valueFile(cafeLatin1, declaring("ISO8859-1")), R, cafeValue, {}},
      {"iso-8859-1 with a year",
       valueFile(cafeLatin1, declaring("ISO-8859-1:1987")),
       R,
       cafeValue,
       {}},
      {"cp819", valueFile(cafeLatin1, declaring("cp819")), R, cafeValue, {}},
      {"cp28591", valueFile(cafeLatin1, declaring("cp28591")), R, cafeValue, {}},
      {"cp1252",
       valueFile("<string>\x80</string>", declaring("cp1252")),
       R,
       withOther(Value("\xE2\x82\xAC")),
       {}},
      {"cp66788: the code page's low 16 bits, 1252",
       valueFile("<string>\x80</string>", declaring("cp66788")),
       R,
       withOther(Value("\xE2\x82\xAC")),
       {}},
      {"cp-1252 by its alias",
       valueFile("<string>\x80</string>", declaring("cp-1252")),
       R,
       withOther(Value("\xE2\x82\xAC")),
       {}},
      {"ascii", valueFile("<string>a</string>", declaring("ascii")), R, withOther(Value("a")), {}},
      {"US-ASCII after x-mac-",
       valueFile("<string>a</string>", declaring("x-mac-us-ascii")),
       R,
       withOther(Value("a")),
       {}},
      {"single quotes",
       valueFile(cafeLatin1, "<?xml version='1.0' encoding='latin1'?>"),
       R,
       cafeValue,
       {}},
      {"macintosh (the phone takes 0 as no encoding)",
       valueFile("<string>\x80</string>", declaring("macintosh")),
       X,
       withOther(Value("\xC3\x84")),
       {}},
      {"x-mac-roman",
       valueFile("<string>\x80</string>", declaring("x-mac-roman")),
       X,
       withOther(Value("\xC3\x84")),
       {}},
      {"Shift_JIS, not read here", valueFile(cafe, declaring("Shift_JIS")), R, {}, {}},
      {"UTF-16 declared in one-byte text", valueFile(cafe, declaring("utf16")), X, {}, {}},
      // Blanks around '=' hide the declaration: the file is UTF-8.
      {"declaration with blanks: UTF-8 text",
       valueFile(cafe, "<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?>"),
       R,
       cafeValue,
       {}},
      {"declaration with blanks: Latin-1 bytes",
       valueFile(cafeLatin1, "<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?>"),
       X,
       {},
       {}},
      {"a '>' in the declaration ends it before the encoding: UTF-8 text",
       valueFile(cafe, "<?xml version=\"1.0\" x=\">\" encoding=\"ISO-8859-1\"?>"),
       R,
       cafeValue,
       {}},
      {"a '>' in the declaration ends it before the encoding: Latin-1 bytes",
       valueFile(cafeLatin1, "<?xml version=\"1.0\" x=\">\" encoding=\"ISO-8859-1\"?>"),
       X,
       {},
       {}},
      {"declaration after a '?'",
       valueFile(cafe, "<?xml version=\"1.0\" x=\"?\" encoding=\"ISO-8859-1\"?>"),
       R,
       cafeValue,
       {}},

      // Blanks before an integer, and after its sign: every byte to 0x20 and from 0x7F.
      {"integer after a vertical tab",
       valueFile("<integer>\v42</integer>"),
       R,
       withOther(Value(42)),
       {}},
      {"integer: sign, ideographic space, digits",
       valueFile("<integer>-\xE3\x80\x80"
                 "5</integer>"),
       R,
       withOther(Value(-5)),
       {}},
      {"integer after a letter beyond ASCII",
       valueFile("<integer>\xC3\xA9"
                 "5</integer>"),
       R,
       withOther(Value(5)),
       {}},
      {"hexadecimal integer after a control character",
       valueFile("<integer>\x01 0x1F</integer>"),
       R,
       withOther(Value(31)),
       {}},
      {"integer after a byte that is not UTF-8",
       valueFile("<integer>\xA0"
                 "5</integer>"),
       R,
       withOther(Value(5)),
       {}},
      {"integer with a letter before it", valueFile("<integer>a5</integer>"), X, {}, {}},
      {"integer followed by a blank",
       valueFile("<integer>5 </integer>"),
       X,
       withOther(Value(5)),
       {}},
      // Before a real: U+0000-0020, U+007F-00A0, U+2000-200B, U+3000; not after the sign.
      {"real after a no-break space",
       valueFile("<real>\xC2\xA0"
                 "1.5</real>"),
       R,
       withOther(Value(1.5)),
       {}},
      {"real after an ideographic space",
       valueFile("<real>\xE3\x80\x80"
                 "2</real>"),
       R,
       withOther(Value(2.0)),
       {}},
      {"real after an en quad, then its sign",
       valueFile("<real>\xE2\x80\x80-3</real>"),
       R,
       withOther(Value(-3.0)),
       {}},
      {"real with a blank after its sign", valueFile("<real>- 1.5</real>"), X, {}, {}},
      {"real after a zero-width no-break space",
       valueFile("<real>\xEF\xBB\xBF"
                 "1</real>"),
       X,
       {},
       {}},
      {"real with a character reference",
       valueFile("<real>&#49;.5</real>"),
       R,
       withOther(Value(1.5)),
       {}},
      {"integer with a character reference",
       valueFile("<integer>&#52;2</integer>"),
       X,
       withOther(Value(42)),
       {}},
      {"real followed by a blank", valueFile("<real>1.5\n</real>"), X, withOther(Value(1.5)), {}},

      // Dates: each field as it stands, worked out through the calendar.
      {"day 32 of January", valueFile("<date>2001-01-32T00:00:00Z</date>"), R, date(31 * kDay), {}},
      {"month 13", valueFile("<date>2001-13-01T00:00:00Z</date>"), R, date(365 * kDay), {}},
      {"month 00", valueFile("<date>2001-00-05T00:00:00Z</date>"), R, date(4 * kDay), {}},
      {"month 14", valueFile("<date>2001-14-02T00:00:00Z</date>"), R, date(1 * kDay), {}},
      {"day 00", valueFile("<date>2001-03-00T00:00:00Z</date>"), R, date(58 * kDay), {}},
      {"hour, minute and second 99",
       valueFile("<date>2001-01-01T99:99:99Z</date>"),
       R,
       date(99 * 3600 + 99 * 60 + 99),
       {}},
      {"29 February of a common year",
       valueFile("<date>2001-02-29T00:00:00Z</date>"),
       R,
       date(59 * kDay),
       {}},
      {"year 0", valueFile("<date>0000-01-01T00:00:00Z</date>"), R, date(-63145526400), {}},
      {"negative year", valueFile("<date>-0001-01-01T00:00:00Z</date>"), R, date(-63177062400), {}},
      {"five-digit year",
       valueFile("<date>12345-06-07T00:00:00Z</date>"),
       R,
       date(326438640000),
       {}},
      {"no year digits", valueFile("<date>-01-01T00:00:00Z</date>"), R, date(-63145526400), {}},
      {"date with a one-digit field", valueFile("<date>2001-1-01T00:00:00Z</date>"), X, {}, {}},
      {"date with a blank beside it",
       valueFile("<date> 2001-01-02T00:00:00Z</date>"),
       X,
       date(kDay),
       {}},

      // Base64: characters outside the alphabet passed over, '=' a zero digit, a short last
      // group dropped; the characters as they stand, entities unread.
      {"base64 with a stray '!'",
       valueFile("<data>aG!k=</data>"),
       R,
       withOther(Value(Data{'h', 'i'})),
       {}},
      {"base64 with a short last group",
       valueFile("<data>aGVsbG8</data>"),
       R,
       withOther(Value(Data{'h', 'e', 'l'})),
       {}},
      {"base64 after padding",
       valueFile("<data>aGk=aGk=</data>"),
       R,
       withOther(Value(Data{'h', 'i', 'h', 'i'})),
       {}},
      {"base64 padding with blanks",
       valueFile("<data>YQ=\n=</data>"),
       R,
       withOther(Value(Data{'a'})),
       {}},
      {"base64 with a byte that is not UTF-8",
       valueFile("<data>aGk=\xFF</data>"),
       R,
       withOther(Value(Data{'h', 'i'})),
       {}},
      {"base64 with an entity",
       valueFile("<data>aGk&amp;</data>"),
       R,
       withOther(Value(Data{'h', 'i', 0x1A})),
       {}},

      // A tag ends at its first '>', quotes or not; a DOCTYPE at its first '>' or '['.
      {"quote in a tag", valueFile("<string =\">pear</string>"), R, withOther(Value("pear")), {}},
      {"quoted '>' in a tag: a key more",
       dictFile("<key>a</key><string q=\">x</string><key>b</key><string>\">y</string>"),
       R,
       Value(Dictionary{{"other", "kept"}, {"a", "x"}, {"b", "\">y"}}),
       {}},
      {"'<' inside a tag", valueFile("<string <>x</string>"), R, withOther(Value("x")), {}},
      {"quoted '>' in a DOCTYPE",
       "<!DOCTYPE plist \">" + valueFile("<string>a</string>", "") + "<!--\">" +
           valueFile("<string>b</string>", "") + "-->",
       R,
       withOther(Value("a")),
       {}},
      {"inline DTD",
       valueFile("<true/>", "<!DOCTYPE plist [ <!ELEMENT plist ANY> ]>"),
       X,
       withOther(Value(true)),
       {}},
      {"reference of more than 8 characters",
       valueFile("<string>&#x000000041;</string>"),
       X,
       withOther(Value("A")),
       {}},

      // UTF-16.
      {"UTF-16 with one odd byte after the root",
       utf16le("\xFF\xFE", valueFile("<string>a</string>")) + 'x',
       R,
       withOther(Value("a")),
       {}},
      {"UTF-16 big-endian without a mark",
       utf16be("", valueFile("<string>a</string>", "")),
       X,
       withOther(Value("a")),
       {}},

      // Binary lists.
      {"lone high surrogate at the end",
       binaryFile(bytes({0x62, 0, 'a', 0xD8, 0x3D})),
       R,
       withOther(Value("a\xEF\xBF\xBD")),
       {}},
      {"lone low surrogate",
       binaryFile(bytes({0x62, 0xDE, 0x00, 0, 'a'})),
       R,
       withOther(Value("\xEF\xBF\xBD"
                       "a")),
       {}},
      {"high surrogate then a letter",
       binaryFile(bytes({0x62, 0xD8, 0x3D, 0, 'a'})),
       R,
       withOther(Value("\xEF\xBF\xBD"
                       "a")),
       {}},
      {"surrogate pair",
       binaryFile(bytes({0x62, 0xD8, 0x3D, 0xDE, 0x00})),
       R,
       withOther(Value("\xF0\x9F\x98\x80")),
       {}},
      {"16-byte integer of sixteen 0xFF",
       binaryFile(bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
       R,
       withOther(Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max())),
       {}},
      {"16-byte integer 2^63",
       binaryFile(bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0})),
       R,
       withOther(Value::unsignedInteger(std::uint64_t{1} << 63)),
       {}},
      {"16-byte integer: the high bytes set aside",
       binaryFile(bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7})),
       R,
       withOther(Value(7)),
       {}},
      {"version 01", binaryFile(bytes({0x09}), "bplist01"), R, withOther(Value(true)), {}},
      {"version 0x", binaryFile(bytes({0x09}), "bplist0x"), R, withOther(Value(true)), {}},
      {"version 10", binaryFile(bytes({0x09}), "bplist10"), X, {}, {}},
      {"marker 0xB0", binaryFile(bytes({0xB0})), X, withOther(Value(Array{})), {}},
  };
}

TEST(PlistPlatform, ReadsWhatThePhonesReaderReads) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "settings.plist";
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const plist::ParseResult r = plist::parse(row.bytes);
    if (!row.ours) {
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.error.empty());
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value == *row.ours) << plist::toXml(r.value);

    // A change of another key keeps every key the change did not touch.
    ASSERT_TRUE(testing_support::writeFile(path, row.bytes));
    const settings::SaveResult saved =
        settings::Store(path).change([](Dictionary& d) { d["touched"] = true; });
    ASSERT_TRUE(saved);
    const plist::ParseResult again = plist::parse(testing_support::readFile(path));
    ASSERT_TRUE(again.ok) << again.error;
    Value expected = row.saved.value_or(*row.ours);
    (*expected.asDictionary())["touched"] = true;
    EXPECT_TRUE(again.value == expected) << plist::toXml(again.value);
  }
}

}  // namespace
