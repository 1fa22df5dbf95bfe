// The front stage of the XML reader: the file's encoding, and its text in UTF-8.
//
// The encoding is found the way the platform's reader finds it: a byte-order mark (UTF-32 in
// either order, UTF-8, UTF-16 in either order), else UTF-16 when one of the first two bytes is
// zero, else the encoding that the XML declaration names (by the platform's rules for names),
// else UTF-8. Text that is UTF-8 already
// is handed on as it stands; the rest is converted, line feeds and all, so that the reader's line
// numbers are those of the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "plist/numbers.h"
#include "plist/reader.h"
#include "plist/text.h"

namespace plist::detail {

namespace {

enum class Form { Utf8, Ascii, Latin1, Windows1252, MacRoman, Utf16BE, Utf16LE, Utf32BE, Utf32LE };

// windows-1252's bytes 0x80 to 0x9F; 0 where the code page defines no character. Its other bytes
// are those of ISO-8859-1.
constexpr std::uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// MacRoman's bytes 0x80 to 0xFF (0xDB is the euro sign, 0xF0 the maker's logo in the private
// use area).
constexpr std::uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

const char* nameOf(Form form) {
  switch (form) {
    case Form::Ascii:
      return "US-ASCII";
    case Form::Windows1252:
      return "windows-1252";
    default:
      return "";
  }
}

std::string atLine(std::size_t line, const std::string& what) {
  return "line " + numbers::decimal(line) + ": " + what;
}

// The value of the declaration's encoding attribute, found as the platform's reader finds it:
// the bytes open with "<?xml", and before the first '?' or '>' comes "encoding=" right before a
// quote, then the name up to the same quote. Anything else (blanks around '=', no quote, no
// closing quote) is no declaration, and the file is read as UTF-8.
bool declaredEncoding(std::string_view b, std::string_view& name) {
  if (b.substr(0, 5) != "<?xml") return false;
  constexpr std::string_view kAttribute = "encoding=";
  std::size_t at = 5;
  while (at < b.size() && b[at] != '?' && b[at] != '>' && b.substr(at, 9) != kAttribute) ++at;
  if (b.substr(at, 9) != kAttribute) return false;
  at += kAttribute.size();
  if (at >= b.size() || (b[at] != '"' && b[at] != '\'')) return false;
  const std::size_t end = b.find(b[at], at + 1);
  if (end == b.npos) return false;
  name = b.substr(at + 1, end - at - 1);
  return true;
}

// What a declared name resolves to: one of the forms read here, UTF-16 or UTF-32 (which the
// bytes of a declaration cannot be in), or nothing known.
enum class Named { Form, Wide, Unknown };

struct Resolved {
  Named named = Named::Unknown;
  Form form = Form::Utf8;
};

// The name's number after a prefix, read as strtol reads it (blanks, a sign, digits, and
// whatever follows ignored), kept to its low 16 bits as a code page is.
std::uint32_t codePageAfter(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
  const bool negative = i < rest.size() && rest[i] == '-';
  if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) ++i;
  std::uint32_t v = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint32_t>(rest[i] - '0');
  }
  return (negative ? 0 - v : v) & 0xFFFF;
}

Resolved fromCodePage(std::uint32_t page) {
  switch (page) {
    case 65001:
      return {Named::Form, Form::Utf8};
    case 20127:
      return {Named::Form, Form::Ascii};
    case 28591:
      return {Named::Form, Form::Latin1};
    case 1252:
      return {Named::Form, Form::Windows1252};
    case 10000:
      return {Named::Form, Form::MacRoman};
    case 1200:
    case 1201:
    case 65005:
    case 65006:
      return {Named::Wide, Form::Utf8};
    default:
      return {};
  }
}

bool startsNoCase(std::string_view s, std::string_view lowerPrefix) {
  return s.size() >= lowerPrefix.size() &&
         equalsNoCase(s.substr(0, lowerPrefix.size()), lowerPrefix);
}

