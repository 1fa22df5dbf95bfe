// The XML form's lexical layer, for the value reader (xml_reader.cpp): the prolog and its
// DOCTYPE, tags, comments and processing instructions, and character data with its entities,
// character references and CDATA sections, each read the way the platform's reader reads them.
// Header-only, so that its scans inline into the value reader's loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "plist/numbers.h"
#include "plist/reader.h"
#include "plist/text.h"

namespace plist::detail {

// Character classes: bytes that may continue a name, and bytes that end a run of plain text.
struct Classes {
  bool name[256];
  bool textStop[256];
  bool unwritten[256];  // what the XML writer writes otherwise, or stops a plain run
  constexpr Classes() : name(), textStop(), unwritten() {
    for (int c = 0; c < 256; ++c) {
      name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == ':' || c == '.' || c == '-' || c >= 0x80;
      textStop[c] = c == '<' || c == '&' || c >= 0x80;
      unwritten[c] = c < 0x20 || c == '<' || c == '>' || c == '&' || c >= 0x80;
    }
  }
};
inline constexpr Classes kClass;

inline bool isNameChar(char c) {
  return kClass.name[static_cast<unsigned char>(c)];
}

// The bytes of w that end a run of plain text, '<', '&' and those above ASCII, each flagged by
// its top bit, exactly up to the first of them (a flag may follow it). A byte of w ^ c*0x01..01
// is zero where w holds c, and (x - 0x01..01) & ~x flags the first zero byte of x (the first
// in the word's low end: the borrow that may flag more runs upwards from it).
inline std::uint64_t plainTextStops(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  const std::uint64_t lt = w ^ (kOnes * '<'), amp = w ^ (kOnes * '&');
  return (w | ((lt - kOnes) & ~lt) | ((amp - kOnes) & ~amp)) & kTops;
}

// Likewise the bytes of w that the XML writer would not write as they stand: those below 0x20
// (tab and line feed too) and above ASCII, '&', '<' and '>'. A byte below 0x20 borrows in
// w - 0x20*0x01..01, which flags it; '<' and '>' are the bytes that read '>' with bit 1 set.
inline std::uint64_t unwrittenTextStops(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  const std::uint64_t angle = (w | (kOnes * 0x02)) ^ (kOnes * '>'), amp = w ^ (kOnes * '&');
  return ((w - kOnes * 0x20) | w | ((angle - kOnes) & ~angle) | ((amp - kOnes) & ~amp)) & kTops;
}

// Whether the text at p starts with the literal `s`; its length known here, the comparison
// compiles to a load or two.
template <std::size_t N>
bool startsWith(const char* p, const char* end, const char (&s)[N]) {
  constexpr std::size_t n = N - 1;
  if (static_cast<std::size_t>(end - p) < n) return false;
  // A length of 4 or 8 compiles to a load; one in between, to two loads that overlap.
  if constexpr (n > 4 && n < 8) {
    return std::memcmp(p, s, 4) == 0 && std::memcmp(p + n - 4, s + n - 4, 4) == 0;
  } else if constexpr (n > 8 && n < 16) {
    return std::memcmp(p, s, 8) == 0 && std::memcmp(p + n - 8, s + n - 8, 8) == 0;
  } else {
    return std::memcmp(p, s, n) == 0;
  }
}

// Whether a name is the literal `s`, likewise.
template <std::size_t N>
bool is(std::string_view name, const char (&s)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), s, N - 1) == 0;
}

// Appends the UTF-8 character at p (p < end), or U+FFFD for a byte that does not start one;
// returns where the next one starts.
inline const char* utf8OrReplacement(const char* p, const char* end, std::string& out) {
  const char* q = p;
  std::uint32_t cp;
  if (base::nextUtf8(q, end, cp)) {
    out.append(p, q);
    return q;
  }
  out.append("\xEF\xBF\xBD");
  return p + 1;
}

// A string's leading U+FEFF, which the platform's strings drop.
inline void dropByteOrderMark(std::string& s) {
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
}

// Trims surrounding whitespace.
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

class XmlLexer {
 public:
  explicit XmlLexer(std::string_view bytes)
      : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // What went wrong, with its line: the first failure's.
  const std::string& error() const { return error_; }

 protected:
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
    // Eight bytes at a time, the first byte in the word's low end; the last few byte by byte.
    while (end_ - p >= 8) {
      if (const std::uint64_t stops = plainTextStops(word(p))) return p + firstNonZeroByte(stops);
      p += 8;
    }
    while (p < end_ && !kClass.textStop[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  // Where a run that the XML writer would write as it stands ends.
  const char* writtenEnd(const char* p) const {
    while (end_ - p >= 8) {
      if (const std::uint64_t stops = unwrittenTextStops(word(p))) {
        return p + firstNonZeroByte(stops);
      }
      p += 8;
    }
    while (p < end_ && !kClass.unwritten[static_cast<unsigned char>(*p)]) ++p;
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

  // Likewise, up to the closing tag `close` given whole ("</key>"): the comparison is a load
  // or two.
  template <std::size_t N>
  std::string_view plainRunTo(const char (&close)[N]) {
    const char* first = p_;
    p_ = plainEnd(p_);
    if (!startsWith(p_, end_, close)) return {};
    const std::string_view run(first, static_cast<std::size_t>(p_ - first));
    p_ += N - 1;
    return run;
  }

  // The same, and `written` left true only when the run is what the XML writer writes for it.
  template <std::size_t N>
  std::string_view plainRunTo(const char (&close)[N], bool& written) {
    const char* first = p_;
    p_ = writtenEnd(p_);
    if (p_ < end_ && *p_ != '<') {
      written = false;
      p_ = plainEnd(p_);
    }
    if (!startsWith(p_, end_, close)) return {};
    const std::string_view run(first, static_cast<std::size_t>(p_ - first));
    p_ += N - 1;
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
    if ((cp < 0xD800 || cp > 0xDFFF) && cp != 0xFEFF && cp != 0xFFFE) base::appendUtf8(out, cp);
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

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string error_;
};

}  // namespace plist::detail
