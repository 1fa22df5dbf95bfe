// Reading the XML form: the values, over the lexical layer of xml_lexer.h.
#include <cmath>
#include <cstring>
#include <limits>

#include "plist/numbers.h"
#include "plist/reader.h"
#include "plist/text.h"
#include "plist/xml_lexer.h"

namespace plist::detail {

namespace {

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

// A line end and the tabs of one depth, as the writer puts them before a line, up to kDeepest
// tabs: looked for with one load compared under a mask.
class Indent {
 public:
  static constexpr int kDeepest = 7;
  explicit Indent(int tabs)
      : size_(tabs <= kDeepest ? tabs + 1 : 0),
        mask_(size_ < 8 ? (std::uint64_t{1} << (8 * size_)) - 1 : ~std::uint64_t{0}) {}
  std::ptrdiff_t size() const { return size_; }
  // Whether the text at p starts with it (never when deeper than kDeepest, nor with fewer than
  // 8 bytes left).
  bool at(const char* p, const char* end) const {
    static constexpr char kLine[9] = "\n\t\t\t\t\t\t\t";
    return size_ > 0 && end - p >= 8 && ((word(p) ^ word(kLine)) & mask_) == 0;
  }

 private:
  std::ptrdiff_t size_;
  std::uint64_t mask_;
};

class XmlReader : public XmlLexer {
 public:
  using XmlLexer::XmlLexer;

  bool document(Value& out) {
    if (!prolog()) return false;
    if (p_ >= end_) return fail(p_, "no property list found");
    if (*p_ != '<') return fail(p_, "text outside of any element");
    Tag tag;
    if (!openTag(tag) || !value(tag, 0, out)) return false;
    // Whatever follows the root element is not read: the platform's reader stops there too.
    return true;
  }

 private:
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
    // Whether the entries so far are texts laid out exactly as the writer lays them out here.
    const Indent entries(depth + 1), closing(depth);
    bool written = depth + 1 <= Indent::kDeepest;
    for (;;) {
      const char* const blank = p_;
      const bool indented = entries.at(p_, end_);
      p_ = indented ? p_ + entries.size() : spaceEnd(p_);
      if (plainEntry(d, start, entries, written)) {
        written = written && indented;
        continue;
      }
      const char* const at = p_;
      Tag k;
      bool done;
      if (!nextChild(tag, k, done)) return false;
      if (done) {
        if (written && !d.empty() && !Filling::unsorted(d) && at - blank == closing.size() &&
            startsWith(at, end_, "</dict>") && closing.at(blank, end_)) {
          // From the first entry's indentation to the end of the last one's line.
          asWritten(d, start + 1, blank + 1, depth + 1);
        }
        Filling::settle(d);
        return true;
      }
      written = false;
      makeRoom(d, start, p_, end_);
      if (!is(k.name, "key")) return fail(k.at, "<key> was expected in <dict>");
      std::string key;
      if (!k.empty && !text("key", k.at, key)) return false;
      dropByteOrderMark(key);
      if (!skipMisc()) return false;
      Tag t;
      if (!expectOpenTag(t)) return false;
      if (depth == 0 && leaves(key) && is(t.name, "dict") && !t.empty && leaveTable()) {
        continue;
      }
      if (!value(t, depth + 1, slot(d, std::move(key)))) return false;
    }
  }

  bool leaves(std::string_view key) const {
    return notes_ && notes_->leave && notes_->left && key == *notes_->leave;
  }

  // At the line end after "<dict>", of a table of the root under the key to leave: passes the
  // table, and notes where its lines lie, when its entries are texts laid out as the writer lays
  // them out there (at two tabs), their keys in order; false with p_ unmoved otherwise. It makes
  // nothing: the texts are only checked, and the markup between them compared a word at a time.
  [[gnu::flatten]] bool leaveTable() {
    static constexpr char kKey[] = "\n\t\t<key>", kText[] = "</key>\n\t\t<string>",
                          kEnd[] = "</string>";
    static_assert(sizeof kKey == 9 && sizeof kText == 18 && sizeof kEnd == 10);
    const char* p = p_;
    std::string_view last;
    std::size_t count = 0;
    while (end_ - p >= 8 && word(p) == word(kKey)) {
      const char* const key = p + 8;
      p = writtenEnd(key);
      if (end_ - p < 17 || word(p) != word(kText) || p[8] != '\t' ||
          word(p + 9) != word(kText + 9)) {
        return false;
      }
      const std::string_view k(key, static_cast<std::size_t>(p - key));
      if (count > 0 && !Utf16Less()(last, k)) return false;
      p = writtenEnd(p + 17);
      if (end_ - p < 9 || word(p) != word(kEnd) || p[8] != '>') return false;
      p += 9;
      last = k;
      ++count;
    }
    if (count == 0 || !startsWith(p, end_, "\n\t</dict>")) return false;
    *notes_->left = TableSpan{0, 2, static_cast<std::size_t>(p_ + 1 - begin_),
                              static_cast<std::size_t>(p + 1 - begin_), count};
    p_ = p + 9;
    ++leftCount_;
    return true;
  }

