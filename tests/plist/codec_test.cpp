// Round trips through both writers, the XML layout, and what the XML reader accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "plist/plist.h"
#include "tests/support/entry.h"

namespace {

using plist::Array;
using plist::Data;
using plist::Date;
using plist::Dictionary;
using plist::Value;

std::string allBytes() {
  std::string s;
  for (std::uint32_t cp = 1; cp < 0x80; ++cp) s += static_cast<char>(cp);
  return s;
}

struct Case {
  const char* name;
  Value value;
};

std::vector<Case> roundTripCases() {
  Dictionary mixed;
  mixed["b"] = true;
  mixed["f"] = false;
  mixed["i"] = -42;
  mixed["r"] = 0.1;
  mixed["s"] = "text";
  mixed["d"] = Date{-1234567.0};
  mixed["x"] = Data{0, 1, 2, 255};
  mixed["a"] = Array{Value(1), Value("two"), Value(Array{}), Value(Dictionary{})};
  Dictionary shared;  // equal strings as keys and values, shared in the binary form
  for (int i = 0; i < 40; ++i) shared["k" + std::to_string(i)] = i % 2 ? "k1" : "same";
  Value deep = Value(Array{});
  for (int i = 1; i < plist::kMaxDepth; ++i) deep = Value(Array{deep});
  Data big(1000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  Array many;
  for (int i = 0; i < 70000; ++i) many.emplace_back(i);
  return {
      {"empty dict", Value()},
      {"mixed", Value(mixed)},
      {"int64 min", Value(std::numeric_limits<std::int64_t>::min())},
      {"int64 max", Value(std::numeric_limits<std::int64_t>::max())},
      {"uint64 max", Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max())},
      {"above int64", Value::unsignedInteger(std::uint64_t{1} << 63)},
      {"integer sizes",
       Value(Array{Value(255), Value(256), Value(65536), Value(std::int64_t{1} << 32)})},
      {"reals", Value(Array{Value(-0.0), Value(1e300), Value(5e-324), Value(1.0 / 3),
                            Value(std::numeric_limits<double>::infinity()),
                            Value(-std::numeric_limits<double>::infinity()),
                            Value(std::numeric_limits<double>::quiet_NaN())})},
      {"whole-second dates", Value(Array{Value(Date{0}), Value(Date{-978307200}),
                                         Value(Date{-63113904000}), Value(Date{252423993599})})},
      {"markup in strings", Value(Array{Value("a & b < c > d ]]> e"), Value("&amp; &#13; <!--")})},
      {"line ends", Value(Array{Value("cr\r"), Value("crlf\r\n"), Value("lf\n"), Value("\ttab")})},
      {"control characters", Value(allBytes())},
      {"unicode",
       Value(Array{Value("caf\xC3\xA9"), Value("\xE2\x82\xAC"), Value("\xF0\x9F\x98\x80 pair"),
                   Value("\xEF\xBF\xBE\xEF\xBF\xBF"), Value(std::string("nul\0in", 6))})},
      {"unicode keys", Value(Dictionary{{"\xEF\xBC\xA1", 1}, {"\xF0\x9F\x98\x80", 2}, {"a", 3}})},
      {"unicode keys and texts", Value(Dictionary{{"caf\xC3\xA9", "\xF0\x9F\x98\x80 pair"},
                                                  {"\xEF\xBC\xA1", "plain"},
                                                  {"a", "\xC3\xA0 plus tard"}})},
      {"empty string and data", Value(Array{Value(""), Value(Data{})})},
      {"shared strings", Value(shared)},
      {"128 levels", deep},
      {"data over many lines", Value(big)},
      {"wide references", Value(many)},
  };
}

TEST(PlistCodec, BothWritersRoundTrip) {
  for (const Case& c : roundTripCases()) {
    SCOPED_TRACE(c.name);
    const std::string xml = plist::toXml(c.value);
    const plist::ParseResult fromXml = plist::parse(xml);
    ASSERT_TRUE(fromXml.ok) << fromXml.error;
    EXPECT_TRUE(fromXml.value == c.value);
    const std::string bin = plist::toBinary(c.value);
    const plist::ParseResult fromBin = plist::parse(bin);
    ASSERT_TRUE(fromBin.ok) << fromBin.error;
    EXPECT_TRUE(fromBin.value == c.value);
  }
}

TEST(PlistCodec, BinaryWriterSharesRepeatedStrings) {
  // A list of dictionaries with the same keys and a repeated long value: each text once.
  const std::string text(60, 'x');
  Array rows;
  for (int i = 0; i < 100; ++i) rows.emplace_back(Dictionary{{"cell", text}, {"label", i}});
  const std::string bin = plist::toBinary(Value(rows));
  EXPECT_LT(bin.size(), 3 * text.size() + 100 * 15);  // unshared, the texts alone take 6,000
  EXPECT_TRUE(plist::parse(bin).value == Value(rows));
}

TEST(PlistCodec, XmlLayoutIsThePlatforms) {
  Dictionary d;
  d["z"] = Array{};
  d["b"] = true;
  d["a"] = Dictionary{{"n", -7}, {"r", 0.5}, {"e", Dictionary{}}};
  d["d"] = Date{0};
  d["x"] = Data{'h', 'i'};
  d["s"] = "<&>";
  d["f"] = false;
  EXPECT_EQ(plist::toXml(Value(d)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>a</key>\n"
            "\t<dict>\n"
            "\t\t<key>e</key>\n"
            "\t\t<dict/>\n"
            "\t\t<key>n</key>\n"
            "\t\t<integer>-7</integer>\n"
            "\t\t<key>r</key>\n"
            "\t\t<real>0.5</real>\n"
            "\t</dict>\n"
            "\t<key>b</key>\n"
            "\t<true/>\n"
            "\t<key>d</key>\n"
            "\t<date>2001-01-01T00:00:00Z</date>\n"
            "\t<key>f</key>\n"
            "\t<false/>\n"
            "\t<key>s</key>\n"
            "\t<string>&lt;&amp;&gt;</string>\n"
            "\t<key>x</key>\n"
            "\t<data>\n"
            "\taGk=\n"
            "\t</data>\n"
            "\t<key>z</key>\n"
            "\t<array/>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(PlistCodec, RealsCarrySeventeenDigitsAndCarriageReturnsAreReferences) {
  const std::string xml = plist::toXml(Value(Array{Value(0.1), Value("a\rb"), Value("\x01")}));
  EXPECT_NE(xml.find("<real>0.10000000000000001</real>"), std::string::npos);
  EXPECT_NE(xml.find("<string>a&#13;b</string>"), std::string::npos);
  EXPECT_NE(xml.find("<string>&#1;</string>"), std::string::npos);
}

TEST(PlistCodec, DataLinesShortenWithIndentation) {
  const Value v(Array{Value(Data(100, 0xAB))});  // one tab in: 68 characters a line
  const std::string xml = plist::toXml(v);
  const std::size_t start = xml.find("<data>\n") + 7;
  const std::size_t lineEnd = xml.find('\n', start);
  EXPECT_EQ(xml.substr(start, 2), "\tq");
  EXPECT_EQ(lineEnd - start, 1u + 68u);
}

TEST(PlistCodec, DictionariesIterateInUtf16Order) {
  // U+FF21 is one unit (0xFF21); U+1F600 is the pair D83D DE00 and so sorts before it,
  // although its UTF-8 bytes sort after.
  const Dictionary d{{"\xEF\xBC\xA1", 1}, {"\xF0\x9F\x98\x80", 2}, {"b", 3}, {"B", 4}, {"ba", 5}};
  std::vector<std::string> keys;
  for (const auto& e : d) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "b", "ba", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
  const plist::ParseResult r = plist::parse(plist::toBinary(Value(d)));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.value == Value(d));
}

TEST(PlistCodec, KeyOrderIsUtf16OrderOnAnyText) {
  // Strings built from a few code points of each UTF-8 length, sharing prefixes, against the
  // order of their UTF-16 encodings.
  const std::vector<std::u16string> pieces = {u"a",          u"b",         u"+1555",  u"\u00e9",
                                              u"\u07ff",     u"\u4e2d",    u"\ue000", u"\uffee",
                                              u"\U0001F600", u"\U0010FFFD"};
  auto utf8 = [](const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      std::uint32_t cp = s[i];
      if (cp >= 0xD800 && cp <= 0xDBFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    return out;
  };
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  std::vector<std::u16string> texts;
  for (int i = 0; i < 400; ++i) {
    std::u16string t = i > 0 && next() % 2 ? texts[next() % texts.size()] : u"";
    for (std::uint32_t k = next() % 4; k > 0; --k) t += pieces[next() % pieces.size()];
    texts.push_back(t);
  }
  const plist::Utf16Less less;
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      ASSERT_EQ(less(utf8(a), utf8(b)), a < b) << utf8(a) << " / " << utf8(b);
    }
  }
}

TEST(PlistCodec, XmlDatesAreWholeSecondsWithTheirYearAsItIs) {
  const double far = static_cast<double>(std::int64_t{1} << 55);  // about a billion years
  const struct {
    double seconds;
    const char* written;
    double readBack;
  } cases[] = {
      {0.7, "2001-01-01T00:00:00Z", 0},
      {-0.5, "2000-12-31T23:59:59Z", -1},
      {-978307200, "1970-01-01T00:00:00Z", -978307200},
      {326438640000, "12345-06-07T00:00:00Z", 326438640000},
      {-63145526400, "0000-01-01T00:00:00Z", -63145526400},
      {-63177062400, "-0001-01-01T00:00:00Z", -63177062400},
      {1e20, nullptr, far},
      {-1e20, nullptr, -far},
      {std::numeric_limits<double>::quiet_NaN(), "2001-01-01T00:00:00Z", 0},
  };
  for (const auto& c : cases) {
    const std::string xml = plist::toXml(Value(Date{c.seconds}));
    if (c.written) {
      EXPECT_NE(xml.find(std::string("<date>") + c.written + "</date>"), std::string::npos) << xml;
    }
    const plist::ParseResult back = plist::parse(xml);
    ASSERT_TRUE(back.ok) << xml;
    EXPECT_EQ(back.value, Value(Date{c.readBack})) << xml;
  }
}

TEST(PlistCodec, XmlReaderAcceptsTheFormsOfXml) {
  struct Accepts {
    const char* name;
    std::string xml;
    Value expected;
  };
  const std::vector<Accepts> cases = {
      {"bom, declaration, doctype, comments",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- hi -->\n<!DOCTYPE plist SYSTEM \"x\">\n"
       "<plist version=\"1.0\"><!-- c --><string>a</string><!-- d --></plist>\n\n",
       Value("a")},
      {"no plist element", "  <integer> 12 </integer>  ", Value(12)},
      {"entities and references", "<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x20AC;</string>",
       Value("<>&\"'AB\xE2\x82\xAC")},
      {"cdata and comments inside text", "<string>a<![CDATA[<&]]>b<!-- x -->c</string>",
       Value("a<&bc")},
      {"line ends keep their bytes", "<string>a\r\nb\rc<![CDATA[\r\n]]></string>",
       Value("a\r\nb\rc\r\n")},
      {"empty elements", "<array><string/><dict/><array/><data/><true></true></array>",
       Value(Array{Value(""), Value(Dictionary{}), Value(Array{}), Value(Data{}), Value(true)})},
      {"duplicate keys: the last wins",
       "<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>",
       Value(Dictionary{{"k", 2}})},
      {"keys out of order and repeated: sorted, the last wins",
       "<dict><key>c</key><integer>1</integer><key>a</key><integer>2</integer>"
       "<key>c</key><integer>3</integer><key>b</key><integer>4</integer>"
       "<key>a</key><integer>5</integer></dict>",
       Value(Dictionary{{"a", 5}, {"b", 4}, {"c", 3}})},
      {"integer forms",
       "<array><integer>-9223372036854775808</integer><integer>+5</integer>"
       "<integer>18446744073709551615</integer></array>",
       Value(Array{Value(std::numeric_limits<std::int64_t>::min()), Value(5),
                   Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max())})},
      {"real forms", "<array><real>1e3</real><real>-2</real><real>-INF</real></array>",
       Value(Array{Value(1000.0), Value(-2.0), Value(-std::numeric_limits<double>::infinity())})},
      {"data with spaces", "<data>\n  aGVs\n  bG8=\n</data>", Value(Data{'h', 'e', 'l', 'l', 'o'})},
      {"date", "<date>2026-12-18T15:48:49Z</date>", Value(Date{819301729})},
      {"doctype internal subset without entities",
       "<!DOCTYPE plist [ <!ELEMENT plist ANY> ]><plist><true/></plist>", Value(true)},
  };
  for (const Accepts& c : cases) {
    SCOPED_TRACE(c.name);
    const plist::ParseResult r = plist::parse(c.xml);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value == c.expected);
  }
}

