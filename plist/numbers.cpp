#include "plist/numbers.h"

#include <fast_float/fast_float.h>

#include <cstring>
#include <limits>
#include <system_error>

namespace plist::numbers {

namespace {

// A non-negative integer in limbs of 10^9, least significant first, for turning a double into
// its decimal digits. The largest double is below 2^1024 (309 digits), the smallest above 0 is
// 2^-1074, whose exact decimal form has 751 significant digits: m * 5^1074 for a 53-bit m stays
// below 10^767, which 90 limbs hold; going past them marks the number as overflowed instead of
// writing out of bounds.
class DecimalBig {
 public:
  static constexpr std::uint32_t kBase = 1000000000;
  static constexpr std::size_t kCapacity = 90;

  explicit DecimalBig(std::uint64_t v) {
    while (v) {
      limbs_[n_++] = static_cast<std::uint32_t>(v % kBase);
      v /= kBase;
    }
  }

  // this = this * f
  void mul(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      const std::uint64_t t = std::uint64_t{limbs_[i]} * f + carry;
      limbs_[i] = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    while (carry) push(static_cast<std::uint32_t>(carry % kBase)), carry /= kBase;
  }

  void mulPow5(std::uint64_t k) {
    constexpr std::uint32_t kPow5[14] = {1,       5,        25,        125,       625,
                                         3125,    15625,    78125,     390625,    1953125,
                                         9765625, 48828125, 244140625, 1220703125};
    for (; k >= 13 && !overflowed_; k -= 13) mul(kPow5[13]);
    mul(kPow5[k]);
  }

  void mulPow2(std::uint64_t k) {
    for (; k >= 31 && !overflowed_; k -= 31) mul(std::uint32_t{1} << 31);
    mul(std::uint32_t{1} << k);
  }

  // The digits without leading zeros ("" for zero); returns their count.
  std::size_t writeDigits(char* out) const {
    char* w = out;
    for (std::size_t i = n_; i-- > 0;) {
      std::uint32_t v = limbs_[i];
      char nine[9];
      for (int d = 8; d >= 0; --d, v /= 10) nine[d] = static_cast<char>('0' + v % 10);
      int from = 0;
      if (i == n_ - 1)
        while (from < 8 && nine[from] == '0') ++from;
      std::memcpy(w, nine + from, static_cast<std::size_t>(9 - from));
      w += 9 - from;
    }
    return static_cast<std::size_t>(w - out);
  }

 private:
  void push(std::uint32_t limb) {
    if (n_ == kCapacity) {
      overflowed_ = true;
      return;
    }
    limbs_[n_++] = limb;
  }

  std::uint32_t limbs_[kCapacity] = {};
  std::size_t n_ = 0;
  bool overflowed_ = false;
};

char* put(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Rounds the exact value digits[0, count) * 10^(exponent - count + 1) to 17 significant
// digits, nearest even on a tie, into `d`; returns the decimal exponent of d[0].
int roundTo17(const char* digits, std::size_t count, int exponent, char d[17]) {
  if (count <= 17) {
    std::memcpy(d, digits, count);
    std::memset(d + count, '0', 17 - count);
    return exponent;
  }
  std::memcpy(d, digits, 17);
  const char next = digits[17];
  bool beyond = false;
  for (std::size_t i = 18; i < count && !beyond; ++i) beyond = digits[i] != '0';
  const bool up = next > '5' || (next == '5' && (beyond || (d[16] - '0') % 2 == 1));
  if (!up) return exponent;
  int i = 16;
  while (i >= 0 && d[i] == '9') d[i--] = '0';
  if (i >= 0) {
    ++d[i];
    return exponent;
  }
  d[0] = '1';
  return exponent + 1;
}

}  // namespace

char* writeUnsigned(char* out, std::uint64_t value) {
  char buf[kIntegerRoom];
  char* w = buf + sizeof buf;
  do {
    *--w = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  const std::size_t n = static_cast<std::size_t>(buf + sizeof buf - w);
  std::memcpy(out, w, n);
  return out + n;
}

char* writeSigned(char* out, std::int64_t value) {
  if (value >= 0) return writeUnsigned(out, static_cast<std::uint64_t>(value));
  *out++ = '-';
  return writeUnsigned(out, 0 - static_cast<std::uint64_t>(value));
}

char* writeReal(char* out, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    if (fraction) return put(out, negative ? "-nan" : "nan");
    return put(out, negative ? "-inf" : "inf");
  }
  if (negative) *out++ = '-';
  if (biased == 0 && fraction == 0) {
    *out++ = '0';
    return out;
  }

  // value = m * 2^e2 exactly; its decimal digits are those of m * 2^e2 or of m * 5^-e2.
  const std::uint64_t m = biased ? fraction | std::uint64_t{1} << 52 : fraction;
  const int e2 = biased ? biased - 1075 : -1074;
  DecimalBig n(m);
  int shift = 0;  // value = n * 10^shift
  if (e2 >= 0) {
    n.mulPow2(static_cast<std::uint64_t>(e2));
  } else {
    n.mulPow5(static_cast<std::uint64_t>(-e2));
    shift = e2;
  }
  char digits[DecimalBig::kCapacity * 9];
  const std::size_t count = n.writeDigits(digits);
  char d[17];
  const int x = roundTo17(digits, count, static_cast<int>(count) - 1 + shift, d);
  int last = 16;  // the last significant digit kept: "%g" drops trailing zeros
  while (last > 0 && d[last] == '0') --last;

  if (x < -4 || x >= 17) {
    *out++ = d[0];
    if (last > 0) {
      *out++ = '.';
      std::memcpy(out, d + 1, static_cast<std::size_t>(last));
      out += last;
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax < 10) *out++ = '0';
    return writeUnsigned(out, static_cast<std::uint64_t>(ax));
  }
  if (x >= 0) {
    std::memcpy(out, d, static_cast<std::size_t>(x) + 1);
    out += x + 1;
    if (last > x) {
      *out++ = '.';
      std::memcpy(out, d + x + 1, static_cast<std::size_t>(last - x));
      out += last - x;
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  for (int i = x + 1; i < 0; ++i) *out++ = '0';
  std::memcpy(out, d, static_cast<std::size_t>(last) + 1);
  return out + last + 1;
}

bool parseUnsigned(std::string_view text, unsigned base, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || (base != 10 && base != 16)) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (isDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f') {
      digit = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return false;
    }
    if (v > (max - digit) / base) return false;
    v = v * base + digit;
  }
  value = v;
  return true;
}

bool parseReal(std::string_view text, double& value) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  double v = 0;
  const fast_float::from_chars_result r = fast_float::from_chars(first, last, v);
  // A number beyond the range reads as the platform's strtod gives it: infinity, or zero or the
  // nearest subnormal. Releases before 4 say nothing of it, later ones give this error.
  if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
    return false;
  }
  value = v;
  return true;
}

}  // namespace plist::numbers
