// Files that are not property lists: each gets a clear error, never a crash or a huge decode.
#include <gtest/gtest.h>

#include <optional>

#include "plist/plist.h"
#include "tests/plist/builders.h"

namespace {

using namespace plist_test;

// All the openings come before all the closings, so nested("<array>", "</array>", 2) gives two
// arrays, the second inside the first. An empty `open` or `close` gives one half alone, which lets
// a caller put something of its own in the middle.
std::string nested(const char* open, const char* close, int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

struct Broken {
  const char* name;
  // A std::string because binary cases hold zero bytes. A plain literal given to it ends at its
  // first zero, so such cases are put together with bytes() or by appending characters.
  std::string bytes;
  const char* says;  // part of the error
};

std::vector<Broken> brokenCases() {
  // The valid file that the trailer cases start from: its object 0 is an array of one element,
  // which refers to object 1.
  const Binary good = arrayOf(bytes({0xA1, 1}));
  std::vector<Broken> cases;
  auto add = [&](const char* name, std::string b, const char* says) {
    cases.push_back({name, std::move(b), says});
  };
  // Changes a fresh copy of `good`, so each case has a single fault and none carries over to the
  // next. `change` is `auto` because every lambda passed in has a type of its own.
  auto trailer = [&](const char* name, auto change, const char* says) {
    Binary b = good;
    change(b);
    add(name, b.bytes(), says);
  };
  // The trailer.
  add("empty file", "", "no property list");
  add("magic only", "bplist00", "too short");
  // Only the eight header bytes are replaced; everything behind them is still valid, so the
  // version alone must cause the error.
  add("other version", "bplist10" + good.bytes().substr(8), "version");
  // The trailer is the last 32 bytes of the file, so losing five bytes at the end makes the parser
  // read it from the wrong place.
  add("truncated", good.bytes().substr(0, good.bytes().size() - 5), "trailer");
  // The character '\0' is appended, not the literal "\0", which would add nothing. One byte more
  // moves the trailer as a cut does.
  add("one byte extra", good.bytes() + '\0', "trailer");
  trailer(
      "offset size 0", [](Binary& b) { b.offsetSize = 0; }, "offset size 0");
  trailer(
      "reference size 0", [](Binary& b) { b.refSize = 0; }, "reference size 0");
  trailer(
      "no objects", [](Binary& b) { b.numObjects = 0; }, "no objects");
  // With one-byte offsets, table offset plus count wraps round in 64 bits to two less than the
  // table offset, which would look like a table that fits.
  trailer(
      "object count overflows", [](Binary& b) { b.numObjects = UINT64_MAX - 1; }, "offset table");
  trailer(
      "object count too large", [](Binary& b) { b.numObjects = 3; }, "offset table");
  trailer(
      "top object outside", [](Binary& b) { b.top = 2; }, "top object");
  trailer(
      "table over the header", [](Binary& b) { b.tableOffset = 3; }, "header");
  // Still positive as a signed number, but adding the table's length to it overflows a signed
  // 64-bit sum.
  trailer(
      "table offset overflows", [](Binary& b) { b.tableOffset = INT64_MAX; }, "offset table");
  trailer(
      "table one byte late", [](Binary& b) { b.tableOffset = 13; }, "offset table");
  {
    Binary b = good;  // 300 objects cannot be named with one-byte references
    // One-byte references reach objects 0 to 255 only. The top array is emptied so that no
    // reference of its own can be the cause of the error.
    b.objects[0] = bytes({0xA0});
    b.objects.resize(300, bytes({0x09}));
    add("references too narrow", b.bytes(), "cannot index");
  }
  {
    Binary b = good;  // a two-byte offset table whose objects start past 65535
    b.offsetSize = 2;
    // The marker 0x4F says that a count follows, and 0x12 starts a four-byte integer: 0x00010000
    // is 65536 bytes of data. With the header's 8 bytes and 6 for marker and count, object 1
    // starts at 65550, which two bytes cannot hold.
    b.objects[0] = std::string(1, static_cast<char>(0x4F)) + bytes({0x12, 0, 1, 0, 0}) +
                   std::string(65536, 'x');
    add("offsets too narrow", b.bytes(), "cannot reach");
  }
  {
    std::string s = good.bytes();
    // The byte just before the 32-byte trailer is the last entry of the offset table.
    s[s.size() - 32 - 1] = static_cast<char>(200);  // offset of object 1 inside the table
    add("offset into the table", s, "outside the object area");
    s[s.size() - 32 - 1] = 2;
    add("offset into the header", s, "outside the object area");
  }
  // Objects.
  add("reference to a missing object", arrayOf(bytes({0xA1, 5})).bytes(), "reference to object 5");
  // The low half of 0xAE promises 14 references, but one follows.
  add("count past the end", arrayOf(bytes({0xAE, 1})).bytes(), "runs past");
  // 0x13 starts an eight-byte count, here 2^40. It has to be compared with the bytes that are left
  // before any memory is set aside for it.
  add("huge count", arrayOf(bytes({0xAF, 0x13, 0, 0, 1, 0, 0, 0, 0, 0, 1})).bytes(), "runs past");
  // Read as a signed number this count is negative, and would pass a check that only looks for
  // counts that are too large.
  add("count with its top bit set",
      arrayOf(bytes({0xAF, 0x13, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1})).bytes(), "runs past the objects");
  // The low half of an integer's marker is a power of two: 0x18 means 2^8, or 256 bytes.
  add("count of 256 bytes", arrayOf(bytes({0xAF, 0x18, 0, 0})).bytes(), "malformed count");
  add("count that is not an integer", arrayOf(bytes({0xAF, 0x22, 0, 0, 0, 0})).bytes(),
      "malformed count");
  add("huge data",
      of({bytes({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}).bytes(),
      "runs past");
  add("non-ASCII in an ASCII string", of({bytes({0x51, 0xE9})}).bytes(), "non-ASCII");
  add("128-bit integer cut short", of({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})}).bytes(),
      "runs past");
  // 0x15 means 2^5 bytes. Only four follow, yet the error must name the size, not the missing
  // bytes.
  add("integer of 32 bytes", of({bytes({0x15, 0, 0, 0, 0})}).bytes(), "unknown size");
  add("integer cut short", of({bytes({0x13, 0, 0})}).bytes(), "runs past");
  add("real of 2 bytes", of({bytes({0x21, 0, 0})}).bytes(), "unknown size");
  add("null", of({bytes({0x00})}).bytes(), "null");
  add("fill byte", of({bytes({0x0F})}).bytes(), "unknown object marker");
  add("unused marker", of({bytes({0x70})}).bytes(), "unknown object marker");
  // The one pair uses object 1, an empty array, as both key and value; the key is what gets
  // refused.
  add("key that is a container", of({bytes({0xD1, 1, 1}), bytes({0xA0})}).bytes(),
      "is a container");
  add("array holding itself", arrayOf(bytes({0xA1, 0})).bytes(), "cyclic");
  add("two arrays holding each other", of({bytes({0xA1, 1}), bytes({0xA1, 0})}).bytes(), "cyclic");
  add("dictionary holding itself", of({bytes({0xD1, 1, 0}), bytes({0x51, 'k'})}).bytes(), "cyclic");
  {
    Binary b;  // 129 arrays, each holding the next
    // The arrays take two bytes each from offset 8 on, so object 124 already starts at 256, too
    // far for a one-byte offset.
    b.offsetSize = 2;
    for (int i = 0; i < 129; ++i)
      b.objects.push_back(i < 128 ? bytes({0xA1, i + 1}) : bytes({0xA0}));
    add("binary nested 129 deep", b.bytes(), "nesting deeper than 128");
  }
  {
    // 27 arrays each holding the next one twice: 150 bytes that describe 2^27 leaves.
    Binary b;
    for (int i = 0; i < 26; ++i) b.objects.push_back(bytes({0xA2, i + 1, i + 1}));
    b.objects.push_back(bytes({0x09}));
    // Header 8, objects 79, offset table 27 and trailer 32 make 146 bytes. An EXPECT is used
    // because gtest's ASSERT macros need a function that returns void.
    EXPECT_LE(b.bytes().size(), 150u);
    add("shared references that expand", b.bytes(), "expands");
  }
  // XML.
  add("not a property list", "<hello>", "line 1: unknown element <hello>");
  // Text that does not begin with a tag is read as the old text form, where the first word is
  // taken as a key.
  add("two words", "hello world", "line 1: '=' or ';' was expected after the key");
  add("unterminated string", "<plist><string>abc", "unterminated <string>");
  // The line named is the one where the dict opens, not the one where the text ends.
  add("unterminated dict", "<plist>\n<dict>\n<key>a</key><true/>\n", "line 2: unterminated <dict>");
  add("unterminated array", "<array><true/>", "unterminated <array>");
  add("unterminated comment", "<plist><!-- x", "unterminated comment");
  // Inside CDATA the closing tag is plain text, so it ends neither the section nor the string.
  add("unterminated CDATA", "<string><![CDATA[x</string>", "unterminated CDATA");
  add("unterminated doctype", "<!DOCTYPE plist [", "unterminated <!DOCTYPE>");
  add("unterminated tag", "<plist version=\"1.0\"", "unterminated <plist>");
  add("unknown entity", "<string>&nbsp;</string>", "unknown entity &nbsp;");
  add("entity declaration",
      "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>",
      "entity declarations");
  add("reference with a letter", "<string>&#1a;</string>", "bad character reference");
  add("unterminated reference", "<string>&#123", "unterminated character reference");
  add("ampersand alone", "<string>a & b</string>", "malformed entity");
  add("xml nested 129 deep", nested("<array>", "</array>", 129), "nesting deeper than 128");
  // 128 dicts are opened, the empty one in the middle is the 129th, and 128 are closed.
  add("dict nested 129 deep",
      nested("<dict><key>k</key>", "", 128) + "<dict/>" + nested("", "</dict>", 128),
      "nesting deeper than 128");
  add("mismatched close", "<array></dict>", "</array> was expected");
  add("close in another case", "<dict></Dict>", "</dict> was expected");
  add("close of a key in another case", "<dict><key>a</KEY><true/></dict>", "</key> was expected");
  add("close of a string in another case", "<string>a</STRING>", "</string> was expected");
  add("key without value", "<dict><key>a</key></dict>", "a value was expected");
  add("value without key", "<dict><string>a</string></dict>", "<key> was expected");
  // The error comes at <true/>: the second <key> is taken as the value of the first, so the next
  // thing due is a key.
  add("two keys, then a value", "<dict><key>a</key><key>b</key><true/></dict>",
      "<key> was expected in <dict>");
  add("unknown element", "<plist><foo/></plist>", "unknown element <foo>");
  add("element inside string", "<string>a<b/></string>", "unexpected element");
  add("text between elements", "<array>x<true/></array>", "a value was expected");
  add("bad integer", "<integer>12a</integer>", "bad <integer> \"12a\"");
  // This is 2^64, and the next case is -2^63 - 1: each is one step outside the accepted range. The
  // hexadecimal cases further down test the same two limits.
  add("integer too large", "<integer>18446744073709551616</integer>", "bad <integer>");
  add("integer too small", "<integer>-9223372036854775809</integer>", "bad <integer>");
  add("empty integer", "<integer/>", "empty <integer>");
  add("bad real", "<real>1.2.3</real>", "bad <real>");
  add("date with a one-digit month", "<date>2001-2-03T00:00:00Z</date>", "bad <date>");
  add("date with a field cut short", "<date>2001-02-03T00:00:0Z</date>", "bad <date>");
  add("date without zone", "<date>2001-01-01T00:00:00</date>", "bad <date>");
  add("text after the zone", "<date>2001-01-01T00:00:00Zx</date>", "bad <date>");
  add("two values in plist", "<plist><true/><true/></plist>", "</plist> was expected");
  add("empty plist", "<plist/>", "holds no value");
  add("plist without value", "<plist></plist>", "holds no value");
  // XML in other encodings: the same errors on the same lines, and bytes that are not in the
  // encoding found.
  add("integer with hexadecimal digits", "<integer>1f</integer>", "bad <integer> \"1f\"");
  add("hexadecimal without digits", "<integer>0x</integer>", "bad <integer> \"0x\"");
  add("hexadecimal with a bad digit", "<integer>0x1g</integer>", "bad <integer>");
  add("hexadecimal too large", "<integer>0x10000000000000000</integer>", "bad <integer>");
  add("hexadecimal too small", "<integer>-0x8000000000000001</integer>", "bad <integer>");
  add("two signs", "<integer>- -1</integer>", "bad <integer>");
  add("blank inside the digits", "<integer>1 2</integer>", "bad <integer>");
  add("blank inside 0x", "<integer>0 x1</integer>", "bad <integer>");
  add("sign alone", "<integer> - </integer>", "bad <integer>");
  add("unsupported encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist/>",
      "line 1: unsupported encoding \"Shift_JIS\"");
  add("UTF-16 declared in one-byte text",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><true/></plist>",
      "declares encoding \"UTF-16\" but is not in it");
  add("US-ASCII with a byte above 0x7F",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<string>caf\xE9</string>",
      "line 2: byte 0xE9 is not in the declared encoding US-ASCII");
  add("byte that windows-1252 leaves undefined",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n\n<string>\x81</string>",
      "line 3: byte 0x81 is not in the declared encoding windows-1252");
  add("error after converted text",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<plist>\n<string>\xE9</strin>",
      "line 3: </string> was expected");
  add("error after converted text with CR LF",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<plist>\r\n\r\n<string>\xE9</strin>",
      "line 4: </string> was expected");
  add("error after UTF-16 with CR LF",
      utf16le("\xFF\xFE", "<plist>\r\n<dict>\r\n<key>a</key><true/>\r\n"),
      "line 2: unterminated <dict>");
  add("unterminated dict in UTF-16", utf16le("\xFF\xFE", "<plist>\n<dict>\n<key>a</key><true/>\n"),
      "line 2: unterminated <dict>");
  add("UTF-16 without a mark, not a property list", utf16le("", "hello world"),
      "line 1: '=' or ';' was expected");
  // The bytes 3D D8 are the high surrogate 0xD83D, with no low one after it.
  add("UTF-16 lone high surrogate", utf16le("\xFF\xFE", "<string>\n\n") + bytes({0x3D, 0xD8}),
      "line 3: bad UTF-16");
  add("UTF-16 lone low surrogate", utf16le("\xFF\xFE", "<string>") + bytes({0x00, 0xDE, 'a', 0}),
      "bad UTF-16");
  // This mark begins with FF FE, which is also the whole UTF-16 mark, so the longer one has to be
  // recognized first.
  add("UTF-32 cut short", bytes({0xFF, 0xFE, 0, 0, '<', 0, 0}), "ends inside a UTF-32");
  add("UTF-32 past U+10FFFF", bytes({0, 0, 0xFE, 0xFF, 0, 0x11, 0, 0}),
      "bad UTF-32: 0x110000 is not a character");
  add("UTF-32 surrogate", bytes({0, 0, 0xFE, 0xFF, 0, 0, 0xD8, 0}), "bad UTF-32");
  return cases;
}

TEST(PlistBroken, EveryBrokenFileGetsAClearError) {
  for (const Broken& c : brokenCases()) {
    SCOPED_TRACE(c.name);
    const plist::ParseResult r = plist::parse(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

TEST(PlistBroken, ANonAsciiByteAnywhereInAnAsciiStringIsRefused) {
  // ASCII strings are tested 8 or 4 bytes at a time, the last load overlapping the one before:
  // the byte at each place of strings around those lengths.
  for (int length = 1; length <= 20; ++length) {
    // The marker's low half holds lengths up to 14; 0x5F says that the length follows, here as the
    // one-byte integer that 0x10 starts.
    const std::string marker = length < 15 ? bytes({0x50 + length}) : bytes({0x5F, 0x10, length});
    const std::string plain(static_cast<std::size_t>(length), 'a');
    // The unchanged string must parse, or the errors below could have another cause.
    EXPECT_TRUE(plist::parse(of({marker + plain}).bytes()).ok) << length;
    for (std::size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      // 0x80 is the lowest byte that is not ASCII: only its top bit is set.
      text[at] = '\x80';
      const plist::ParseResult r = plist::parse(of({marker + text}).bytes());
      EXPECT_NE(r.error.find("non-ASCII"), std::string::npos) << length << "/" << at << r.error;
    }
  }
}

TEST(PlistBroken, EveryCutOfAValidFileIsAnError) {
  // Every prefix of a valid file, in both forms, fails cleanly unless only the final line feed
  // is lost, or the prefix is one word of the old text form short of the binary magic ("bpli" is a
  // string there, as on the platform). The sanitizers see any read outside the bytes.
  plist::Dictionary d{{"a", plist::Array{1, "two", 3.0}},
                      {"b", plist::Data{1, 2, 3}},
                      {"c", "\xE2\x82\xAC"},
                      {"d", plist::Date{5}}};
  for (const std::string& whole : {plist::toXml(d), plist::toBinary(d)}) {
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const std::string cut = whole.substr(0, n);
      const plist::ParseResult r = plist::parse(cut);
      const bool onlySpaceLost = whole.find_first_not_of(" \t\n", n) == std::string::npos;
      // An empty file is an error, so n starts at 1; from six letters on, the text is the whole
      // word "bplist" and no longer passes as a string. Cuts of the XML form begin with '<' and
      // never match.
      const bool word = n > 0 && n < 6 && cut.find_first_not_of("bplist") == std::string::npos;
      EXPECT_EQ(r.ok, onlySpaceLost || word) << n << ": " << r.error;
      // An error text must be there exactly when parsing fails.
      EXPECT_EQ(r.error.empty(), onlySpaceLost || word);
    }
  }
}

}  // namespace