// A table's entries laid out as the writers lay them out are read in place; every other layout
// of the same entry must read as it always did.
TEST(PlistCodec, DictionaryEntriesReadAlikeInEveryLayout) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::string entries;
    Dictionary expected;
  } cases[] = {
      {"as written",
       "\n\t<key>a</key>\n\t<string>1</string>\n\t<key>b</key>\n\t<real>2.5</real>\n",
       {{"a", "1"}, {"b", 2.5}}},
      {"an entity in the key", "<key>a&amp;b</key><string>1</string>", {{"a&b", "1"}}},
      {"CDATA in the key", "<key>a<![CDATA[<]]></key><string>1</string>", {{"a<", "1"}}},
      {"a comment between key and value", "<key>a</key><!-- c --><string>1</string>", {{"a", "1"}}},
      {"an entity in the value", "<key>a</key><string>&lt;</string>", {{"a", "<"}}},
      {"an empty value",
       "<key>a</key><string/><key>b</key><string></string>",
       {{"a", ""}, {"b", ""}}},
      {"an empty key", "<key/><string>1</string><key></key><string>2</string>", {{"", "2"}}},
      {"a byte-order mark in the key",
       "<key>\xEF\xBB\xBF"
       "a</key><string>1</string>",
       {{"a", "1"}}},
      {"another value",
       "<key>a</key><integer>1</integer><key>b</key><true/>",
       {{"a", 1}, {"b", true}}},
      {"out of order and repeated",
       "<key>b</key><string>1</string><key>a</key><string>2</string>"
       "<key>b</key><string>3</string>",
       {{"a", "2"}, {"b", "3"}}},
      // U+FF21 comes before U+1F600 in bytes and after it in UTF-16, past a common prefix.
      {"keys beyond ASCII",
       "<key>x\xEF\xBC\xA1</key><string>1</string>"
       "<key>x\xF0\x9F\x98\x80</key><string>2</string>",
       {{"x\xF0\x9F\x98\x80", "2"}, {"x\xEF\xBC\xA1", "1"}}},
      {"reals as the platform reads them",
       "<key>a</key><real> 1e3 </real><key>b</key><real>+inf</real><key>c</key><real>1e999</real>"
       "<key>d</key><real>&#49;.5</real><key>e</key><real>\xC2\xA0"
       "7</real>",
       {{"a", 1000.0}, {"b", inf}, {"c", inf}, {"d", 1.5}, {"e", 7.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const plist::ParseResult r = plist::parse("<dict>" + c.entries + "</dict>");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value == Value(c.expected));
  }
  const plist::ParseResult zero = plist::parse("<dict><key>z</key><real>-0</real></dict>");
  ASSERT_TRUE(zero.ok) << zero.error;
  EXPECT_TRUE(std::signbit(*zero.value.asDictionary()->find("z")->second.asReal()));
  const plist::ParseResult bad = plist::parse("<dict>\n<key>a</key><real>1x</real></dict>");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "line 2: bad <real> \"1x\"");
}

