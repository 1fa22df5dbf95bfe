#include "plist/text.h"

#include "base/calendar.h"

namespace plist::detail {

bool equalsNoCase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string shown(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string out;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end && out.size() < kMax) {
    const char* q = p;
    std::uint32_t cp;
    if (!base::nextUtf8(q, end, cp)) {
      out += '?';  // a byte that is not UTF-8
      ++p;
    } else if (cp < 0x20 || cp == 0x7F) {
      out += '?';
      p = q;
    } else {
      out.append(p, q);
      p = q;
    }
  }
  if (p < end) out += "...";
  return out;
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for an alphabet character, 0 for '=', 64 for anything else.
struct DecodeTable {
  std::uint8_t v[256];
  constexpr DecodeTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = 64;
    for (int i = 0; i < 64; ++i)
      v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    v[static_cast<unsigned char>('=')] = 0;
  }
};
constexpr DecodeTable kDecode;

// C's isspace in the "C" locale.
bool isCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

void base64Quad(const std::uint8_t* in, std::size_t n, char* out) {
  const std::uint32_t b = (std::uint32_t{in[0]} << 16) | (n > 1 ? std::uint32_t{in[1]} << 8 : 0) |
                          (n > 2 ? std::uint32_t{in[2]} : 0);
  out[0] = kAlphabet[(b >> 18) & 0x3F];
  out[1] = kAlphabet[(b >> 12) & 0x3F];
  out[2] = n > 1 ? kAlphabet[(b >> 6) & 0x3F] : '=';
  out[3] = n > 2 ? kAlphabet[b & 0x3F] : '=';
}

void decodeBase64(const char* p, const char* end, Data& out) {
  std::uint32_t acc = 0;
  int have = 0;    // digits in acc
  int equals = 0;  // the '=' that end the text so far, blanks between them aside
  for (; p < end; ++p) {
    if (*p == '=') {
      ++equals;
    } else if (!isCSpace(*p)) {
      equals = 0;
    }
    const std::uint8_t c = kDecode.v[static_cast<unsigned char>(*p)];
    if (c == 64) continue;
    acc = (acc << 6) | c;
    if (++have == 4) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      if (equals < 2) out.push_back(static_cast<std::uint8_t>(acc >> 8));
      if (equals < 1) out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      have = 0;
    }
  }
}

double secondsFromFields(const DateFields& f) {
  // The year as the platform's 32-bit field has it relative to 2001, then the month's first day.
  std::int64_t year =
      std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(f.year) - 2001u)} + 2001;
  int month = f.month;
  if (month == 13) {
    ++year;
    month = 1;
  } else if (month < 1 || month > 13) {
    month = 1;
  }
  const std::int64_t days = base::daysFromCivil(year, month, 1) + (f.day - 1);
  return static_cast<double>(days) * 86400.0 + (3600.0 * f.hour + 60.0 * f.minute + f.second);
}

}  // namespace plist::detail