  // The usual entry, as writers lay it out: "<key>", plain text, "</key>", blanks, then
  // "<string>" plain text "</string>" or "<real>" a number "</real>". Appended, its bytes taken
  // in place, when it is one; otherwise false with p_ unmoved, for the general reading. Every
  // call in it is inlined (the strings' construction, the scans, the order check): a large
  // table's entries all pass here, and the calls took a seventh of their time.
  // `written` is left true only when the entry is a text laid out as the writer writes it with
  // the `indent` of its lines.
  [[gnu::flatten]] bool plainEntry(Dictionary& d, const char* start, const Indent& indent,
                                   bool& written) {
    const char* const entry = p_;
    if (!startsWith(p_, end_, "<key>")) return false;
    makeRoom(d, start, p_, end_);
    p_ += 5;
    bool plain = true;
    const std::string_view key = plainRunTo("</key>", plain);
    if (key.data()) {
      const bool indented = indent.at(p_, end_);
      p_ = indented ? p_ + indent.size() : spaceEnd(p_);
      if (startsWith(p_, end_, "<string>")) {
        p_ += 8;
        const std::string_view s = plainRunTo("</string>", plain);
        if (s.data()) {
          Filling::appendEntry(d, std::piecewise_construct, std::forward_as_tuple(key),
                               std::forward_as_tuple(std::in_place_type<std::string>, s));
          written = written && plain && indented;
          return true;
        }
      } else if (startsWith(p_, end_, "<real>")) {
        p_ += 6;
        const std::string_view t = plainRunTo("</real>");
        double r;
        if (t.data() && readReal(t, r)) {
          Filling::appendEntry(d, std::piecewise_construct, std::forward_as_tuple(key),
                               std::forward_as_tuple(r));
          written = false;
          return true;
        }
      }
    }
    p_ = entry;
    return false;
  }

  // Gives the settled table `d`, found as written in [from, to) with `indent`, its mark, and
  // notes where it lies.
  void asWritten(Dictionary& d, const char* from, const char* to, int indent) {
    if (!notes_ || !notes_->spans) return;
    static std::uint32_t lastOrigin = 0;
    std::uint32_t origin = __atomic_add_fetch(&lastOrigin, 1, __ATOMIC_RELAXED);
    if (origin == 0) origin = __atomic_add_fetch(&lastOrigin, 1, __ATOMIC_RELAXED);
    notes_->spans->push_back(TableSpan{origin, indent, static_cast<std::size_t>(from - begin_),
                                       static_cast<std::size_t>(to - begin_), d.size()});
    Filling::markRead(d, origin);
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
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x80) {  // ASCII: no decoding
        if (c > 0x20 && c != 0x7F) break;
        ++p;
        continue;
      }
      const char* q = p;
      std::uint32_t cp;
      if (!base::nextUtf8(q, end, cp)) break;
      if (!(cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || (cp >= 0x2000 && cp <= 0x200B) ||
            cp == 0x3000)) {
        break;
      }
      p = q;
    }
    return std::string_view(p, static_cast<std::size_t>(end - p));
  }

  // A real from its text, entities read, as the platform reads one: blanks, an optional sign,
  // then "nan", "inf", "infinity" in any case or a decimal number; blanks may follow.
  static bool readReal(std::string_view t, double& out) {
    t = trimmed(realBlanks(t));
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    // The names are looked for only where no digit starts the text.
    const bool number = !t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '.');
    double d = 0;
    if (!number && equalsNoCase(t, "nan")) {
      d = std::numeric_limits<double>::quiet_NaN();
    } else if (!number && (equalsNoCase(t, "inf") || equalsNoCase(t, "infinity"))) {
      d = std::numeric_limits<double>::infinity();
    } else if (t.empty() || t[0] == '-' || !numbers::parseReal(t, d)) {
      return false;
    }
    out = negative ? -d : d;
    return true;
  }

  bool real(const Tag& tag, Value& out) {
    std::string buffer;
    std::string_view t;
    if (!scalarText(tag, Reading::Full, buffer, t)) return false;
    double d;
    if (!readReal(t, d)) {
      return fail(tag.at, "bad <real> \"" + shown(trimmed(realBlanks(t))) + "\"");
    }
    out = Value(d);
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

  int plists_ = 0;                    // <plist> elements open around the value being read
  const AsWritten* notes_ = nullptr;  // what is noted of the tables as written, if anything
  int leftCount_ = 0;                 // tables left in the bytes

 public:
  void noteTablesIn(const AsWritten* notes) { notes_ = notes; }
  // Whether the key to leave stands in the root `out` more than once, one of them left.
  bool leftAmbiguous(const Value& out) const {
    const Dictionary* root = out.asDictionary();
    return leftCount_ > 1 || (leftCount_ == 1 && root && root->contains(*notes_->leave));
  }
};

}  // namespace

bool parseXml(std::string_view text, Value& out, std::string& error, const AsWritten* notes) {
  XmlReader r(text);
  r.noteTablesIn(notes);
  const bool ok = r.document(out);
  if (ok && !r.leftAmbiguous(out)) return true;
  if (notes && notes->spans) notes->spans->clear();
  if (notes && notes->left) *notes->left = TableSpan();
  if (!ok) {
    error = r.error();
    return false;
  }
  // The key to leave stands in the root more than once: read in full, where the last counts.
  AsWritten whole = *notes;
  whole.leave.reset();
  return parseXml(text, out, error, &whole);
}

bool parseText(std::string_view bytes, Value& out, std::string& error, const AsWritten* notes) {
  std::string converted;
  std::string_view text;
  if (!xmlUtf8(bytes, converted, text, error)) return false;
  // Tables are found as written only in bytes read as they stand.
  if (parseXml(text, out, error, text.data() == bytes.data() ? notes : nullptr)) return true;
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
