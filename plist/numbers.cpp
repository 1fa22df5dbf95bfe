#include "plist/numbers.h"

#include <cstring>
#include <limits>

namespace plist::numbers {

namespace {

// A non-negative integer in limbs of `Base` (10^9 for turning a double into decimal digits,
// 2^32 for turning decimal digits into a double), least significant first. `Capacity` holds
// every value the conversions below make; going past it marks the number as overflowed
// instead of writing out of bounds.
template <std::uint64_t Base, std::size_t Capacity>
class Big {
 public:
  explicit Big(std::uint64_t v) {
    while (v) {
      limbs_[n_++] = static_cast<std::uint32_t>(v % Base);
      v /= Base;
    }
  }

  bool overflowed() const { return overflowed_; }
  bool isZero() const { return n_ == 0; }

  // this = this * f + add
  void mulAdd(std::uint32_t f, std::uint32_t add = 0) {
    std::uint64_t carry = add;
    for (std::size_t i = 0; i < n_; ++i) {
      const std::uint64_t t = std::uint64_t{limbs_[i]} * f + carry;
      limbs_[i] = static_cast<std::uint32_t>(t % Base);
      carry = t / Base;
    }
    while (carry) push(static_cast<std::uint32_t>(carry % Base)), carry /= Base;
  }

  void mulPow5(std::uint64_t k) {
    constexpr std::uint32_t kPow5[14] = {1,       5,        25,        125,       625,
                                         3125,    15625,    78125,     390625,    1953125,
                                         9765625, 48828125, 244140625, 1220703125};
    for (; k >= 13 && !overflowed_; k -= 13) mulAdd(kPow5[13]);
    mulAdd(kPow5[k]);
  }

  // --- Decimal limbs ---

  void mulPow2(std::uint64_t k) {
    for (; k >= 31 && !overflowed_; k -= 31) mulAdd(std::uint32_t{1} << 31);
    mulAdd(std::uint32_t{1} << k);
  }

  // The digits without leading zeros ("" for zero); returns their count.
  std::size_t writeDigits(char* out) const {
    static_assert(Base == 1000000000);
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

  // --- Binary limbs ---

  std::size_t bitLength() const {
    static_assert(Base == std::uint64_t{1} << 32);
    if (n_ == 0) return 0;
    return (n_ - 1) * 32 + (32 - static_cast<std::size_t>(__builtin_clz(limbs_[n_ - 1])));
  }

  void shiftLeft(std::size_t bits) {
    if (n_ == 0) return;
    const std::size_t whole = bits / 32;
    const unsigned part = static_cast<unsigned>(bits % 32);
    if (n_ + whole + 1 > Capacity) {
      overflowed_ = true;
      return;
    }
    limbs_[n_ + whole] = 0;
    for (std::size_t i = n_; i-- > 0;) {
      const std::uint64_t wide = std::uint64_t{limbs_[i]} << part;
      limbs_[i + whole + 1] |= static_cast<std::uint32_t>(wide >> 32);
      limbs_[i + whole] = static_cast<std::uint32_t>(wide);
    }
    for (std::size_t i = 0; i < whole; ++i) limbs_[i] = 0;
    n_ += whole + 1;
    trim();
  }

  void shiftRightOne() {
    for (std::size_t i = 0; i < n_; ++i) {
      limbs_[i] >>= 1;
      if (i + 1 < n_) limbs_[i] |= limbs_[i + 1] << 31;
    }
    trim();
  }

  int compare(const Big& o) const {
    if (n_ != o.n_) return n_ < o.n_ ? -1 : 1;
    for (std::size_t i = n_; i-- > 0;) {
      if (limbs_[i] != o.limbs_[i]) return limbs_[i] < o.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // this -= o, for o <= this.
  void subtract(const Big& o) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      const std::uint64_t take = std::uint64_t{i < o.n_ ? o.limbs_[i] : 0} + borrow;
      borrow = limbs_[i] < take ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(std::uint64_t{limbs_[i]} - take);
    }
    trim();
  }

 private:
  void push(std::uint32_t limb) {
    if (n_ == Capacity) {
      overflowed_ = true;
      return;
    }
    limbs_[n_++] = limb;
  }
  void trim() {
    while (n_ > 0 && limbs_[n_ - 1] == 0) --n_;
  }

  std::uint32_t limbs_[Capacity] = {};
  std::size_t n_ = 0;
  bool overflowed_ = false;
};

// The largest double is below 2^1024 (309 digits), the smallest above 0 is 2^-1074, whose
// exact decimal form has 751 significant digits: m * 5^1074 for a 53-bit m stays below 10^767.
using DecimalBig = Big<1000000000, 90>;

// A decimal text keeps this many significant digits, and one more standing for any nonzero
// digits dropped after them: 767 digits decide every rounding between two doubles.
constexpr std::size_t kKeptDigits = 800;
// Bits of the largest value parseReal computes with: the kept digits (about 2660 bits) against
// 10^1125 (about 3740 bits), shifted up by 56 bits more.
using BinaryBig = Big<std::uint64_t{1} << 32, 136>;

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

// Whether `p` starts with `word` (lower case) in any case.
bool startsWithNoCase(const char* p, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(p[i]) != word[i]) return false;
  }
  return true;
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
  char digits[90 * 9];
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
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;

