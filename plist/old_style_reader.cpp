// Reading the old text form of property lists: `{ key = value; }`, `( a, b )`, `<0fa8>` and
// strings, quoted or not, with comments wherever blanks may stand. The platform's reader takes it
// when a text is not XML; every value in it is a dictionary, an array, data or a string.
//
// The reader keeps the platform's reader's course exactly, its recoveries included: an array
// ends at the first element that does not read, and is kept when a ')' stands where that element
// stopped; a dictionary without braces (the strings-file form) is read when a string at the top
// has text after it, and whatever follows its last entry is not read.
#include <cstdint>
#include <cstring>

#include "plist/numbers.h"
#include "plist/reader.h"
#include "plist/text.h"

namespace plist::detail {

namespace {

// The characters of an unquoted string, and the blanks (comments aside).
struct Classes {
  bool bare[256];
  bool blank[256];
  constexpr Classes() : bare(), blank() {
    for (int c = 0; c < 256; ++c) {
      bare[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
      blank[c] = (c >= 9 && c <= 13) || c == ' ';
    }
  }
};
constexpr Classes kClass;

// The line and paragraph separators, U+2028 and U+2029, which count as blanks too.
bool separatorAt(const char* p, const char* end) {
  return end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xE2 &&
         static_cast<unsigned char>(p[1]) == 0x80 &&
         (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9);
}

// The NeXTSTEP character set's upper half (bytes 0x80 to 0xFD; 0xFE and 0xFF have no character),
// which octal escapes are read in.
constexpr std::uint16_t kNextStep[126] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB,
    0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3,
    0x2044, 0x00A5, 0x0192, 0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB,
    0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,
    0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD,
    0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x0141, 0x00D8, 0x0152, 0x00BA,
    0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD,
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF};

std::uint32_t fromNextStep(std::uint32_t byte) {
  if (byte < 0x80) return byte;
  return byte - 0x80 < 126 ? kNextStep[byte - 0x80] : 0;  // no character: U+0000
}

int hexValue(std::uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Text built from UTF-16 code units, as escapes give them: a pair of halves makes one character,
// a half alone becomes U+FFFD (UTF-8 cannot carry it).
class Units {
 public:
  explicit Units(std::string& out) : out_(out) {}
  ~Units() { flush(); }

  void unit(std::uint32_t u) {
    if (high_ && u >= 0xDC00 && u <= 0xDFFF) {
      base::appendUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
      high_ = 0;
      return;
    }
    flush();
    if (u >= 0xD800 && u <= 0xDBFF) {
      high_ = u;
    } else {
      base::appendUtf8(out_, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
    }
  }
  void bytes(const char* from, const char* to) {
    if (from == to) return;
    flush();
    out_.append(from, to);
  }

 private:
  void flush() {
    if (high_) base::appendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

  std::string& out_;
  std::uint32_t high_ = 0;
};

class OldStyleReader {
 public:
  explicit OldStyleReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  bool document(Value& out) {
    if (!skipBlanks()) {
      out = Value(Dictionary{});  // a text of blanks alone is an empty dictionary
      return true;
    }
    if (!object(true, 0, out)) return false;
    if (!skipBlanks()) return true;
    if (!out.isString()) return fail(p_, "the end of the text was expected after the value");
    // A string with more after it: the text is a dictionary without its braces.
    p_ = begin_;
    clearError();
    out = Value(Dictionary{});
    return entries(0, *out.asDictionary());
  }

  std::string error() const {
    if (fatal_.empty() && !what_) return line(p_) + "no property list found";
    return fatal_.empty() ? line(at_) + what_ : fatal_;
  }

 private:
  // The line of `at`, counted as the platform counts them: CR, LF and CR LF each end one.
  std::string line(const char* at) const {
    std::size_t n = 1;
    for (const char* q = begin_; q < at && q < end_; ++q) {
      if (*q == '\r') {
        ++n;
        if (q + 1 < at && q[1] == '\n') ++q;
      } else if (*q == '\n') {
        ++n;
      }
    }
    return "line " + numbers::decimal(n) + ": ";
  }

  // The error of the last step that failed: later steps may recover from it, and then drop it.
  bool fail(const char* at, const char* what) {
    at_ = at;
    what_ = what;
    return false;
  }
  void clearError() { what_ = nullptr; }

  // An error that no recovery passes over: what the reader refuses though the platform would go on.
  bool fatal(const char* at, const std::string& what) {
    if (fatal_.empty()) fatal_ = line(at) + what;
    return false;
  }

  // Passes blanks and comments; true when something else follows, with p_ at it. An unclosed
  // "/*" runs to the end.
  bool skipBlanks() {
    const char* p = p_;
    while (p < end_) {
      const auto c = static_cast<unsigned char>(*p);
      if (kClass.blank[c]) {
        ++p;
      } else if (c == 0xE2 && separatorAt(p, end_)) {
        p += 3;
      } else if (c == '/' && end_ - p >= 2 && p[1] == '/') {
        for (p += 2; p < end_ && *p != '\n' && *p != '\r' && !separatorAt(p, end_);) ++p;
      } else if (c == '/' && end_ - p >= 2 && p[1] == '*') {
        p += 2;
        for (;;) {
          if (p >= end_) break;
          if (*p++ == '*' && p < end_ && *p == '/') {
            ++p;
            break;
          }
        }
      } else {
        p_ = p;
        return true;
      }
    }
    p_ = p;
    return false;
  }

  bool enter(int depth) {
    if (depth + 1 > kMaxDepth) {
      return fatal(p_, "nesting deeper than " + numbers::decimal(kMaxDepth) + " levels");
    }
    return true;
  }

  // A value; false, with p_ where it stopped, when there is none. `required` only decides
  // whether a missing value is an error to report.
  bool object(bool required, int depth, Value& out) {
    if (!fatal_.empty()) return false;
    if (!skipBlanks()) {
      return required ? fail(p_, "unexpected end of text, a value was expected") : false;
    }
    const char c = *p_;
    if (c == '{') {
      ++p_;
      return dict(depth, out);
    }
    if (c == '(') {
      ++p_;
      return array(depth, out);
    }
    if (c == '<') {
      ++p_;
      return data(out);
    }
    if (c == '"' || c == '\'' || kClass.bare[static_cast<unsigned char>(c)]) {
      std::string s;
      std::string_view v;
      if (!string(s, v)) return false;
      out = Value(std::in_place_type<std::string>, v);
      return true;
    }
    return required ? fail(p_, "a value was expected: '{', '(', '<' or a string") : false;
  }

  // A quoted or an unquoted string at p_ (which starts one): a view of the text when nothing in
  // it needs decoding, otherwise built in `buffer`.
  bool string(std::string& buffer, std::string_view& v) {
    const char c = *p_;
    if (c == '"' || c == '\'') {
      ++p_;
      return quoted(c, buffer, v);
    }
    const char* start = p_;
    while (p_ < end_ && kClass.bare[static_cast<unsigned char>(*p_)]) ++p_;
    v = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

  bool quoted(char quote, std::string& buffer, std::string_view& v) {
    const char* const start = p_;
    // The usual string has no escape: taken as it stands.
    const char* p = p_;
    while (p < end_ && *p != quote && *p != '\\') ++p;
    if (p < end_ && *p == quote) {
      v = std::string_view(start, static_cast<std::size_t>(p - start));
      p_ = p + 1;
      return true;
    }
    buffer.clear();
    {
      Units out(buffer);
      const char* mark = start;
      while (p < end_ && *p != quote) {
        if (*p != '\\') {
          ++p;
          continue;
        }
        out.bytes(mark, p);
        ++p;
        if (p >= end_) break;
        p = escape(p, out);
        mark = p;
      }
      if (p >= end_) {
        p_ = start;
        return fail(start, "unterminated quoted string");
      }
      out.bytes(mark, p);
    }
    p_ = p + 1;
    v = buffer;
    return true;
  }

  // The escape after a backslash, at p (< end_); returns where it ends.
  const char* escape(const char* p, Units& out) {
    const char c = *p++;
    if (c >= '0' && c <= '7') {
      // Up to three octal digits, kept to a byte, in the NeXTSTEP character set.
      std::uint32_t n = static_cast<std::uint32_t>(c - '0');
      for (int k = 0; k < 2 && p < end_ && *p >= '0' && *p <= '7'; ++k) {
        n = n * 8 + static_cast<std::uint32_t>(*p++ - '0');
      }
      out.unit(fromNextStep(n & 0xFF));
      return p;
    }
    if (c == 'U') {
      // Up to four hexadecimal digits: one UTF-16 code unit.
      std::uint32_t n = 0;
      for (int k = 0; k < 4 && p < end_ && hexValue(static_cast<unsigned char>(*p)) >= 0; ++k) {
        n = n * 16 + static_cast<std::uint32_t>(hexValue(static_cast<unsigned char>(*p++)));
      }
      out.unit(n);
      return p;
    }
    static constexpr char kFrom[] = "abfnrtv";
    static constexpr char kTo[] = "\a\b\f\n\r\t\v";
    if (const char* k = c ? std::strchr(kFrom, c) : nullptr) {
      out.unit(static_cast<unsigned char>(kTo[k - kFrom]));
      return p;
    }
    // Any other character stands for itself ('"', '\\', '\'', a line feed...).
    out.bytes(p - 1, p);
    return p;
  }

  // <hex digits> with blanks between the pairs. As in the platform's reader, a character counts
  // as a digit by the low byte of its UTF-16 code unit.
  bool data(Value& out) {
    Data d;
    int high = -1;  // the first digit of a pair, once read
    while (p_ < end_) {
      if (high < 0 && *p_ == '>') {
        ++p_;
        out = Value(std::move(d));
        return true;
      }
      const char* at = p_;
      std::uint32_t cp;
      if (!base::nextUtf8(p_, end_, cp)) return fail(at, "text that is not UTF-8");
      std::uint32_t units[2] = {cp, 0};
      int n = 1;
      if (cp >= 0x10000) {
        units[0] = 0xD800 + ((cp - 0x10000) >> 10);
        units[1] = 0xDC00 + ((cp - 0x10000) & 0x3FF);
        n = 2;
      }
      for (int k = 0; k < n; ++k) {
        const int v = hexValue(units[k] & 0xFF);
        if (high >= 0) {
          if (v < 0) return fail(at, "malformed data: an odd number of hexadecimal digits");
          d.push_back(static_cast<std::uint8_t>(high << 4 | v));
          high = -1;
        } else if (v >= 0) {
          high = v;
        } else if (!(units[k] == ' ' || units[k] == '\n' || units[k] == '\t' || units[k] == '\r' ||
                     units[k] == 0x2028 || units[k] == 0x2029)) {
          return fail(at, "malformed data: a hexadecimal digit or '>' was expected");
        }
      }
    }
    if (high >= 0) return fail(p_, "malformed data: an odd number of hexadecimal digits");
    return fail(p_, "'>' was expected to end the data");
  }

  bool array(int depth, Value& out) {
    if (!enter(depth)) return false;
    out = Value(Array{});
    Array& a = *out.asArray();
    a.emplace_back();
    bool more = object(false, depth + 1, a.back());
    while (more) {
      if (!skipBlanks()) return fail(p_, "',' or ')' was expected in the array");
      if (*p_ != ',') break;
      ++p_;
      a.emplace_back();
      more = object(false, depth + 1, a.back());
    }
    if (!more) a.pop_back();
    if (!fatal_.empty()) return false;
    if (!skipBlanks() || *p_ != ')') return fail(p_, "')' was expected to end the array");
    clearError();
    ++p_;
    return true;
  }

  bool dict(int depth, Value& out) {
    if (!enter(depth)) return false;
    out = Value(Dictionary{});
    if (!entries(depth, *out.asDictionary())) return false;
    if (!skipBlanks() || *p_ != '}') return fail(p_, "'}' was expected to end the dictionary");
    ++p_;
    return true;
  }

  // `key = value;` and `key;` (the key is its own value) until something other than a string
  // stands where a key would.
  bool entries(int depth, Dictionary& d) {
    std::string keyBuffer, valueBuffer;
    const char* const start = p_;
    for (;;) {
      makeRoom(d, start, p_, end_);
      if (!skipBlanks()) break;
      const char c = *p_;
      if (c != '"' && c != '\'' && !kClass.bare[static_cast<unsigned char>(c)]) break;
      std::string_view key;
      if (!string(keyBuffer, key)) break;
      if (!skipBlanks()) return fail(p_, "';' was expected after the key");
      if (*p_ == ';') {
        Filling::appendEntry(d, std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::in_place_type<std::string>, key));
      } else if (*p_ == '=') {
        ++p_;
        // The usual entry, a string for a string, is built in place.
        if (skipBlanks() &&
            (*p_ == '"' || *p_ == '\'' || kClass.bare[static_cast<unsigned char>(*p_)])) {
          std::string_view text;
          if (!string(valueBuffer, text)) return false;
          Filling::appendEntry(d, std::piecewise_construct, std::forward_as_tuple(key),
                               std::forward_as_tuple(std::in_place_type<std::string>, text));
        } else if (!object(true, depth + 1, slot(d, key))) {
          return false;
        }
      } else {
        return fail(p_, "'=' or ';' was expected after the key");
      }
      if (!skipBlanks() || *p_ != ';') return fail(p_, "';' was expected after the value");
      ++p_;
    }
    Filling::settle(d);
    clearError();
    return fatal_.empty();
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const char* at_ = nullptr;
  const char* what_ = nullptr;
  std::string fatal_;
};

// Whether the text is UTF-8 throughout; the platform refuses the old form's text otherwise.
bool wellFormed(std::string_view text, std::string& error) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t line = 1;
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      line += *p++ == '\n';
      continue;
    }
    std::uint32_t cp;
    if (!base::nextUtf8(p, end, cp)) {
      error = "line " + numbers::decimal(line) + ": text that is not UTF-8";
      return false;
    }
  }
  return true;
}

}  // namespace

bool parseOldStyle(std::string_view text, Value& out, std::string& error) {
  if (text.empty()) {
    error = "line 1: no property list found";
    return false;
  }
  if (!wellFormed(text, error)) return false;
  OldStyleReader r(text);
  if (r.document(out)) return true;
  error = r.error();
  return false;
}

}  // namespace plist::detail
