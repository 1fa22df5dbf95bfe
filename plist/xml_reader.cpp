// Reading the XML form.
#include <cmath>
#include <cstring>
#include <limits>

#include "plist/numbers.h"
#include "plist/reader.h"
#include "plist/text.h"

namespace plist::detail {

namespace {

// Character classes: bytes that may continue a name, and bytes that end a run of plain text.
struct Classes {
  bool name[256];
  bool textStop[256];
  constexpr Classes() : name(), textStop() {
    for (int c = 0; c < 256; ++c) {
      name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == ':' || c == '.' || c == '-' || c >= 0x80;
      textStop[c] = c == '<' || c == '&' || c >= 0x80;
    }
  }
};
constexpr Classes kClass;

bool isNameChar(char c) {
  return kClass.name[static_cast<unsigned char>(c)];
}

// Whether the text at p starts with the literal `s`; its length known here, the comparison
// compiles to a load or two.
template <std::size_t N>
bool startsWith(const char* p, const char* end, const char (&s)[N]) {
  return static_cast<std::size_t>(end - p) >= N - 1 && std::memcmp(p, s, N - 1) == 0;
}

// Whether a name is the literal `s`, likewise.
template <std::size_t N>
bool is(std::string_view name, const char (&s)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), s, N - 1) == 0;
}

// Appends the UTF-8 character at p (p < end), or U+FFFD for a byte that does not start one;
// returns where the next one starts.
const char* utf8OrReplacement(const char* p, const char* end, std::string& out) {
  const char* q = p;
  std::uint32_t cp;
  if (nextUtf8(q, end, cp)) {
    out.append(p, q);
    return q;
  }
  out.append("\xEF\xBF\xBD");
  return p + 1;
}

// A string's leading U+FEFF, which the platform's strings drop.
void dropByteOrderMark(std::string& s) {
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
}

// Trims surrounding whitespace.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Whether a text opens with a tag rather than the old form's <hex data>: a '<' whose first word
// holds a character that is not a hexadecimal digit.
bool looksLikeMarkup(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '<') return false;
  for (++i; i < text.size() && !isSpace(text[i]) && text[i] != '>'; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return true;
  }
  return false;
}

