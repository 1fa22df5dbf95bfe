// The XML form, laid out as the platform writes it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

class XmlWriter {
 public:
  std::string out;

  void value(const Value& v, int indent) {
    switch (v.type()) {
      case Value::Type::Boolean:
        line(indent, *v.asBoolean() ? "<true/>" : "<false/>");
        return;
      case Value::Type::Integer:
        integer(*v.asInteger(), indent);
        return;
      case Value::Type::Real:
        real(*v.asReal(), indent);
        return;
      case Value::Type::String:
        tabs(indent);
        out += "<string>";
        text(*v.asString());
        out += "</string>\n";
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
          tabs(indent + 1);
          out += "<key>";
          text(k);
          out += "</key>\n";
          value(e, indent + 1);
        }
        line(indent, "</dict>");
        return;
      }
    }
  }

 private:
  void tabs(int n) { out.append(static_cast<std::size_t>(n), '\t'); }

  void line(int indent, std::string_view s) {
    tabs(indent);
    out += s;
    out += '\n';
  }

  void integer(Integer i, int indent) {
    char buf[24];
    const auto r = i.isUnsigned
                       ? std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(i.bits))
                       : std::to_chars(buf, buf + sizeof buf, i.bits);
    tabs(indent);
    out += "<integer>";
    out.append(buf, r.ptr);
    out += "</integer>\n";
  }

  void real(double d, int indent) {
    tabs(indent);
    out += "<real>";
    if (std::isnan(d)) {
      out += "nan";
    } else if (std::isinf(d)) {
      out += d > 0 ? "+infinity" : "-infinity";
    } else {
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
      out.append(buf, r.ptr);
    }
    out += "</real>\n";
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
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(t.year),
                  t.month, t.day, t.hour, t.minute, t.second);
    tabs(indent);
    out += "<date>";
    out += buf;
    out += "</date>\n";
  }

  // Base64 in lines of at most 76 characters, each indented like the element; the indentation
  // counts against the line at 8 columns a tab, up to 8 tabs.
  void data(const Data& d, int indent) {
    line(indent, "<data>");
    const int tabsCounted = indent > 8 ? 8 : indent;
    const std::size_t bytesPerLine = static_cast<std::size_t>(76 - 8 * tabsCounted) / 4 * 3;
    for (std::size_t i = 0; i < d.size(); i += bytesPerLine) {
      const std::size_t n = d.size() - i < bytesPerLine ? d.size() - i : bytesPerLine;
      tabs(indent);
      const std::size_t at = out.size();
      out.resize(at + (n + 2) / 3 * 4);
      char* w = &out[at];
      for (std::size_t k = 0; k < n; k += 3, w += 4) {
        detail::base64Quad(d.data() + i + k, n - k < 3 ? n - k : 3, w);
      }
      out += '\n';
    }
    line(indent, "</data>");
  }

  void reference(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(cp));
    out += buf;
  }

  // Text content: markup characters as entities, the characters above as references, and bytes
  // that are not UTF-8 as U+FFFD.
  void text(const std::string& s) {
    const char* p = s.data();
    const char* end = p + s.size();
    const char* run = p;  // start of the bytes that go out unchanged
    while (p < end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>') {
        ++p;
        continue;
      }
      if (c == '\t' || c == '\n') {
        ++p;
        continue;
      }
      if (c >= 0x80) {
        const char* q = p;
        std::uint32_t cp;
        if (detail::nextUtf8(q, end, cp) && !needsReference(cp)) {
          p = q;
          continue;
        }
        out.append(run, p);
        if (q != p) {
          reference(cp);
          p = q;
        } else {
          out += "\xEF\xBF\xBD";
          ++p;
        }
        run = p;
        continue;
      }
      out.append(run, p);
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        default:
          reference(c);
      }
      run = ++p;
    }
    out.append(run, p);
  }
};

}  // namespace

std::string toXml(const Value& value) {
  XmlWriter w;
  w.out.reserve(256);
  w.out += kHeader;
  w.value(value, 0);
  w.out += "</plist>\n";
  return std::move(w.out);
}

}  // namespace plist