// The platform's own names and rules: "iso-8859-" and a part number, "cp" or "windows-" and a
// code page number, any name that begins "macintosh", and its table of names (after an
// "x-mac-" prefix), compared ignoring case.
Resolved byOwnRules(std::string_view name) {
  if (startsNoCase(name, "iso-8859-")) {
    if (codePageAfter(name.substr(9)) == 1) return {Named::Form, Form::Latin1};
    return {};
  }
  if (startsNoCase(name, "cp")) return fromCodePage(codePageAfter(name.substr(2)));
  if (startsNoCase(name, "windows-")) return fromCodePage(codePageAfter(name.substr(8)));
  if (startsNoCase(name, "macintosh")) return {Named::Form, Form::MacRoman};
  if (startsNoCase(name, "x-mac-")) name.remove_prefix(6);
  if (equalsNoCase(name, "utf-8")) return {Named::Form, Form::Utf8};
  if (equalsNoCase(name, "us-ascii")) return {Named::Form, Form::Ascii};
  for (std::string_view wide :
       {"utf-16", "utf-16be", "utf-16le", "utf-32", "utf-32be", "utf-32le"}) {
    if (equalsNoCase(name, wide)) return {Named::Wide, Form::Utf8};
  }
  return {};
}

// Whether two names are the same once case and every character that is not an ASCII letter or
// digit are set aside: "UTF8", "utf_8" and "Utf-8" are one name.
bool looselyEqual(std::string_view a, std::string_view b) {
  auto skip = [](std::string_view s, std::size_t i) {
    while (i < s.size() && !((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'z') ||
                             (s[i] >= 'A' && s[i] <= 'Z'))) {
      ++i;
    }
    return i;
  };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t i = skip(a, 0), j = skip(b, 0);
  for (; i < a.size() && j < b.size(); i = skip(a, i + 1), j = skip(b, j + 1)) {
    if (lower(a[i]) != lower(b[j])) return false;
  }
  return i == a.size() && j == b.size();
}

// The aliases that the platform's converter library knows for the encodings read here, matched
// loosely.
Resolved byAlias(std::string_view name) {
  static constexpr struct {
    std::string_view alias;
    Named named;
    Form form;
  } kAliases[] = {
      {"UTF-8", Named::Form, Form::Utf8},
      {"ibm-1208", Named::Form, Form::Utf8},
      {"ibm-1209", Named::Form, Form::Utf8},
      {"ibm-5304", Named::Form, Form::Utf8},
      {"ibm-5305", Named::Form, Form::Utf8},
      {"ibm-13496", Named::Form, Form::Utf8},
      {"ibm-13497", Named::Form, Form::Utf8},
      {"ibm-17592", Named::Form, Form::Utf8},
      {"ibm-17593", Named::Form, Form::Utf8},
      {"windows-65001", Named::Form, Form::Utf8},
      {"cp1208", Named::Form, Form::Utf8},
      {"x-UTF_8J", Named::Form, Form::Utf8},
      {"unicode-1-1-utf-8", Named::Form, Form::Utf8},
      {"unicode-2-0-utf-8", Named::Form, Form::Utf8},
      {"US-ASCII", Named::Form, Form::Ascii},
      {"ASCII", Named::Form, Form::Ascii},
      {"ANSI_X3.4-1968", Named::Form, Form::Ascii},
      {"ANSI_X3.4-1986", Named::Form, Form::Ascii},
      {"ISO_646.irv:1991", Named::Form, Form::Ascii},
      {"iso_646.irv:1983", Named::Form, Form::Ascii},
      {"ISO646-US", Named::Form, Form::Ascii},
      {"us", Named::Form, Form::Ascii},
      {"csASCII", Named::Form, Form::Ascii},
      {"iso-ir-6", Named::Form, Form::Ascii},
      {"cp367", Named::Form, Form::Ascii},
      {"ascii7", Named::Form, Form::Ascii},
      {"646", Named::Form, Form::Ascii},
      {"windows-20127", Named::Form, Form::Ascii},
      {"ibm-367", Named::Form, Form::Ascii},
      {"IBM367", Named::Form, Form::Ascii},
      {"ISO-8859-1", Named::Form, Form::Latin1},
      {"ibm-819", Named::Form, Form::Latin1},
      {"IBM819", Named::Form, Form::Latin1},
      {"cp819", Named::Form, Form::Latin1},
      {"latin1", Named::Form, Form::Latin1},
      {"8859_1", Named::Form, Form::Latin1},
      {"csISOLatin1", Named::Form, Form::Latin1},
      {"iso-ir-100", Named::Form, Form::Latin1},
      {"ISO_8859-1:1987", Named::Form, Form::Latin1},
      {"l1", Named::Form, Form::Latin1},
      {"819", Named::Form, Form::Latin1},
      {"windows-1252", Named::Form, Form::Windows1252},
      {"ibm-5348", Named::Form, Form::Windows1252},
      {"ibm-5348_P100-1997", Named::Form, Form::Windows1252},
      {"cp1252", Named::Form, Form::Windows1252},
      {"ibm-1252", Named::Form, Form::Windows1252},
      {"macintosh", Named::Form, Form::MacRoman},
      {"mac", Named::Form, Form::MacRoman},
      {"csMacintosh", Named::Form, Form::MacRoman},
      {"x-mac-roman", Named::Form, Form::MacRoman},
      {"macroman", Named::Form, Form::MacRoman},
      {"UTF-16", Named::Wide, Form::Utf8},
      {"UTF-16BE", Named::Wide, Form::Utf8},
      {"UTF-16LE", Named::Wide, Form::Utf8},
      {"ucs-2", Named::Wide, Form::Utf8},
      {"unicode", Named::Wide, Form::Utf8},
      {"UTF-32", Named::Wide, Form::Utf8},
      {"UTF-32BE", Named::Wide, Form::Utf8},
      {"UTF-32LE", Named::Wide, Form::Utf8},
      {"ucs-4", Named::Wide, Form::Utf8},
  };
  for (const auto& a : kAliases) {
    if (looselyEqual(name, a.alias)) return {a.named, a.form};
  }
  return {};
}