class XmlReader {
 public:
  XmlReader(std::string_view bytes)
      : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool document(Value& out) {
    if (!prolog()) return false;
    if (p_ >= end_) return fail(p_, "no property list found");
    if (*p_ != '<') return fail(p_, "text outside of any element");
    Tag tag;
    if (!openTag(tag) || !value(tag, 0, out)) return false;
    // Whatever follows the root element is not read: the platform's reader stops there too.
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  struct Tag {
    std::string_view name;
    bool empty = false;  // <name/>
    const char* at = nullptr;
  };

  bool fail(const char* at, std::string what) {
    if (error_.empty()) {
      std::size_t line = 1;
      for (const char* q = begin_; q < at && q < end_; ++q) line += *q == '\n';
      error_ = "line " + numbers::decimal(line) + ": " + what;
    }
    return false;
  }

  // Where a run of whitespace, of name characters or of plain text that starts at p ends. The
  // scans work on a local pointer: stepping p_ itself would store it at every byte.
  const char* spaceEnd(const char* p) const {
    while (p < end_ && isSpace(*p)) ++p;
    return p;
  }
  const char* nameEnd(const char* p) const {
    while (p < end_ && isNameChar(*p)) ++p;
    return p;
  }
  const char* plainEnd(const char* p) const {
    while (p < end_ && !kClass.textStop[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  // Finds `close` from p_ on and moves past it.
  bool skipPast(std::string_view close, const char* what) {
    const char* start = p_;
    const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    const std::size_t at = rest.find(close);
    if (at == std::string_view::npos) return fail(start, std::string("unterminated ") + what);
    p_ += at + close.size();
    return true;
  }

  // At "<!--" or "<?": passes the comment or the instruction. Inside an element the platform's
  // reader looks for the end from the opening's last character on, so that "<!--->" and "<?>"
  // are whole.
  bool skipCommentOrInstruction(bool inside) {
    if (p_[1] == '!') {
      p_ += inside ? 3 : 4;
      return skipPast("-->", "comment");
    }
    p_ += inside ? 1 : 2;
    return skipPast("?>", "processing instruction");
  }

  // Whitespace, comments and processing instructions.
  bool skipMisc(bool inside = true) {
    for (;;) {
      p_ = spaceEnd(p_);
      // The usual case: the next tag, neither a comment nor an instruction.
      if (end_ - p_ >= 2 && *p_ == '<' && p_[1] != '!' && p_[1] != '?') return true;
      if (!startsWith(p_, end_, "<!--") && !startsWith(p_, end_, "<?")) return true;
      if (!skipCommentOrInstruction(inside)) return false;
    }
  }

  bool prolog() {
    for (;;) {
      if (!skipMisc(false)) return false;
      if (!startsWith(p_, end_, "<!DOCTYPE")) return true;
      if (!doctype()) return false;
    }
  }

  // <!DOCTYPE name ... [internal subset]>. The declaration ends at its first '>', quotes or
  // not, as in the platform's reader. The internal subset, which that reader does not take, is
  // read with its quotes and may hold no entity declarations: the form has no use for them and
  // they are the way to make a small file expand without end.
  bool doctype() {
    const char* start = p_;
    p_ += 9;
    while (p_ < end_ && *p_ != '>' && *p_ != '[') ++p_;
    if (p_ < end_ && *p_ == '>') {
      ++p_;
      return true;
    }
    char quote = 0;
    int bracket = 0;
    for (; p_ < end_; ++p_) {
      const char c = *p_;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++bracket;
      } else if (c == ']') {
        --bracket;
      } else if (bracket > 0 && startsWith(p_, end_, "<!ENTITY")) {
        return fail(p_, "entity declarations are not supported");
      } else if (bracket > 0 && startsWith(p_, end_, "<!--")) {
        p_ += 4;
        if (!skipPast("-->", "comment")) return false;
        --p_;
      } else if (c == '>' && bracket <= 0) {
        ++p_;
        return true;
      }
    }
    return fail(start, "unterminated <!DOCTYPE>");
  }

  // At '<' of an opening tag: reads its name and skips its attributes. As in the platform's
  // reader, the first '>' ends the tag whatever stands before it, quotes included, and a '/'
  // right before that '>' makes it an empty element.
  bool openTag(Tag& tag) {
    tag.at = p_;
    ++p_;
    const char* name = p_;
    p_ = nameEnd(p_);
    if (p_ == name) return fail(tag.at, "malformed tag");
    tag.name = std::string_view(name, static_cast<std::size_t>(p_ - name));
    const char* close =
        static_cast<const char*>(std::memchr(p_, '>', static_cast<std::size_t>(end_ - p_)));
    if (!close) return fail(tag.at, "unterminated <" + shown(tag.name) + ">");
    tag.empty = close[-1] == '/';
    p_ = close + 1;
    return true;
  }

  bool expectOpenTag(Tag& tag) {
    if (p_ >= end_) return fail(p_, "unexpected end of file, a value was expected");
    if (*p_ != '<' || startsWith(p_, end_, "</") || startsWith(p_, end_, "<!")) {
      return fail(p_, "a value was expected");
    }
    return openTag(tag);
  }

  // Whether the text at p_ is "</name>" exactly, the way every writer closes a tag.
  bool atPlainClose(std::string_view name) const {
    const std::size_t n = name.size();
    if (static_cast<std::size_t>(end_ - p_) < n + 3 || p_[0] != '<' || p_[1] != '/' ||
        p_[n + 2] != '>') {
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (p_[i + 2] != name[i]) return false;
    }
    return true;
  }

  // Text with nothing to decode up to "</name>", which is passed; or nothing (a null view), with
  // p_ left somewhere inside, when the text needs the full reading.
  std::string_view plainRun(std::string_view name) {
    const char* first = p_;
    p_ = plainEnd(p_);
    if (!atPlainClose(name)) return {};
    const std::string_view run(first, static_cast<std::size_t>(p_ - first));
    p_ += name.size() + 3;
    return run;
  }

  // At "</": the closing tag of `name`.
  bool closeTag(std::string_view name) {
    if (atPlainClose(name)) {
      p_ += name.size() + 3;
      return true;
    }
    const char* at = p_;
    if (p_ >= end_) return fail(at, "unterminated <" + std::string(name) + ">");
    if (!startsWith(p_, end_, "</")) return fail(at, "</" + std::string(name) + "> was expected");
    p_ += 2;
    const char* n = p_;
    p_ = nameEnd(p_);
    const std::string_view got(n, static_cast<std::size_t>(p_ - n));
    p_ = spaceEnd(p_);
    if (got.size() != name.size() || std::memcmp(got.data(), name.data(), got.size()) != 0 ||
        p_ >= end_ || *p_ != '>') {
      return fail(at, "</" + std::string(name) + "> was expected");
    }
    ++p_;
    return true;
  }

  // Character data up to the closing tag of `name`: entities, character references, CDATA
  // sections and comments. As in the platform's reader, line ends keep their bytes (CR LF and a
  // lone CR stay), and a byte that is not UTF-8 reads as U+FFFD.
  bool text(std::string_view name, const char* at, std::string& out) {
    // Most texts are one plain run up to their closing tag: taken whole.
    const char* first = p_;
    if (const std::string_view run = plainRun(name); run.data()) {
      out.append(run);
      return true;
    }
    p_ = first;
    for (;;) {
      const char* run = p_;
      p_ = plainEnd(p_);
      out.append(run, p_);
      if (p_ >= end_) return fail(at, "unterminated <" + std::string(name) + ">");
      const char c = *p_;
      if (static_cast<unsigned char>(c) >= 0x80) {
        p_ = utf8OrReplacement(p_, end_, out);
      } else if (c == '&') {
        if (!entity(out)) return false;
      } else if (startsWith(p_, end_, "</")) {
        return closeTag(name);
      } else if (startsWith(p_, end_, "<![CDATA[")) {
        const char* start = p_;
        p_ += 9;
        const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
        const std::size_t stop = rest.find("]]>");
        if (stop == std::string_view::npos) return fail(start, "unterminated CDATA section");
        const char* cdEnd = p_ + stop;
        while (p_ < cdEnd) {
          if (static_cast<unsigned char>(*p_) >= 0x80) {
            p_ = utf8OrReplacement(p_, cdEnd, out);
          } else {
            out += *p_++;
          }
        }
        p_ += 3;
      } else if (startsWith(p_, end_, "<!--") || startsWith(p_, end_, "<?")) {
        if (!skipCommentOrInstruction(true)) return false;
      } else {
        return fail(p_, "unexpected element inside <" + std::string(name) + ">");
      }
    }
  }

  // At "&#": a character reference as the platform's reader takes it: any number of digits, the
  // code point kept to 16 bits ("&#x1F600;" is U+F600), none at all for U+0000. A surrogate half
  // gives nothing, and so do U+FEFF and U+FFFE, which that reader takes for a byte-order mark.
  bool characterReference(std::string& out) {
    const char* at = p_;
    const char* q = p_ + 2;
    const bool hex = q < end_ && *q == 'x';
    q += hex;
    std::uint32_t cp = 0;
    for (; q < end_ && *q != ';'; ++q) {
      const char c = *q;
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
        digit = static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        return fail(at, "bad character reference: '" + shown(std::string_view(q, 1)) +
                            "' where a digit or ';' was expected");
      }
      cp = (cp * (hex ? 16 : 10) + digit) & 0xFFFF;
    }
    if (q >= end_) return fail(at, "unterminated character reference");
    p_ = q + 1;
    if ((cp < 0xD800 || cp > 0xDFFF) && cp != 0xFEFF && cp != 0xFFFE) appendUtf8(out, cp);
    return true;
  }

  // At '&': one of the five named entities or a character reference.
  bool entity(std::string& out) {
    if (end_ - p_ >= 2 && p_[1] == '#') return characterReference(out);
    const char* at = p_;
    const char* semi = p_ + 1;
    while (semi < end_ && semi - p_ < 12 && *semi != ';') ++semi;
    if (semi >= end_ || *semi != ';') return fail(at, "malformed entity reference");
    const std::string_view name(p_ + 1, static_cast<std::size_t>(semi - p_ - 1));
    p_ = semi + 1;
    if (is(name, "lt")) {
      out += '<';
    } else if (is(name, "gt")) {
      out += '>';
    } else if (is(name, "amp")) {
      out += '&';
    } else if (is(name, "quot")) {
      out += '"';
    } else if (is(name, "apos")) {
      out += '\'';
    } else {
      return fail(at, "unknown entity &" + shown(name) + ";");
    }
    return true;
  }

  // How a scalar's text is read: in full (entities, comments, CDATA), or, as the platform's
  // reader takes an integer, a date or data, as the bytes stand up to "</name>" when no other
  // '<' comes first (and, for Raw less entities, no '&' either).
  enum class Reading { Full, RawLessEntities, Raw };

  // The raw run of `reading`, which is passed; a null view, with p_ unmoved, when there is none.
  std::string_view rawRun(std::string_view name, Reading reading) {
    const char* first = p_;
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    const char* lt = static_cast<const char*>(std::memchr(p_, '<', left));
    p_ = lt ? lt : end_;
    const std::size_t n = static_cast<std::size_t>(p_ - first);
    if (!atPlainClose(name) ||
        (reading == Reading::RawLessEntities && std::memchr(first, '&', n))) {
      p_ = first;
      return {};
    }
    p_ += name.size() + 3;
    return std::string_view(first, n);
  }

  // The text of a scalar: its raw run where `reading` asks for one and there is one, otherwise
  // the text read in full into `buffer`.
  bool scalarText(const Tag& tag, Reading reading, std::string& buffer, std::string_view& t) {
    if (tag.empty) return fail(tag.at, "empty <" + std::string(tag.name) + ">");
    if (reading != Reading::Full) {
      t = rawRun(tag.name, reading);
      if (t.data()) return true;
    }
    if (!text(tag.name, tag.at, buffer)) return false;
    t = buffer;
    return true;
  }

  bool value(const Tag& tag, int depth, Value& out) {
    const std::string_view n = tag.name;
    // A <key> where a value stands is a string, as in the platform's reader.
    if (is(n, "string") || is(n, "key")) {
      std::string s;
      if (!tag.empty && !text(n, tag.at, s)) return false;
      dropByteOrderMark(s);
      out = Value(std::move(s));
      return true;
    }
    if (is(n, "plist")) return plistTag(tag, depth, out);
    if (is(n, "dict")) return dict(tag, depth, out);
    if (is(n, "array")) return array(tag, depth, out);
    if (is(n, "integer")) return integer(tag, out);
    if (is(n, "real")) return real(tag, out);
    if (is(n, "true") || is(n, "false")) {
      if (!tag.empty) {
        if (!skipMisc() || !closeTag(n)) return false;
      }
      out = Value(is(n, "true"));
      return true;
    }
    if (is(n, "date")) return date(tag, out);
    if (is(n, "data")) {
      return data(tag, out);
    }
    return fail(tag.at, "unknown element <" + shown(n) + ">");
  }

  // Base64 up to </data>, read from its raw run as the platform's reader reads it (entities
  // unread).
  bool data(const Tag& tag, Value& out) {
    Data d;
    std::string buffer;
    std::string_view t;
    if (!tag.empty) {
      if (!scalarText(tag, Reading::Raw, buffer, t)) return false;
      d.reserve(t.size() / 4 * 3);
      decodeBase64(t.data(), t.data() + t.size(), d);
    }
    out = Value(std::move(d));
    return true;
  }

  // <plist> holds one value, at the top or at any depth; it is no level of its own, but a run of
  // them is bounded like one.
  bool plistTag(const Tag& tag, int depth, Value& out) {
    if (!enter(tag, plists_)) return false;
    if (tag.empty) return fail(tag.at, "<plist> holds no value");
    if (!skipMisc()) return false;
    if (startsWith(p_, end_, "</")) return fail(p_, "<plist> holds no value");
    Tag inner;
    ++plists_;
    const bool ok = expectOpenTag(inner) && value(inner, depth, out);
    --plists_;
    return ok && skipMisc() && closeTag("plist");
  }

  bool enter(const Tag& tag, int depth) {
    if (depth + 1 > kMaxDepth) {
      return fail(tag.at, "nesting deeper than " + numbers::decimal(kMaxDepth) + " levels");
    }
    return true;
  }

  // Inside an array or a dictionary: the next child's opening tag, or done after the closing tag.
  bool nextChild(const Tag& parent, Tag& child, bool& done) {
    done = false;
    if (!skipMisc()) return false;
    if (startsWith(p_, end_, "</")) {
      done = true;
      return closeTag(parent.name);
    }
    if (p_ >= end_) return fail(parent.at, "unterminated <" + std::string(parent.name) + ">");
    return expectOpenTag(child);
  }

  bool array(const Tag& tag, int depth, Value& out) {
    if (!enter(tag, depth)) return false;
    out = Value(Array{});
    if (tag.empty) return true;
    Array& a = *out.asArray();
    for (;;) {
      Tag t;
      bool done;
      if (!nextChild(tag, t, done)) return false;
      if (done) return true;
      a.emplace_back();
      if (!value(t, depth + 1, a.back())) return false;
    }
  }

  bool dict(const Tag& tag, int depth, Value& out) {
    if (!enter(tag, depth)) return false;
    out = Value(Dictionary{});
    if (tag.empty) return true;
    Dictionary& d = *out.asDictionary();
    const char* const start = p_;
    for (;;) {
      Tag k;
      bool done;
      if (!nextChild(tag, k, done)) return false;
      if (done) {
        d.settle();
        return true;
      }
      makeRoom(d, start, p_, end_);
      if (!is(k.name, "key")) return fail(k.at, "<key> was expected in <dict>");
      // The usual entry, a plain key and a plain text, is built in place from the bytes.
      if (!k.empty) {
        const char* keyStart = p_;
        const std::string_view key = plainRun("key");
        if (key.data() && skipMisc() && startsWith(p_, end_, "<string>")) {
          p_ += 8;
          const std::string_view s = plainRun("string");
          if (s.data()) {
            d.appendEntry(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::in_place_type<std::string>, s));
            continue;
          }
        }
        p_ = keyStart;
      }
      std::string key;
      if (!k.empty && !text("key", k.at, key)) return false;
      dropByteOrderMark(key);
      if (!skipMisc()) return false;
      Tag t;
      if (!expectOpenTag(t)) return false;
      if (!value(t, depth + 1, slot(d, std::move(key)))) return false;
    }
  }

  bool integer(const Tag& tag, Value& out) {
    std::string buffer;
    std::string_view t;
    if (!scalarText(tag, Reading::RawLessEntities, buffer, t)) return false;
    t = trimmed(t);
    if (!parseInteger(t, out)) return fail(tag.at, "bad <integer> \"" + shown(t) + "\"");
    return true;
  }

  // What the platform's integer reading passes over before the digits and after the sign:
  // every byte up to 0x20 and from 0x7F on, so any control character and any character beyond
  // ASCII.
  static std::size_t integerBlanks(std::string_view t, std::size_t i) {
    while (i < t.size() &&
           (static_cast<unsigned char>(t[i]) <= 0x20 || static_cast<unsigned char>(t[i]) >= 0x7F)) {
      ++i;
    }
    return i;
  }

  // The platform's grammar: blanks, an optional sign, blanks again, then decimal digits or
  // "0x"/"0X" and hexadecimal digits; the text has no blanks at its end. Up to 2^64 - 1, and
  // down to -2^63.
  static bool parseInteger(std::string_view t, Value& out) {
    std::size_t i = integerBlanks(t, 0);
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
      negative = t[i] == '-';
      i = integerBlanks(t, i + 1);
    }
    std::uint64_t base = 10;
    if (t.size() - i > 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    if (i == t.size()) return false;
    std::uint64_t u = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      std::uint64_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint64_t>(c - '0');
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint64_t>(c - 'a' + 10);
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint64_t>(c - 'A' + 10);
      } else {
        return false;
      }
      if (u > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return false;
      u = u * base + digit;
    }
    if (!negative) {
      out = Value::unsignedInteger(u);
      return true;
    }
    if (u > std::uint64_t{1} << 63) return false;
    out = Value(Integer{static_cast<std::int64_t>(0 - u), false});
    return true;
  }

