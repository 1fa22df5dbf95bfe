// The old text form: each construct once, read to the value the platform's reader gives it, and
// the refusals with their line and what was expected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plist/plist.h"
#include "tests/plist/builders.h"

namespace {

using plist::Array;
using plist::Data;
using plist::Dictionary;
using plist::Value;

// The text is a std::string and not a pointer, so that a case can hold zero bytes, as the two
// UTF-16 ones do. The name is what a failure prints.
struct Case {
  const char* name;
  std::string text;
  Value value;
};

// Worked values: \541 is octal for 353, and 353 - 256 = 97 is 'a'. \3760 takes three digits and
// leaves the 0 as text; \376 gives a zero byte, which is why that Value needs an explicit length
// of 7. C4 B0 is U+0130, whose low byte 0x30 is the digit 0, so with the 1 after it the data is
// 01.
std::vector<Case> cases() {
  // A literal is split where a hexadecimal escape comes before a character that is itself a
  // hexadecimal digit: unsplit, \xB0 and the 1 after it would be one escape.
  return {
      {"dictionary", "{ a = b; }", Dictionary{{"a", "b"}}},
      {"every scalar is a string", "{ n = 600; t = YES; }", Dictionary{{"n", "600"}, {"t", "YES"}}},
      {"the key; shortcut", "{ k; }", Dictionary{{"k", "k"}}},
      {"the last of equal keys", "{ a = 1; a = 2; }", Dictionary{{"a", "2"}}},
      {"array with a trailing comma", "(a, b,)", Array{"a", "b"}},
      {"empty array", "()", Array{}},
      {"quoted strings, both quotes", "(\"a b\", 'c \"d\"')", Array{"a b", "c \"d\""}},
      {"escapes", "\"\\n\\t\\\"\\\\\\a\\q\\'\"", Value("\n\t\"\\\aq'")},
      {"\\U escape", "\"\\U00e9\\U20AC\"", Value("\xC3\xA9\xE2\x82\xAC")},
      {"\\U with fewer digits", "\"\\U41z\"", Value("Az")},
      {"\\U surrogate pair", "\"\\Ud83d\\Ude00\"", Value("\xF0\x9F\x98\x80")},
      {"\\U lone surrogate", "\"\\Ud83dx\"",
       Value("\xEF\xBF\xBD"
             "x")},
      {"octal escapes in the NeXTSTEP set", "\"\\101\\351\\200\\3760\"",
       Value(std::string("A\xC3\x98\xC2\xA0\0"
                         "0",
                         7))},
      {"octal kept to a byte", "\"\\541\"", Value("a")},
      {"unquoted characters", "a$_/:.-9", Value("a$_/:.-9")},
      {"'/' is an unquoted character: no comment inside a string", "(a//b)", Array{"a//b"}},
      {"data with blanks", "<0a0B \n ff>", Data{0x0A, 0x0B, 0xFF}},
      {"data digit by the low byte of its character",
       "<\xC4\xB0"
       "1>",
       Data{0x01}},
      {"line comment", "// note\n{ a = b; } // end", Dictionary{{"a", "b"}}},
      {"block comments", "{ /* x */ a /**/ = /* y */ b; } /* open to the end",
       Dictionary{{"a", "b"}}},
      {"line separator as a blank",
       "{\xE2\x80\xA8"
       "a = b;}",
       Dictionary{{"a", "b"}}},
      {"strings file", "\"a\" = \"1\";\nb = 2;\nc;\n",
       Dictionary{{"a", "1"}, {"b", "2"}, {"c", "c"}}},
      {"strings file: what follows its last entry is not read", "a = 1; ) junk",
       Dictionary{{"a", "1"}}},
      {"blanks only", " \n\t// nothing\n", Dictionary{}},
      {"a string alone", "hello", Value("hello")},
      {"nested", "{ t = { x = (1, {y = <00>;}); }; }",
       Dictionary{{"t", Dictionary{{"x", Array{"1", Dictionary{{"y", Data{0}}}}}}}}},
      {"an element that does not read ends the array", "( a, {x = y ) ", Array{"a"}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF{ a = \"\xC3\xA9\"; }", Dictionary{{"a", "\xC3\xA9"}}},
      {"UTF-16 with its byte-order mark", plist_test::utf16le("\xFF\xFE", "{ a = \"\xE9\"; }"),
       Dictionary{{"a", "\xC3\xA9"}}},
      {"UTF-16 big-endian", plist_test::utf16be("\xFE\xFF", "(x)"), Array{"x"}},
  };
}

// parse is given the text alone, so each case also checks that the old form is picked without
// being asked for.
TEST(PlistOldStyle, ReadsEachConstruct) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const plist::ParseResult r = plist::parse(c.text);
    // A refused text ends the whole test here, as there is no value to compare; a wrong value
    // below lets the later cases run.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value == c.value) << plist::toXml(r.value);
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PlistOldStyle, RefusalsNameTheLineAndWhatWasExpected) {
  const struct {
    std::string text;
    const char* says;
  } refused[] = {
      {"{ a = b }", "line 1: ';' was expected after the value"},
      {"{\n a = b;\n", "line 3: '}' was expected to end the dictionary"},
      {"{ a b; }", "line 1: '=' or ';' was expected after the key"},
      {"{ a = ; }", "line 1: a value was expected"},
      {"(a b)", "line 1: ')' was expected to end the array"},
      {"(a,,)", "')' was expected"},
      {"\n\n\"open", "line 3: unterminated quoted string"},
      {"<0a 1>", "line 1: malformed data: an odd number"},
      {"<0a zz>", "a hexadecimal digit or '>' was expected"},
      {"<0a", "'>' was expected to end the data"},
      {"(a) b", "the end of the text was expected"},
      {"{ a = \"\xFF\"; }", "line 1: text that is not UTF-8"},
      {std::string(200, '(') + std::string(200, ')'), "nesting deeper than 128 levels"},
      {"(" + repeat("{a=", 200) + "b" + repeat(";}", 200) + ")", "nesting deeper"},
  };
  for (const auto& c : refused) {
    // The nesting cases run to 400 and 1003 characters, so the trace shows just the start of a
    // text.
    SCOPED_TRACE(c.text.substr(0, 40));
    const plist::ParseResult r = plist::parse(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
  // An empty file is no property list in either form.
  EXPECT_FALSE(plist::parse("").ok);
}

}  // namespace