// The form of the bytes and the length of its byte-order mark; false with `error` set when the
// declaration names an encoding that this reader does not take or that the bytes cannot be in.
bool detect(std::string_view b, Form& form, std::size_t& skip, std::string& error) {
  auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
  skip = 0;
  form = Form::Utf8;
  using namespace std::string_view_literals;
  if (starts("\0\0\xFE\xFF"sv)) {
    form = Form::Utf32BE, skip = 4;
  } else if (starts("\xFF\xFE\0\0"sv)) {
    form = Form::Utf32LE, skip = 4;
  } else if (starts("\xEF\xBB\xBF"sv)) {
    skip = 3;
  } else if (starts("\xFE\xFF"sv)) {
    form = Form::Utf16BE, skip = 2;
  } else if (starts("\xFF\xFE"sv)) {
    form = Form::Utf16LE, skip = 2;
  } else if (b.size() >= 2 && (b[0] == '\0' || b[1] == '\0')) {
    // UTF-16 without a mark: the zero byte is the high half of '<', which tells the order.
    form = b[0] == '\0' ? Form::Utf16BE : Form::Utf16LE;
  } else if (std::string_view name; declaredEncoding(b, name)) {
    Resolved r = byOwnRules(name);
    if (r.named == Named::Unknown) r = byAlias(name);
    if (r.named == Named::Form) {
      form = r.form;
      return true;
    }
    if (r.named == Named::Wide) {
      // Its own declaration, read one byte a character, shows that the file is not in it.
      error = atLine(1, "the file declares encoding \"" + shown(name) + "\" but is not in it");
    } else {
      error = atLine(1, "unsupported encoding \"" + shown(name) + "\"");
    }
    return false;
  }
  return true;
}

// Reads the characters of the bytes one by one, counting lines for its errors.
class Decoder {
 public:
  Decoder(Form form, std::string_view bytes)
      : form_(form),
        p_(reinterpret_cast<const std::uint8_t*>(bytes.data())),
        end_(p_ + bytes.size()) {}

  bool done() const { return p_ == end_; }
  std::size_t line() const { return line_; }

