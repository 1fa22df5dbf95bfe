// The XML form, laid out as the platform writes it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/calendar.h"
#include "plist/numbers.h"
#include "plist/plist.h"
#include "plist/text.h"

namespace plist {

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Dates are written with their year as it is (a minus sign before a year before 1, more than four
// digits past 9999), as the readers take them back; only a date whose year would not fit the
// readers' 32-bit year is written at the end of that range, about a billion years away.
constexpr std::int64_t kDateLimit = std::int64_t{1} << 55;

// XML 1.0 carries tab, line feed and every character from U+0020 except U+FFFE and U+FFFF
// literally. Carriage returns are written as character references, which every reader gives back
// as they are (some turn a literal one into a line feed), as are the control characters that
// XML 1.0 has no place for and U+FFFF: our reader takes them back; other readers may refuse the
// file. U+FFFE is written as it is: the platform's reader takes a reference to it for a
// byte-order mark and drops it.
bool needsReference(std::uint32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFF;
}

// Bytes that go out unchanged: printable ASCII other than markup, tab and line feed.
struct PlainTable {
  bool v[256];
  constexpr PlainTable() : v() {
    for (int c = 0x20; c < 0x80; ++c) v[c] = c != '&' && c != '<' && c != '>';
    v[static_cast<unsigned char>('\t')] = v[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr PlainTable kPlain;

// Whether any of the 8 bytes at p may need escaping: a byte outside printable ASCII (tab and
// line feed too, which go out as they are), '&', '<' or '>'. Each test is the standard one for
// a smaller or a zero byte in a word: where it finds none, there is none.
bool mayNeedEscaping(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x; };
  const std::uint64_t outside = (w - 0x20 * kOnes) | w;  // below 0x20, or from 0x80
  const std::uint64_t amp = hasZero(w ^ ('&' * kOnes));
  const std::uint64_t angle = hasZero((w | 0x02 * kOnes) ^ ('>' * kOnes));  // '<' or '>'
  return ((outside | amp | angle) & kHigh) != 0;
}

// Output grows in large steps without zero-filling; `room` makes space that the writes after
// it fill unchecked.
class Buffer {
 public:
  explicit Buffer(std::size_t sizeHint) { bytes_.reserve(sizeHint > 0 ? sizeHint : 4096); }
  // Writes into `reuse`'s buffer: what it held is dropped, its room is used first.
  explicit Buffer(Bytes reuse) : bytes_(std::move(reuse)) {
    bytes_.resize(0);
    bytes_.reserve(4096);
  }
  // Whether n more bytes fit without the buffer growing.
  bool fits(std::size_t n) const { return len_ + n <= bytes_.capacity(); }
  void room(std::size_t n) {
    if (len_ + n > bytes_.capacity()) {
      bytes_.resize(len_);  // what is written so far goes along when the buffer grows
      bytes_.reserve(std::max(bytes_.capacity() * 2, len_ + n + 4096));
    }
  }
  // Once the buffer is nearly full in the course of a large table, grows it for the entries
  // still to come at the bytes a piece that its first `done` took since `start`, for at most
  // four times as many as those: a few large steps where doubling would copy the whole over and
  // over, and never far past what the table has shown it needs.
  void roomForEntries(std::size_t start, std::size_t done, std::size_t left) {
    if (done < 64 || fits(kNearlyFull)) return;
    const std::size_t entries = std::min(left + left / 8, 4 * done);
    // Multiplied first, in 64 bits: the 32-bit division helper is not among what the phone
    // supplies.
    const std::uint64_t need = std::uint64_t{entries} * (len_ - start) / done + entries;
    if (need <= kNearlyFull) return;
    bytes_.resize(len_);
    bytes_.reserve(len_ + static_cast<std::size_t>(need));
  }
  static constexpr std::size_t kNearlyFull = 4096;
  char* at() { return bytes_.data() + len_; }
  void advance(std::size_t n) { len_ += n; }
  void put(const char* s, std::size_t n) {
    room(n);
    std::memcpy(at(), s, n);
    len_ += n;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void put(char c) {
    room(1);
    *at() = c;
    ++len_;
  }
  void tabs(int n) {
    room(static_cast<std::size_t>(n) + kTabRoom);
    len_ = static_cast<std::size_t>(putTabs(at(), n) - bytes_.data());
  }
  // Indentation is mostly a tab or two: one fixed store of kTabRoom tabs (which needs that much
  // room) beats a call of memset.
  static constexpr std::size_t kTabRoom = 16;
  static char* putTabs(char* w, int n) {
    static constexpr char kTabs[kTabRoom + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (static_cast<std::size_t>(n) <= kTabRoom) {
      std::memcpy(w, kTabs, kTabRoom);
      return w + n;
    }
    std::memset(w, '\t', static_cast<std::size_t>(n));
    return w + n;
  }
  std::size_t size() const { return len_; }
  Bytes take() {
    bytes_.resize(len_);
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  std::size_t len_ = 0;
};

// A Buffer that also takes pieces of other bytes in between its own, for a file written from
// them all in order.
class PieceBuffer : public Buffer {
 public:
  PieceBuffer() : Buffer(std::size_t{0}) {}
  void insert(std::string_view bytes) {
    if (!bytes.empty()) inserts_.push_back({size(), bytes});
  }
  std::vector<XmlPieces::Insert> takeInserts() { return std::move(inserts_); }

 private:
  std::vector<XmlPieces::Insert> inserts_;
};

// Where the entries' lines of a table found as written lie: each entry is a line "<key>" and a
// line "<string>", each after the same `indent` tabs, and no '<' is in the texts, so "<key>"
// after a line's tabs starts an entry and nowhere else.
class WrittenTable {
 public:
  WrittenTable(std::string_view lines, int indent)
      : lines_(lines), indent_(static_cast<std::size_t>(indent)) {}

  std::size_t size() const { return lines_.size(); }
  // The first entry that starts at p or after, or size().
  std::size_t nextEntry(std::size_t p) const {
    if (p == 0) return 0;
    for (;;) {
      const std::size_t lineEnd = lines_.find('\n', p - 1);
      if (lineEnd == std::string_view::npos || lineEnd + 1 >= lines_.size()) return size();
      p = lineEnd + 1;
      if (size() - p >= indent_ + 5 && std::memcmp(lines_.data() + p + indent_, "<key>", 5) == 0) {
        return p;
      }
      ++p;
    }
  }
  // The entry before the one that starts at p (or before the end), p > 0.
  std::size_t previousEntry(std::size_t p) const {
    const std::size_t key = lines_.rfind("<key>", p - 1);
    return key == std::string_view::npos || key < indent_ ? size() : key - indent_;
  }
  std::string_view keyAt(std::size_t entry) const {
    const std::size_t from = std::min(entry + indent_ + 5, size());
    const std::size_t to = std::min(lines_.find('<', from), size());
    return {lines_.data() + from, to - from};
  }
  // The first entry whose key is not before `key`, or size(): a binary search over the bytes.
  std::size_t lowerBound(std::string_view key) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::size_t e = nextEntry(mid);
      if (e < size() && Utf16Less()(keyAt(e), key)) {
        lo = e + 1;
      } else {
        hi = mid;
      }
    }
    return nextEntry(lo);
  }
  // The lines [from, to) that the one entry changed in `d` since this table of `count` entries
  // was read takes the place of (all of it when the entry was added, none when it was removed);
  // false when `d` is not so changed.
  bool changedLines(const Dictionary& d, std::size_t count, std::size_t& from,
                    std::size_t& to) const {
    const std::size_t i = d.changedIndex();
    auto keyOf = [&](std::size_t k) { return std::string_view((d.cbegin() + k)->first); };
    from = to = size();
    switch (d.change()) {
      case Dictionary::Change::None:
        return d.size() == count;
      case Dictionary::Change::Set:
        return d.size() == count && i < d.size() && entryLines(keyOf(i), from, to);
      case Dictionary::Change::Added:
        return d.size() == count + 1 && i < d.size() && !entryLines(keyOf(i), from, to);
      case Dictionary::Change::Removed: {
        if (d.size() + 1 != count || i > d.size()) return false;
        if (i < d.size()) {
          const std::optional<std::size_t> next = find(keyOf(i));
          if (!next || *next == 0) return false;
          to = *next;
        }
        from = previousEntry(to);
        return from < to;
      }
    }
    return false;
  }

  // Where the entry `key` starts, or nothing.
  std::optional<std::size_t> find(std::string_view key) const {
    const std::size_t e = lowerBound(key);
    if (e == size() || keyAt(e) != key) return std::nullopt;
    return e;
  }
  // The lines [from, to) of the entry `key`, and true; or false, with the empty place where it
  // would go.
  bool entryLines(std::string_view key, std::size_t& from, std::size_t& to) const {
    from = to = lowerBound(key);
    if (from == size() || keyAt(from) != key) return false;
    to = nextEntry(from + 1);
    return true;
  }
  // The text of the entry that starts at `entry`, on the line after its key's.
  std::string_view textAt(std::size_t entry) const {
    const std::size_t lineEnd = std::min(lines_.find('\n', entry), size());
    const std::size_t from = std::min(lineEnd + 1 + indent_ + 8, size());
    const std::size_t to = std::min(lines_.find('<', from), size());
    return {lines_.data() + from, to - from};
  }

 private:
  std::string_view lines_;
  std::size_t indent_;
};

// Counts what the writer would write, without keeping it: each write goes to a scratch buffer as
// large as the largest single write.
class Counter {
 public:
  bool fits(std::size_t) const { return true; }
  void roomForEntries(std::size_t, std::size_t, std::size_t) {}
  void room(std::size_t n) {
    if (n > scratch_.size()) scratch_.resize(n);
  }
  char* at() { return scratch_.data(); }
  void advance(std::size_t n) { len_ += n; }
  void put(const char*, std::size_t n) { len_ += n; }
  void put(std::string_view s) { len_ += s.size(); }
  void put(char) { ++len_; }
  void tabs(int n) { len_ += static_cast<std::size_t>(n); }
  std::size_t size() const { return len_; }

 private:
  std::vector<char> scratch_;
  std::size_t len_ = 0;
};

// The bytes that a parse found tables as written in, where, and the table it left in them.
struct Source {
  std::string_view bytes;
  const std::vector<TableSpan>* spans = nullptr;
  const LeftTable* left = nullptr;
};

template <class Out>
class XmlWriter {
 public:
  explicit XmlWriter(Out& out, Source source = {}) : out(out), source_(source) {}

  void document(const Value& v) {
    out.put(kHeader);
    value(v, 0);
    out.put("</plist>\n");
  }
  void document(const Dictionary& d) {
    out.put(kHeader);
    dict(d, 0);
    out.put("</plist>\n");
  }

 private:
  Out& out;
  Source source_;

  void value(const Value& v, int indent) {
    switch (v.type()) {
      case Value::Type::Boolean:
        line(indent, *v.asBoolean() ? std::string_view("<true/>") : std::string_view("<false/>"));
        return;
      case Value::Type::Integer:
        integer(*v.asInteger(), indent);
        return;
      case Value::Type::Real:
        real(*v.asReal(), indent);
        return;
      case Value::Type::String:
        element(indent, "<string>", *v.asString(), "</string>\n");
        return;
      case Value::Type::Date:
        date(v.asDate()->seconds, indent);
        return;
      case Value::Type::Data:
        data(*v.asData(), indent);
        return;
      case Value::Type::Array: {
        const Array& a = *v.asArray();
        if (a.empty()) return line(indent, "<array/>");
        line(indent, "<array>");
        for (const Value& e : a) value(e, indent + 1);
        line(indent, "</array>");
        return;
      }
      case Value::Type::Dictionary:
        dict(*v.asDictionary(), indent);
        return;
    }
  }

  void dict(const Dictionary& d, int indent) {
    // The root's entries take in the table left in the bytes read, in its place among them; an
    // entry of the root under its key, were there one, gives way to it.
    const LeftTable* left = indent == 0 ? source_.left : nullptr;
    if (d.empty() && !left) return line(indent, "<dict/>");
    line(indent, "<dict>");
    if (left || !asRead(d, indent + 1)) {
      const std::size_t start = out.size();
      std::size_t done = 0;
      for (const auto& [k, e] : d) {
        if (left && !Utf16Less()(k, left->key)) {
          const bool same = k == left->key;
          leftTable(*left, indent + 1);
          left = nullptr;
          if (same) continue;
        }
        out.roomForEntries(start, done, d.size() - done);
        ++done;
        entry(indent + 1, k, e);
      }
      if (left) leftTable(*left, indent + 1);
    }
    line(indent, "</dict>");
  }

  // The table left in the bytes read, under its key: its lines from there, and the entries set
  // in it written anew in their places.
  void leftTable(const LeftTable& t, int indent) {
    if constexpr (std::is_same_v<Out, PieceBuffer>) {
      element(indent, "<key>", t.key, "</key>\n");
      line(indent, "<dict>");
      const std::string_view lines = source_.bytes.substr(t.span.begin, t.span.end - t.span.begin);
      const WrittenTable table(lines, t.span.indent);
      std::size_t done = 0;
      if (t.sets) {
        for (const auto& [k, e] : *t.sets) {
          std::size_t from, to;
          table.entryLines(k, from, to);
          out.insert(lines.substr(done, from - done));
          entry(t.span.indent, k, e);
          done = to;
        }
      }
      out.insert(lines.substr(done));
      line(indent, "</dict>");
    } else {
      (void)t;
      (void)indent;
    }
  }

  void entry(int indent, std::string_view k, const Value& e) {
    // The usual entry, a text, is written in one go.
    if (const std::string* s = e.asString()) return textEntry(indent, k, *s);
    element(indent, "<key>", k, "</key>\n");
    value(e, indent);
  }

  // The entries of a table found as written, with `indent`, taken from the bytes read; the one
  // entry changed since, if any, written anew in its place. False, with nothing written, when
  // the table was not found as written, or is not as its mark says.
  bool asRead(const Dictionary& d, int indent) {
    if constexpr (std::is_same_v<Out, PieceBuffer>) {
      if (!d.origin() || !source_.spans) return false;
      // A reading marks its tables in increasing order.
      const auto span = std::lower_bound(
          source_.spans->begin(), source_.spans->end(), d.origin(),
          [](const TableSpan& s, std::uint32_t origin) { return s.origin < origin; });
      if (span == source_.spans->end() || span->origin != d.origin() || span->indent != indent ||
          span->begin > span->end || span->end > source_.bytes.size()) {
        return false;
      }
      const std::string_view lines(source_.bytes.data() + span->begin, span->end - span->begin);
      const WrittenTable table(lines, indent);
      std::size_t from, to;
      if (!table.changedLines(d, span->count, from, to)) return false;
      const Dictionary::Change change = d.change();
      const bool rewritten =
          change == Dictionary::Change::Set || change == Dictionary::Change::Added;
      out.insert(lines.substr(0, from));
      if (rewritten) {
        const auto& [k, e] = *(d.cbegin() + static_cast<std::ptrdiff_t>(d.changedIndex()));
        entry(indent, k, e);
      }
      out.insert(lines.substr(to));
      return true;
    } else {
      (void)d;
      (void)indent;
      return false;
    }
  }

  void line(int indent, std::string_view s) {
    out.tabs(indent);
    out.put(s);
    out.put('\n');
  }

  void integer(Integer i, int indent) {
    char buf[24];
    char* end = i.isUnsigned ? numbers::writeUnsigned(buf, static_cast<std::uint64_t>(i.bits))
                             : numbers::writeSigned(buf, i.bits);
    out.tabs(indent);
    out.put("<integer>");
    out.put(buf, static_cast<std::size_t>(end - buf));
    out.put("</integer>\n");
  }

  void real(double d, int indent) {
    out.tabs(indent);
    out.put("<real>");
    if (std::isnan(d)) {
      out.put("nan");
    } else if (std::isinf(d)) {
      out.put(d > 0 ? "+infinity" : "-infinity");
    } else {
      char buf[32];
      out.put(buf, static_cast<std::size_t>(numbers::writeReal(buf, d) - buf));
    }
    out.put("</real>\n");
  }

  void date(double seconds, int indent) {
    char buf[detail::kDateRoom];
    const std::size_t n = detail::writeDate(buf, seconds);
    out.tabs(indent);
    out.put("<date>");
    out.put(buf, n);
    out.put("</date>\n");
  }

  // Base64 in lines of at most 76 characters, each indented like the element; the indentation
  // counts against the line at 8 columns a tab, up to 8 tabs.
  void data(const Data& d, int indent) {
    line(indent, "<data>");
    const int tabsCounted = indent > 8 ? 8 : indent;
    const std::size_t bytesPerLine = static_cast<std::size_t>(76 - 8 * tabsCounted) / 4 * 3;
    for (std::size_t i = 0; i < d.size(); i += bytesPerLine) {
      const std::size_t n = d.size() - i < bytesPerLine ? d.size() - i : bytesPerLine;
      out.tabs(indent);
      const std::size_t chars = (n + 2) / 3 * 4;
      out.room(chars + 1);
      char* w = out.at();
      for (std::size_t k = 0; k < n; k += 3, w += 4) {
        detail::base64Quad(d.data() + i + k, n - k < 3 ? n - k : 3, w);
      }
      *w = '\n';
      out.advance(chars + 1);
    }
    line(indent, "</data>");
  }

  // An element holding text on a line of its own.
  void element(int indent, std::string_view open, std::string_view s, std::string_view close) {
    char* const start = roomForText(around(indent, open, close), s, {});
    out.advance(static_cast<std::size_t>(putElement(start, indent, open, s, close) - start));
  }

  // A dictionary's entry whose value is a text: its two lines written together.
  void textEntry(int indent, std::string_view key, std::string_view s) {
    const std::size_t markup =
        around(indent, "<key>", "</key>\n") + around(indent, "<string>", "</string>\n");
    char* const start = roomForText(markup, key, s);
    char* w = putElement(start, indent, "<key>", key, "</key>\n");
    w = putElement(w, indent, "<string>", s, "</string>\n");
    out.advance(static_cast<std::size_t>(w - start));
  }

  // The bytes of an element besides its text.
  static std::size_t around(int indent, std::string_view open, std::string_view close) {
    return static_cast<std::size_t>(indent) + open.size() + close.size();
  }

  // Room made once for `markup` bytes and texts a and b, and the kTabRoom past them that the
  // store of tabs may reach: for the longest the texts can become, or, where that would make
  // the buffer grow, for exactly what they become.
  char* roomForText(std::size_t markup, std::string_view a, std::string_view b) {
    const std::size_t longest = markup + Buffer::kTabRoom + 8 * (a.size() + b.size());
    out.room(out.fits(longest) ? longest : markup + Buffer::kTabRoom + textSize(a) + textSize(b));
    return out.at();
  }

  // The element at w, in room made for it.
  static char* putElement(char* w, int indent, std::string_view open, std::string_view s,
                          std::string_view close) {
    w = Buffer::putTabs(w, indent);
    std::memcpy(w, open.data(), open.size());
    w = escape(w + open.size(), s);
    std::memcpy(w, close.data(), close.size());
    return w + close.size();
  }

 public:
  // Stands for the place escape writes at, where it only counts what it would write.
  struct Count {
    std::size_t n = 0;
    struct Ignored {
      void operator=(char) {}
    };
    Ignored operator*() { return {}; }
    Count operator++(int) {
      Count was = *this;
      ++n;
      return was;
    }
  };
  static char* copy(char* w, const char* p, std::size_t n) {
    std::memcpy(w, p, n);
    return w + n;
  }
  static Count copy(Count w, const char*, std::size_t n) { return Count{w.n + n}; }
  // The last n (under 8) bytes of a plain run, as the 8 bytes that end it written over the
  // 8 - n just copied from it.
  static char* copyEnd(char* w, const char* end, std::size_t n) {
    std::memcpy(w + n - 8, end - 8, 8);
    return w + n;
  }
  static Count copyEnd(Count w, const char*, std::size_t n) { return Count{w.n + n}; }
  static char* reference(char* w, std::uint32_t cp) {
    *w++ = '&';
    *w++ = '#';
    w = numbers::writeUnsigned(w, cp);
    *w++ = ';';
    return w;
  }
  static Count reference(Count w, std::uint32_t cp) {
    char digits[numbers::kIntegerRoom];
    return copy(w, digits,
                3 + static_cast<std::size_t>(numbers::writeUnsigned(digits, cp) - digits));
  }

  static std::size_t textSize(std::string_view s) { return escape(Count{}, s).n; }

  // Text content at w: markup characters as entities, the characters above as references, and
  // bytes that are not UTF-8 as U+FFFD. No byte becomes more than 8 characters.
  template <class W>
  static W escape(W w, std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      // Keys and values are mostly plain: copied 8 bytes at a time while nothing in the 8 needs
      // a second look, the few left at the end likewise, or else byte by byte through the next 8.
      const char* const run = p;
      while (end - p >= 8 && !mayNeedEscaping(p)) {
        w = copy(w, p, 8);
        p += 8;
      }
      if (p - run >= 8 && end - p < 8 && !mayNeedEscaping(end - 8)) {
        return copyEnd(w, end, static_cast<std::size_t>(end - p));
      }
      const char* const stop = end - p > 8 ? p + 8 : end;
      while (p < stop && kPlain.v[static_cast<unsigned char>(*p)]) *w++ = *p++;
      if (p == stop) continue;
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x80) {
        const char* q = p;
        std::uint32_t cp;
        if (!base::nextUtf8(q, end, cp)) {
          w = copy(w, "\xEF\xBF\xBD", 3);
          ++p;
        } else if (needsReference(cp)) {
          w = reference(w, cp);
          p = q;
        } else {
          w = copy(w, p, static_cast<std::size_t>(q - p));
          p = q;
        }
        continue;
      }
      const std::string_view entity = c == '&'   ? "&amp;"
                                      : c == '<' ? "&lt;"
                                      : c == '>' ? "&gt;"
                                                 : "";
      if (!entity.empty()) {
        w = copy(w, entity.data(), entity.size());
      } else {
        w = reference(w, c);
      }
      ++p;
    }
    return w;
  }
};

}  // namespace

std::size_t detail::writeDate(char* out, double seconds) {
  std::int64_t s = 0;
  if (!std::isnan(seconds)) {
    const double f = std::floor(seconds);
    s = f <= -static_cast<double>(kDateLimit)  ? -kDateLimit
        : f >= static_cast<double>(kDateLimit) ? kDateLimit
                                               : static_cast<std::int64_t>(f);
  }
  const base::DateTime t = base::utcDateTime(s);
  const int n =
      std::snprintf(out, kDateRoom, "%s%04lld-%02d-%02dT%02d:%02d:%02dZ", t.year < 0 ? "-" : "",
                    static_cast<long long>(t.year < 0 ? -t.year : t.year), t.month, t.day, t.hour,
                    t.minute, t.second);
  return static_cast<std::size_t>(n);
}

namespace {

template <class Root, class Storage>
Bytes writeXml(const Root& root, Storage storage) {
  Buffer out(std::move(storage));
  XmlWriter<Buffer>(out).document(root);
  return out.take();
}

}  // namespace

std::string toXml(const Value& value) {
  return std::string(writeXml(value, 0).view());
}

std::string toXml(const Dictionary& root) {
  return std::string(writeXml(root, 0).view());
}

Bytes xmlBytes(const Value& value, std::size_t sizeHint) {
  return writeXml(value, sizeHint);
}

Bytes xmlBytes(const Dictionary& root, std::size_t sizeHint) {
  return writeXml(root, sizeHint);
}

Bytes xmlBytes(const Dictionary& root, Bytes reuse) {
  return writeXml(root, std::move(reuse));
}

XmlPieces xmlPieces(const Dictionary& root, std::string_view source,
                    const std::vector<TableSpan>& spans, const LeftTable* left) {
  PieceBuffer out;
  XmlWriter<PieceBuffer>(out, Source{source, &spans, left}).document(root);
  XmlPieces pieces;
  pieces.inserts = out.takeInserts();
  pieces.written = out.take();
  return pieces;
}

std::vector<std::string_view> XmlPieces::parts() const {
  std::vector<std::string_view> all;
  all.reserve(2 * inserts.size() + 1);
  std::size_t done = 0;
  for (const Insert& piece : inserts) {
    all.push_back(written.view().substr(done, piece.at - done));
    all.push_back(piece.bytes);
    done = piece.at;
  }
  all.push_back(written.view().substr(done));
  return all;
}

std::string_view leftText(std::string_view source, const TableSpan& span, std::string_view name) {
  const WrittenTable table(source.substr(span.begin, span.end - span.begin), span.indent);
  const std::optional<std::size_t> at = table.find(name);
  return at ? table.textAt(*at) : std::string_view();
}

std::size_t xmlTextSize(std::string_view text) {
  return XmlWriter<Counter>::textSize(text);
}

std::size_t xmlSize(const Dictionary& root) {
  Counter count;
  XmlWriter<Counter>(count).document(root);
  return count.size();
}

}  // namespace plist
