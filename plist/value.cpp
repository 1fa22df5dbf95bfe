#include "plist/value.h"

#include <cmath>
#include <cstring>

namespace plist {

namespace {

// Decodes one UTF-8 sequence starting at s[i]; malformed bytes decode as themselves so the
// order stays total on any input.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return b0;
  }
  std::uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b >> 6) != 0x2) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

// The first UTF-16 code unit of a code point: what decides the order between two code points.
std::uint32_t firstUnit(std::uint32_t cp) {
  return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
}

}  // namespace

// Compares code point by code point, as UTF-16 orders them.
bool Utf16Less::decoded(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {  // ASCII fast path
      if (ca != cb) return ca < cb;
      ++i;
      ++j;
      continue;
    }
    const std::uint32_t pa = nextCodePoint(a, i);
    const std::uint32_t pb = nextCodePoint(b, j);
    if (pa == pb) continue;
    const std::uint32_t ua = firstUnit(pa), ub = firstUnit(pb);
    if (ua != ub) return ua < ub;
    return pa < pb;  // same high surrogate: the low surrogates order as the code points do
  }
  return i == a.size() && j < b.size();
}

Value Value::unsignedInteger(std::uint64_t u) {
  Integer i;
  i.bits = static_cast<std::int64_t>(u);
  i.isUnsigned = u > static_cast<std::uint64_t>(INT64_MAX);
  return Value(i);
}

bool Value::operator==(const Value& o) const {
  if (type() != o.type()) return false;
  if (const double* d = asReal()) {
    const double e = *o.asReal();
    return *d == e || (std::isnan(*d) && std::isnan(e));
  }
  if (const Date* d = asDate()) {
    const double e = o.asDate()->seconds;
    return d->seconds == e || (std::isnan(d->seconds) && std::isnan(e));
  }
  return v_ == o.v_;
}

}  // namespace plist
