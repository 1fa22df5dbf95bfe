// The XML form, laid out as the platform writes it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// Dates outside the four-digit years that the format can carry are written at its ends.
constexpr std::int64_t kFirstDate = -63113904000;  // 0001-01-01T00:00:00Z
constexpr std::int64_t kLastDate = 252423993599;   // 9999-12-31T23:59:59Z

// XML 1.0 carries tab, line feed and every character from U+0020 except U+FFFE and U+FFFF
// literally. Carriage returns would come back as line feeds, so they are written as character
// references, as are the control characters that XML 1.0 has no place for: our reader takes them
// back; other readers may refuse the file.
bool needsReference(std::uint32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF;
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

// Output grows in large steps; `room` makes space that the writes after it fill unchecked.
class Buffer {
 public:
  void room(std::size_t n) {
    if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n + 4096));
  }
  char* at() { return &buf_[len_]; }
  void advance(std::size_t n) { len_ += n; }
  void put(const char* s, std::size_t n) {
    room(n);
    std::memcpy(at(), s, n);
    len_ += n;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void put(char c) {
    room(1);
    buf_[len_++] = c;
  }
  void tabs(int n) {
    room(static_cast<std::size_t>(n));
    std::memset(at(), '\t', static_cast<std::size_t>(n));
    len_ += static_cast<std::size_t>(n);
  }
  std::string take() {
    buf_.resize(len_);
    return std::move(buf_);
  }

 private:
  std::string buf_;
  std::size_t len_ = 0;
};

class XmlWriter {
 public:
  Buffer out;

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
        out.tabs(indent);
        out.put("<string>");
        text(*v.asString());
        out.put("</string>\n");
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
      case Value::Type::Dictionary: {
        const Dictionary& d = *v.asDictionary();
        if (d.empty()) return line(indent, "<dict/>");
        line(indent, "<dict>");
        for (const auto& [k, e] : d) {
          out.tabs(indent + 1);
          out.put("<key>");
          text(k);
          out.put("</key>\n");
          value(e, indent + 1);
        }
        line(indent, "</dict>");
        return;
      }
    }
  }

 private:
  void line(int indent, std::string_view s) {
    out.tabs(indent);
    out.room(s.size() + 1);
    std::memcpy(out.at(), s.data(), s.size());
    out.at()[s.size()] = '\n';
    out.advance(s.size() + 1);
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
    std::int64_t s = 0;
    if (!std::isnan(seconds)) {
      const double f = std::floor(seconds);
      s = f <= static_cast<double>(kFirstDate)  ? kFirstDate
          : f >= static_cast<double>(kLastDate) ? kLastDate
                                                : static_cast<std::int64_t>(f);
    }
    const detail::CivilTime t = detail::civilFromSeconds(s);
    char buf[32];
    const int n =
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(t.year),
                      t.month, t.day, t.hour, t.minute, t.second);
    out.tabs(indent);
    out.put("<date>");
    out.put(buf, static_cast<std::size_t>(n));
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

  static char* reference(char* w, std::uint32_t cp) {
    *w++ = '&';
    *w++ = '#';
    w = numbers::writeUnsigned(w, cp);
    *w++ = ';';
    return w;
  }

  // Text content: markup characters as entities, the characters above as references, and bytes
  // that are not UTF-8 as U+FFFD. No byte becomes more than 8 characters.
  void text(const std::string& s) {
    const char* p = s.data();
    const char* end = p + s.size();
    out.room(8 * s.size());
    char* const start = out.at();
    char* w = start;
    while (p < end) {
      const char* run = p;
      while (p < end && kPlain.v[static_cast<unsigned char>(*p)]) ++p;
      std::memcpy(w, run, static_cast<std::size_t>(p - run));
      w += p - run;
      if (p >= end) break;
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x80) {
        const char* q = p;
        std::uint32_t cp;
        if (!detail::nextUtf8(q, end, cp)) {
          std::memcpy(w, "\xEF\xBF\xBD", 3);
          w += 3;
          ++p;
        } else if (needsReference(cp)) {
          w = reference(w, cp);
          p = q;
        } else {
          std::memcpy(w, p, static_cast<std::size_t>(q - p));
          w += q - p;
          p = q;
        }
        continue;
      }
      const std::string_view entity = c == '&'   ? "&amp;"
                                      : c == '<' ? "&lt;"
                                      : c == '>' ? "&gt;"
                                                 : "";
      if (!entity.empty()) {
        std::memcpy(w, entity.data(), entity.size());
        w += entity.size();
      } else {
        w = reference(w, c);
      }
      ++p;
    }
    out.advance(static_cast<std::size_t>(w - start));
  }
};

}  // namespace

std::string toXml(const Value& value) {
  XmlWriter w;
  w.out.put(kHeader);
  w.value(value, 0);
  w.out.put("</plist>\n");
  return w.out.take();
}

}  // namespace plist