  // The next character; false with `why` set when the bytes do not hold one.
  bool next(std::uint32_t& cp, std::string& why) {
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    switch (form_) {
      case Form::Utf16BE:
      case Form::Utf16LE: {
        if (left < 2) return fail(why, "the file ends inside a UTF-16 character");
        cp = unit16(p_);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(why, "bad UTF-16: unpaired surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          const std::uint32_t low = left >= 4 ? unit16(p_ + 2) : 0;
          if (low < 0xDC00 || low > 0xDFFF) return fail(why, "bad UTF-16: unpaired surrogate");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p_ += 2;
        }
        p_ += 2;
        break;
      }
      case Form::Utf32BE:
      case Form::Utf32LE: {
        if (left < 4) return fail(why, "the file ends inside a UTF-32 character");
        cp = form_ == Form::Utf32BE ? std::uint32_t{p_[0]} << 24 | std::uint32_t{p_[1]} << 16 |
                                          std::uint32_t{p_[2]} << 8 | p_[3]
                                    : std::uint32_t{p_[3]} << 24 | std::uint32_t{p_[2]} << 16 |
                                          std::uint32_t{p_[1]} << 8 | p_[0];
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          return fail(why, "bad UTF-32: " + hex(cp) + " is not a character");
        }
        p_ += 4;
        break;
      }
      default: {
        const std::uint8_t b = *p_;
        cp = b;
        if (b >= 0x80) {
          if (form_ == Form::MacRoman) {
            cp = kMacRoman[b - 0x80];
          } else if (form_ == Form::Windows1252 && b < 0xA0) {
            cp = kWindows1252[b - 0x80];
          }
          if (form_ == Form::Ascii || cp == 0) {
            return fail(why,
                        "byte " + hex(b) + " is not in the declared encoding " + nameOf(form_));
          }
        }
        ++p_;
      }
    }
    line_ += cp == '\n';
    return true;
  }

 private:
  static bool fail(std::string& why, std::string what) {
    why = std::move(what);
    return false;
  }

  std::uint32_t unit16(const std::uint8_t* q) const {
    return form_ == Form::Utf16BE ? std::uint32_t{q[0]} << 8 | q[1]
                                  : std::uint32_t{q[1]} << 8 | q[0];
  }

  static std::string hex(std::uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
      s.insert(s.begin(), kDigits[v & 0xF]);
      v >>= 4;
    } while (v);
    if (s.size() % 2) s.insert(s.begin(), '0');
    return "0x" + s;
  }

  Form form_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t line_ = 1;
};

std::size_t utf8Length(std::uint32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Converts in two passes: the first checks every character and measures the UTF-8 text (at most
// three times the bytes: one byte of windows-1252 or MacRoman may become three), so that the
// second writes it into one allocation of the right size.
bool convert(Form form, std::string_view bytes, std::string& out, std::string& error) {
  std::uint64_t size = 0;
  std::uint32_t cp = 0;
  std::string why;
  for (Decoder d(form, bytes); !d.done();) {
    if (!d.next(cp, why)) {
      error = atLine(d.line(), why);
      return false;
    }
    size += utf8Length(cp);
  }
  if (size > out.max_size()) {
    error = "the file is too large to convert to UTF-8";
    return false;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  for (Decoder d(form, bytes); !d.done();) {
    d.next(cp, why);
    base::appendUtf8(out, cp);
  }
  return true;
}

}  // namespace

bool xmlUtf8(std::string_view bytes, std::string& converted, std::string_view& text,
             std::string& error) {
  Form form;
  std::size_t skip;
  if (!detect(bytes, form, skip, error)) return false;
  bytes.remove_prefix(skip);
  // The platform's converter sets aside a last byte that does not make a whole UTF-16 unit.
  if ((form == Form::Utf16BE || form == Form::Utf16LE) && bytes.size() % 2) bytes.remove_suffix(1);
  const bool oneByte = form == Form::Ascii || form == Form::Latin1 || form == Form::Windows1252 ||
                       form == Form::MacRoman;
  if (form == Form::Utf8 || (oneByte && std::all_of(bytes.begin(), bytes.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x80;
                             }))) {
    text = bytes;  // UTF-8 already: no copy
    return true;
  }
  if (!convert(form, bytes, converted, error)) return false;
  text = converted;
  return true;
}

}  // namespace plist::detail
