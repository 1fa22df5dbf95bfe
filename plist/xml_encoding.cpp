// The front stage of the XML reader: the file's encoding, and its text in UTF-8.
//
// The encoding is found the way the platform's reader finds it: a byte-order mark (UTF-32 in
// either order, UTF-8, UTF-16 in either order), else UTF-16 when one of the first two bytes is
// zero, else the encoding that the XML declaration names, else UTF-8. Text that is UTF-8 already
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

// The value of the declaration's encoding attribute, when the bytes open with an XML declaration
// that has one. A declaration too malformed to hold one is left for the reader to judge.
bool declaredEncoding(std::string_view b, std::string_view& name) {
  if (b.size() < 6 || b.substr(0, 5) != "<?xml" || !isSpace(b[5])) return false;
  const std::size_t close = b.find('>', 5);
  const std::string_view decl = b.substr(5, close == std::string_view::npos ? b.npos : close - 5);
  for (std::size_t at = decl.find("encoding"); at != decl.npos;
       at = decl.find("encoding", at + 1)) {
    if (at == 0 || !isSpace(decl[at - 1])) continue;
    std::size_t i = at + 8;
    while (i < decl.size() && isSpace(decl[i])) ++i;
    if (i >= decl.size() || decl[i] != '=') continue;
    ++i;
    while (i < decl.size() && isSpace(decl[i])) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return false;
    const std::size_t end = decl.find(decl[i], i + 1);
    if (end == decl.npos) return false;
    name = decl.substr(i + 1, end - i - 1);
    return true;
  }
  return false;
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
    static constexpr struct {
      std::string_view name;
      Form form;
    } kNames[] = {{"utf-8", Form::Utf8},
                  {"us-ascii", Form::Ascii},
                  {"iso-8859-1", Form::Latin1},
                  {"windows-1252", Form::Windows1252},
                  {"macintosh", Form::MacRoman}};
    for (const auto& n : kNames) {
      if (equalsNoCase(name, n.name)) {
        form = n.form;
        return true;
      }
    }
    if (equalsNoCase(name, "utf-16") || equalsNoCase(name, "utf-32")) {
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
    appendUtf8(out, cp);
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