  // What the platform's real reading passes over before the number (not after its sign):
  // U+0000 to U+0020, U+007F to U+00A0, U+2000 to U+200B and U+3000.
  static std::string_view realBlanks(std::string_view t) {
    const char* p = t.data();
    const char* end = p + t.size();
    while (p < end) {
      const char* q = p;
      std::uint32_t cp;
      if (!nextUtf8(q, end, cp)) break;
      if (!(cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || (cp >= 0x2000 && cp <= 0x200B) ||
            cp == 0x3000)) {
        break;
      }
      p = q;
    }
    return std::string_view(p, static_cast<std::size_t>(end - p));
  }

  bool real(const Tag& tag, Value& out) {
    std::string buffer;
    std::string_view t;
    // The platform reads a real from its text, entities read.
    if (!scalarText(tag, Reading::Full, buffer, t)) return false;
    t = trimmed(realBlanks(t));
    const std::string_view whole = t;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    double d = 0;
    if (equalsNoCase(t, "nan")) {
      d = std::numeric_limits<double>::quiet_NaN();
    } else if (equalsNoCase(t, "inf") || equalsNoCase(t, "infinity")) {
      d = std::numeric_limits<double>::infinity();
    } else {
      if (t.empty() || t[0] == '-' || !numbers::parseReal(t, d)) {
        return fail(tag.at, "bad <real> \"" + shown(whole) + "\"");
      }
    }
    out = Value(negative ? -d : d);
    return true;
  }