  if (startsWithNoCase(p, end, "inf")) {
    p += 3;
    if (startsWithNoCase(p, end, "inity")) p += 5;
    if (p != end) return false;
    const double inf = std::numeric_limits<double>::infinity();
    value = negative ? -inf : inf;
    return true;
  }
  if (startsWithNoCase(p, end, "nan")) {
    p += 3;
    if (p < end && *p == '(') {  // "nan(chars)", where chars are letters, digits and '_'
      const char* q = p + 1;
      while (q < end && (isDigit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) ++q;
      if (q < end && *q == ')') p = q + 1;
    }
    if (p != end) return false;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    value = negative ? -nan : nan;
    return true;
  }

  // Significant digits (without leading zeros) and the power of ten that scales them.
  char kept[kKeptDigits + 1];
  std::size_t count = 0;
  bool dropped = false;  // a nonzero digit beyond the kept ones
  bool any = false;
  std::int64_t exponent = 0;
  auto digit = [&](char c, bool fractional) {
    any = true;
    if (count == 0 && c == '0') {
      if (fractional) --exponent;
    } else if (count < kKeptDigits) {
      kept[count++] = c;
      if (fractional) --exponent;
    } else {
      dropped = dropped || c != '0';
      if (!fractional) ++exponent;
    }
  };
  for (; p < end && isDigit(*p); ++p) digit(*p, false);
  if (p < end && *p == '.') {
    for (++p; p < end && isDigit(*p); ++p) digit(*p, true);
  }
  if (!any) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    const bool minus = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    if (q == end || !isDigit(*q)) return false;
    std::int64_t e = 0;
    for (; q < end && isDigit(*q); ++q) {
      if (e < 100000000) e = e * 10 + (*q - '0');  // far past any double either way
    }
    exponent += minus ? -e : e;
    p = q;
  }
  if (p != end) return false;

  if (count == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  if (dropped) {
    kept[count++] = '1';
    --exponent;
  }
  // Up to 15 digits and a power of ten up to 10^22 are both exact doubles: one multiplication
  // or division rounds correctly.
  if (count <= 15 && exponent >= -22 && exponent <= 22) {
    constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < count; ++i) w = w * 10 + static_cast<std::uint64_t>(kept[i] - '0');
    const double d = static_cast<double>(w);
    const double v = exponent >= 0 ? d * kPow10[exponent] : d / kPow10[-exponent];
    value = negative ? -v : v;
    return true;
  }
  // kept * 10^exponent lies in [10^(count-1+exponent), 10^(count+exponent)): at 10^309 it is
  // above the largest double, below 10^-324 it is under half the smallest.
  const std::int64_t magnitude = static_cast<std::int64_t>(count) + exponent;
  if (magnitude - 1 >= 309 || magnitude < -324) return false;

  // The value is n / q exactly.
  BinaryBig n(0);
  for (std::size_t i = 0; i < count;) {
    std::uint32_t chunk = 0;
    std::uint32_t scale = 1;
    for (int k = 0; k < 9 && i < count; ++k, ++i) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(kept[i] - '0');
      scale *= 10;
    }
    n.mulAdd(scale, chunk);
  }
  BinaryBig q(1);
  if (exponent >= 0) {
    n.mulPow5(static_cast<std::uint64_t>(exponent));
    n.shiftLeft(static_cast<std::size_t>(exponent));
  } else {
    q.mulPow5(static_cast<std::uint64_t>(-exponent));
    q.shiftLeft(static_cast<std::size_t>(-exponent));
  }
  // Scale so that 2^54 < n / q < 2^56: then value = (n / q) * 2^-t.
  const std::int64_t t =
      static_cast<std::int64_t>(q.bitLength()) - static_cast<std::int64_t>(n.bitLength()) + 55;
  if (t >= 0) {
    n.shiftLeft(static_cast<std::size_t>(t));
  } else {
    q.shiftLeft(static_cast<std::size_t>(-t));
  }
  // The integer quotient, bit by bit; whatever remains in n is the part below its last bit.
  std::uint64_t quotient = 0;
  q.shiftLeft(55);
  for (int bit = 55; bit >= 0; --bit) {
    if (n.compare(q) >= 0) {
      n.subtract(q);
      quotient |= std::uint64_t{1} << bit;
    }
    q.shiftRightOne();
  }
  if (n.overflowed() || q.overflowed()) return false;
  const bool rest = !n.isZero();

  // Keep 53 bits, or fewer where the lowest would fall below 2^-1074 (subnormals).
  const int length = 64 - __builtin_clzll(quotient);
  std::int64_t drop = length - 53;
  if (t - 1074 > drop) drop = t - 1074;
  if (drop >= 57) return false;  // rounds to zero
  std::uint64_t mantissa = quotient >> drop;
  const std::uint64_t below = quotient & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  if (below > half || (below == half && (rest || (mantissa & 1)))) ++mantissa;
  if (mantissa >> 53) {
    mantissa >>= 1;
    ++drop;
  }
  if (mantissa == 0) return false;
  const std::int64_t e2 = drop - t;  // value = mantissa * 2^e2
  std::uint64_t bits = mantissa;
  if (mantissa >> 52) {
    const std::int64_t biased = e2 + 1075;
    if (biased >= 0x7FF) return false;
    bits = static_cast<std::uint64_t>(biased) << 52 | (mantissa & ((std::uint64_t{1} << 52) - 1));
  }
  if (negative) bits |= std::uint64_t{1} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace plist::numbers