TEST(PlistDictionary, CopiesKeepTheirEntriesWhenTheOriginalChanges) {
  const Dictionary original{{"a", 1}, {"t", Value(Dictionary{{"x", "y"}})}};
  const struct {
    const char* name;
    void (*change)(Dictionary&);
  } changes[] = {
      {"set", [](Dictionary& d) { d["a"] = 2; }},
      {"add", [](Dictionary& d) { d["b"] = 3; }},
      {"erase", [](Dictionary& d) { d.erase("a"); }},
      {"through an iterator", [](Dictionary& d) { d.begin()->second = "changed"; }},
      {"inside a table", [](Dictionary& d) { (*d["t"].asDictionary())["x"] = "z"; }},
      {"clear", [](Dictionary& d) { d.clear(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    Dictionary copy = original;
    c.change(copy);
    EXPECT_NE(copy, original);
    EXPECT_EQ(original, (Dictionary{{"a", 1}, {"t", Value(Dictionary{{"x", "y"}})}}));
  }
}

// Large tables against std::map: adding, replacing and removing entries anywhere (so that runs
// of entries are cut and dropped), with copies taken along the way that must keep what they
// held, and iteration both ways.
TEST(PlistDictionary, LargeTablesBehaveAsAMapAndCopiesKeepTheirEntries) {
  using Model = std::map<std::string, std::string, plist::Utf16Less>;
  const auto same = [](const Dictionary& d, const Model& m) {
    if (d.size() != m.size()) return false;
    auto it = m.begin();
    for (const auto& [k, v] : d) {
      if (k != it->first || *v.asString() != it->second) return false;
      ++it;
    }
    auto back = m.rbegin();
    for (auto r = d.rbegin(); r != d.rend(); ++r, ++back) {
      if (r->first != back->first) return false;
    }
    for (const auto& [k, v] : m) {
      if (d.count(k) != 1 || *testing_support::entryOf(d, k).asString() != v) return false;
    }
    return true;
  };
  Dictionary d;
  Model m;
  std::vector<std::pair<Dictionary, Model>> copies;
  std::uint32_t x = 12345;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int step = 0; step < 20000; ++step) {
    const std::string key = "+1555" + std::to_string(next() % 3000);
    switch (next() % 4) {
      case 0:
      case 1:
        d[key] = std::to_string(step);
        m[key] = std::to_string(step);
        break;
      case 2:
        EXPECT_EQ(d.erase(key), m.erase(key));
        break;
      default:
        if (auto found = d.find(key); found != d.end()) {
          const auto following = std::next(m.find(key));
          const auto after = d.erase(found);
          if (following == m.end()) {
            ASSERT_TRUE(after == d.end());
          } else {
            ASSERT_EQ(after->first, following->first);
          }
          m.erase(key);
        }
    }
    if (step % 2500 == 0) copies.emplace_back(d, m);
  }
  EXPECT_TRUE(same(d, m));
  for (const auto& [copy, model] : copies) EXPECT_TRUE(same(copy, model));
  EXPECT_EQ(Dictionary(d), d);
  // A change in the first, a middle or the last run of entries makes the copy unequal, and
  // changing it back makes it equal, though it no longer shares every run.
  for (std::size_t at : {std::size_t{0}, d.size() / 2, d.size() - 1}) {
    Dictionary changed = d;
    const std::string key = std::next(std::as_const(changed).begin(), at)->first;
    const Value was = testing_support::entryOf(changed, key);
    changed[key] = "other";
    EXPECT_NE(changed, d) << at;
    EXPECT_NE(Value(changed), Value(d)) << at;
    changed[key] = was;
    EXPECT_EQ(changed, d) << at;
  }
  while (!d.empty()) d.erase(d.begin());
  EXPECT_TRUE(d.begin() == d.end());
}

TEST(PlistCodec, XmlSizeIsTheLengthOfTheXmlForm) {
  Dictionary table;
  for (int i = 0; i < 50; ++i) table["+1555" + std::to_string(1000 + i)] = std::to_string(i);
  const Dictionary cases[] = {
      {},
      {{"count", "3"}, {"table", Value(table)}, {"empty", Value(Dictionary{})}},
      {{"markup & \r\x01 \xFF", "<a> caf\xC3\xA9"},
       {"deep", Value(Array{Value(Array{Value(Data(200, 7))}), Value(-0.0), Value(Date{1e9})})},
       {"n", Value(plist::Integer{-5, false})}},
  };
  for (const Dictionary& d : cases) EXPECT_EQ(plist::xmlSize(d), plist::toXml(d).size());

  // A text's own length as written: each form of escape, against the text written as a value.
  const std::size_t emptyString = plist::toXml(Value(std::string())).size();
  for (const std::string& text : {std::string(), std::string("+15550100001"), std::string("&<>"),
                                  std::string("\r\x01\x1F\t\n"), std::string("\xFF\xC3"),
                                  std::string("caf\xC3\xA9 \xEF\xBF\xBE \xF0\x9F\x98\x80")}) {
    EXPECT_EQ(plist::xmlTextSize(text), plist::toXml(Value(text)).size() - emptyString) << text;
  }
}

TEST(PlistCodec, XmlEscapesAtEveryPlaceOfAText) {
  // Plain text goes out 8 bytes at a time and its last few as the 8 that end it: each kind of
  // character at each place of texts around those lengths, as a key, a value and counted.
  const std::pair<std::string, std::string> kinds[] = {{"&", "&amp;"},
                                                       {"<", "&lt;"},
                                                       {">", "&gt;"},
                                                       {"\r", "&#13;"},
                                                       {"\x01", "&#1;"},
                                                       {"\t", "\t"},
                                                       {"\n", "\n"},
                                                       {"\xC3\xA9", "\xC3\xA9"},
                                                       {"\xFF", "\xEF\xBF\xBD"},
                                                       {"\xEF\xBF\xBF", "&#65535;"}};
  for (const auto& [raw, written] : kinds) {
    for (std::size_t length = 1; length <= 18; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a'), expected(length, 'a');
        text.replace(at, 1, raw);
        expected.replace(at, 1, written);
        const std::string xml = plist::toXml(Dictionary{{text, text}});
        EXPECT_NE(xml.find("\t<key>" + expected + "</key>\n\t<string>" + expected + "</string>\n"),
                  std::string::npos)
            << length << "/" << at << ": " << xml;
        EXPECT_EQ(plist::xmlTextSize(text), expected.size()) << length << "/" << at;
      }
    }
  }
}

// A buffer handed to the writer is written into while its room lasts, and grows when it ends.
TEST(PlistCodec, XmlWriterWritesIntoTheBufferItIsGiven) {
  Dictionary d{{"reply", std::string(3000, '&')}, {"n", "1"}};
  const std::string xml = plist::toXml(d);
  plist::Bytes room;
  room.resize(xml.size());  // just enough: the 8 bytes a byte may take must not make it grow
  const char* const at = room.data();
  plist::Bytes written = plist::xmlBytes(d, std::move(room));
  EXPECT_EQ(written.view(), xml);
  EXPECT_EQ(written.data(), at);
  plist::Bytes small;
  small.resize(16);
  EXPECT_EQ(plist::xmlBytes(d, std::move(small)).view(), xml);
}

TEST(PlistCodec, BinaryReaderReadsEveryKindAtEveryWidth) {
  // Hand-made: a set, a UID, a 16-byte integer, a 4-byte real and a UTF-16 string with a
  // surrogate pair, with every reference size and offset size from 1 to 8 bytes.
  auto be = [](std::string& s, std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) s += static_cast<char>(i < 8 ? v >> (8 * i) : 0);
  };
  auto chars = [](std::initializer_list<int> list) {
    std::string s;
    for (int x : list) s += static_cast<char>(x);
    return s;
  };
  const Value expected(Array{Value(Array{Value(0x1234)}), Value(0x1234),
                             Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max()),
                             Value(1.5), Value("h\xF0\x9F\x98\x80")});
  for (unsigned refSize = 1; refSize <= 8; ++refSize) {
    for (unsigned offsetSize = 1; offsetSize <= 8; ++offsetSize) {
      std::string array = chars({0xA5}), set = chars({0xC1});
      for (int i = 1; i <= 5; ++i) be(array, static_cast<std::uint64_t>(i), refSize);
      be(set, 2, refSize);
      const std::vector<std::string> objects = {
          array,
          set,
          chars({0x81, 0x12, 0x34}),  // UID 0x1234
          chars({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
          chars({0x22, 0x3F, 0xC0, 0, 0}),                 // 1.5f
          chars({0x63, 0, 'h', 0xD8, 0x3D, 0xDE, 0x00})};  // "h" U+1F600
      std::string b = "bplist00";
      std::vector<std::size_t> offsets;
      for (const std::string& o : objects) {
        offsets.push_back(b.size());
        b += o;
      }
      const std::size_t table = b.size();
      for (std::size_t o : offsets) be(b, o, offsetSize);
      b.append(6, '\0');
      b += static_cast<char>(offsetSize);
      b += static_cast<char>(refSize);
      be(b, objects.size(), 8);
      be(b, 0, 8);
      be(b, table, 8);
      const plist::ParseResult r = plist::parse(b);
      ASSERT_TRUE(r.ok) << refSize << "/" << offsetSize << ": " << r.error;
      EXPECT_TRUE(r.value == expected) << refSize << "/" << offsetSize;
    }
  }
}

}  // namespace