  // The platform's date grammar, without its range checks: an optional '-' and any number of
  // year digits (none is year 0), then "-MM-DDThh:mm:ssZ" with two digits each. Each field is
  // taken as it stands and the moment worked out through the calendar, so day 32 of January is
  // 1 February and second 99 carries into the next minute.
  static bool dateFields(std::string_view t, bool signedYear, DateFields& f) {
    std::size_t i = 0;
    const bool negative = signedYear && i < t.size() && t[i] == '-';
    i += negative;
    std::uint32_t year = 0;  // as the platform's 32-bit field keeps it
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      year = year * 10 + static_cast<std::uint32_t>(t[i] - '0');
    }
    f.year = static_cast<std::int32_t>(negative ? 0 - year : year);
    auto two = [&](char before, int& v) {
      if (t.size() - i < 3 || t[i] != before || t[i + 1] < '0' || t[i + 1] > '9' ||
          t[i + 2] < '0' || t[i + 2] > '9') {
        return false;
      }
      v = (t[i + 1] - '0') * 10 + (t[i + 2] - '0');
      i += 3;
      return true;
    };
    return two('-', f.month) && two('-', f.day) && two('T', f.hour) && two(':', f.minute) &&
           two(':', f.second) && i + 1 == t.size() && t[i] == 'Z';
  }

  bool date(const Tag& tag, Value& out) {
    std::string buffer;
    std::string_view t;
    if (!scalarText(tag, Reading::RawLessEntities, buffer, t)) return false;
    t = trimmed(t);
    // A leading '-' is the year's sign to one release of the platform's reader and the
    // separator after an empty year to the other.
    DateFields f;
    if (!dateFields(t, true, f) && !dateFields(t, false, f)) {
      return fail(tag.at, "bad <date> \"" + shown(t) + "\"");
    }
    out = Value(Date{secondsFromFields(f)});
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  int plists_ = 0;  // <plist> elements open around the value being read
  std::string error_;
};

}  // namespace

bool parseXml(std::string_view text, Value& out, std::string& error) {
  XmlReader r(text);
  if (r.document(out)) return true;
  error = r.error();
  return false;
}

bool parseText(std::string_view bytes, Value& out, std::string& error) {
  std::string converted;
  std::string_view text;
  if (!xmlUtf8(bytes, converted, text, error)) return false;
  if (parseXml(text, out, error)) return true;
  // The platform's reader reads a text that is not XML again as the old form; a refusal
  // names the form the text looks like.
  std::string oldError;
  if (parseOldStyle(text, out, oldError)) {
    error.clear();
    return true;
  }
  if (!looksLikeMarkup(text)) error = std::move(oldError);
  return false;
}

}  // namespace plist::detail
