// The number texts against the C++ library's and the C library's own conversions.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plist/numbers.h"

namespace {

namespace numbers = plist::numbers;

std::string real(double d) {
  char buf[numbers::kRealRoom];
  return std::string(buf, numbers::writeReal(buf, d));
}

// What the XML writer gave before: std::to_chars, general format, 17 digits.
std::string toChars(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

std::string printf17(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

double fromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::uint64_t bitsOf(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

TEST(Numbers, RealTexts) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-42.5, "-42.5"},
      {0.1, "0.10000000000000001"},
      {1e21, "1e+21"},
      {1e16, "10000000000000000"},
      {1e17, "1e+17"},
      {1e-14, "1e-14"},  // just below 10^-14: its 17 nines round up into a new digit
      {1e98, "1e+98"},   // likewise below 10^98
      {0.0001, "0.0001"},
      {1e-5, "1.0000000000000001e-05"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "4.9406564584124654e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(real(c.value), c.text);
    EXPECT_EQ(real(c.value), toChars(c.value)) << c.text;
  }
  EXPECT_LE(real(-2.2250738585072014e-308).size(), numbers::kRealRoom);
}

// Exact ties at the 18th digit round to even, as printf does.
TEST(Numbers, RealTiesRoundToEven) {
  // Each has exactly 18 significant digits, the last a 5.
  EXPECT_EQ(real(1234567890123456.25), "1234567890123456.2");
  EXPECT_EQ(real(1234567890123456.75), "1234567890123456.8");
  EXPECT_EQ(real(-0.0001220703125 * 1.5), toChars(-0.0001220703125 * 1.5));
  EXPECT_EQ(real(1234567890123456.25), printf17(1234567890123456.25));
}

TEST(Numbers, RealsAgainstPrintfAndToChars) {
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 200000; ++i) {
    double d = fromBits(random());  // every exponent, every mantissa
    if (i % 2) d = std::ldexp(static_cast<double>(random() >> 11), exponent(random));  // short ones
    if (i % 4 == 3) d = std::round(d * 1000) / 1000;
    if (std::isnan(d)) continue;
    const std::string mine = real(d);
    ASSERT_EQ(mine, printf17(d)) << std::hexfloat << d;
    ASSERT_EQ(mine, toChars(d)) << std::hexfloat << d;
  }
}

TEST(Numbers, Integers) {
  EXPECT_EQ(numbers::decimal(0), "0");
  EXPECT_EQ(numbers::decimal(-1), "-1");
  EXPECT_EQ(numbers::decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(numbers::decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(numbers::decimal(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(numbers::decimal(std::uint8_t{255}), "255");
  EXPECT_EQ(numbers::decimal(std::size_t{4096}), "4096");
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t u = random() >> (i % 64);
    const auto s = static_cast<std::int64_t>(i % 2 ? u : 0 - u);
    ASSERT_EQ(numbers::decimal(u), std::to_string(u));
    ASSERT_EQ(numbers::decimal(s), std::to_string(s));
    ASSERT_EQ(numbers::decimal(static_cast<std::int32_t>(s)),
              std::to_string(static_cast<std::int32_t>(s)));
  }
}

TEST(Numbers, ParseUnsigned) {
  const std::uint64_t u32 = 0xFFFFFFFF;
  const std::uint64_t u64 = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* text;
    unsigned base;
    std::uint64_t max;
    bool ok;
    std::uint64_t value;
  } cases[] = {
      {"0", 10, u64, true, 0},
      {"00042", 10, u64, true, 42},
      {"18446744073709551615", 10, u64, true, u64},
      {"18446744073709551616", 10, u64, false, 0},
      {"99999999999999999999", 10, u64, false, 0},
      {"4294967295", 10, u32, true, u32},
      {"4294967296", 10, u32, false, 0},
      {"1F600", 16, u32, true, 0x1F600},
      {"1f600", 16, u32, true, 0x1F600},
      {"FFFFFFFF", 16, u32, true, u32},
      {"100000000", 16, u32, false, 0},
      {"a", 10, u64, false, 0},
      {"", 10, u64, false, 0},
      {"-1", 10, u64, false, 0},
      {"+1", 10, u64, false, 0},
      {" 1", 10, u64, false, 0},
      {"1 ", 10, u64, false, 0},
      {"0x10", 16, u32, false, 0},
      {"g", 16, u32, false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t v = 12345;
    EXPECT_EQ(numbers::parseUnsigned(c.text, c.base, c.max, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Accepted or refused exactly as std::from_chars (general format) accepted or refused the whole
// text, with the same value; a number beyond a double's range, which from_chars refuses, is
// taken as strtod gives it (infinity, or zero or the nearest subnormal).
void expectLikeFromChars(const std::string& text) {
  double expected = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
  const bool whole = r.ptr == text.data() + text.size();
  if (whole && r.ec == std::errc::result_out_of_range)
    expected = std::strtod(text.c_str(), nullptr);
  const bool accepted = whole && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
  double mine = 0;
  ASSERT_EQ(numbers::parseReal(text, mine), accepted) << '"' << text << '"';
  if (!accepted) return;
  if (std::isnan(expected)) {
    ASSERT_TRUE(std::isnan(mine)) << text;
    ASSERT_EQ(std::signbit(mine), std::signbit(expected)) << text;
  } else {
    ASSERT_EQ(bitsOf(mine), bitsOf(expected)) << text;
  }
}

TEST(Numbers, ParseRealTable) {
  for (const char* text : {"0",
                           "-0",
                           "1",
                           "-1",
                           "0.5",
                           ".5",
                           "5.",
                           "00012.5e-0003",
                           "1e10",
                           "1E+10",
                           "1e-10",
                           "1.7976931348623157e308",
                           "1.7976931348623158e308",
                           "1.797693134862315807937e308",
                           "1.7976931348623159e308",
                           "1e309",
                           "1e400",
                           "5e-324",
                           "3e-324",
                           "2.4703282292062328e-324",
                           "2.4703282292062327e-324",
                           "2e-324",
                           "1e-400",
                           "0e999999999999999999",
                           "1e-310",
                           "2.2250738585072011e-308",
                           "2.2250738585072012e-308",
                           "inf",
                           "-inf",
                           "Infinity",
                           "INFINITY",
                           "infin",
                           "infx",
                           "nan",
                           "-NaN",
                           "nan()",
                           "nan(abc_12)",
                           "nan(a-b)",
                           "nan(",
                           "",
                           "-",
                           ".",
                           "e5",
                           "1e",
                           "1e+",
                           "1e-",
                           "+1",
                           " 1",
                           "1 ",
                           "0x10",
                           "1_0",
                           "--1",
                           "1..2",
                           "1.2.3",
                           "9007199254740993",
                           "9007199254740993.0000000000000000000000000000001",
                           "0.1000000000000000055511151231257827021181583404541015625",
                           "0.1000000000000000055511151231257827021181583404541015624"}) {
    expectLikeFromChars(text);
  }
  double d = 0;
  ASSERT_TRUE(numbers::parseReal("0.1", d));
  EXPECT_EQ(d, 0.1);
  ASSERT_TRUE(numbers::parseReal("-0", d));
  EXPECT_TRUE(std::signbit(d));
}

// The exact decimal text of m × 2^e, worked out in base 10^9 (every double, and every midpoint
// between two, has a finite one).
std::string exactDecimal(std::uint64_t m, int e) {
  constexpr std::uint32_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs;  // least significant first
  for (; m; m /= kBase) limbs.push_back(static_cast<std::uint32_t>(m % kBase));
  auto times = [&limbs](std::uint32_t k) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      carry += std::uint64_t{limb} * k;
      limb = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
    if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
  };
  for (int i = 0; i < e; ++i) times(2);
  for (int i = 0; i < -e; ++i) times(5);  // m × 5^-e, then the point moves -e places
  std::string digits = limbs.empty() ? "0" : std::to_string(limbs.back());
  for (std::size_t i = limbs.size(); i-- > 1;) {
    const std::string limb = std::to_string(limbs[i - 1]);
    digits += std::string(9 - limb.size(), '0') + limb;
  }
  if (e >= 0) return digits;
  const std::size_t places = static_cast<std::size_t>(-e);
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  return digits.insert(digits.size() - places, ".");
}

// The exact texts of the midpoint between a finite double of at least 0 and the next one up,
// and of a hair below and above it: a last digit one less followed by a 9, and a 1 beyond the
// last digit.
std::vector<std::string> midpointTexts(double low) {
  const std::uint64_t bits = bitsOf(low);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased ? fraction | std::uint64_t{1} << 52 : fraction;
  const int e = biased ? biased - 1075 : -1074;
  const std::string mid = exactDecimal(2 * m + 1, e - 1);
  std::string below = mid;
  std::size_t last = below.size() - 1;
  for (; below[last] == '0'; --last) below[last] = '9';  // only a whole number ends in 0
  --below[last];
  if (below.size() > 1 && below[0] == '0' && below[1] != '.') below.erase(0, 1);
  below += mid.find('.') == std::string::npos ? ".9" : "9";
  const std::string above = mid + (mid.find('.') == std::string::npos ? ".1" : "1");
  return {mid, below, above};
}

// Long texts: the choice between two doubles can hang on the 767th digit. Exact midpoints
// round to even; a hair above or below them decides.
TEST(Numbers, ParseRealMidpoints) {
  EXPECT_EQ(midpointTexts(1.0),
            (std::vector<std::string>{"1.00000000000000011102230246251565404236316680908203125",
                                      "1.000000000000000111022302462515654042363166809082031249",
                                      "1.000000000000000111022302462515654042363166809082031251"}));
  EXPECT_EQ(
      midpointTexts(9007199254740992.0),
      (std::vector<std::string>{"9007199254740993", "9007199254740992.9", "9007199254740993.1"}));
  std::mt19937_64 random(99);
  std::vector<double> lows = {
      0.0, 5e-324, 2.2250738585072009e-308, 1.0, 9007199254740992.0, 1.7976931348623155e308};
  for (int i = 0; i < 300; ++i) lows.push_back(std::fabs(fromBits(random())));
  for (const double low : lows) {
    if (!std::isfinite(low)) continue;
    const double high = std::nextafter(low, std::numeric_limits<double>::infinity());
    const std::vector<std::string> texts = midpointTexts(low);
    const double expected[] = {bitsOf(low) % 2 == 0 ? low : high, low, high};
    for (std::size_t i = 0; i < texts.size(); ++i) {
      expectLikeFromChars(texts[i]);
      // Refused as from_chars refuses it when it rounds to 0 or to infinity; otherwise the
      // nearer double, the even one from the midpoint itself.
      double mine = 0;
      if (numbers::parseReal(texts[i], mine)) {
        ASSERT_EQ(bitsOf(mine), bitsOf(expected[i])) << texts[i];
      }
    }
  }
  expectLikeFromChars(std::string(900, '9'));
  expectLikeFromChars("0." + std::string(1000, '0') + "1e1000");
  expectLikeFromChars(std::string(400, '1') + "e-400");
}

TEST(Numbers, RealsReadBackAndAgainstStrtod) {
  // A million doubles; a fifth of them in the 32-bit build, which runs under an emulator at about
  // a fiftieth of the speed and is there for the faults of 32-bit words, which they show as well.
  const int doubles = sizeof(void*) == 8 ? 1000000 : 200000;
  std::mt19937_64 random(42);
  for (int i = 0; i < doubles; ++i) {
    const double d = fromBits(random());
    if (!std::isfinite(d)) continue;
    // The 17-digit text reads back as the same double, as strtod reads it.
    const std::string text = real(d);
    double back = 0;
    ASSERT_TRUE(numbers::parseReal(text, back)) << text;
    ASSERT_EQ(bitsOf(back), bitsOf(d)) << text;
    ASSERT_EQ(bitsOf(back), bitsOf(std::strtod(text.c_str(), nullptr))) << text;
  }
  std::uniform_int_distribution<int> length(1, 25);
  std::uniform_int_distribution<int> exponent(-340, 320);
  for (int i = 0; i < 100000; ++i) {
    // Random decimal texts, shorter and longer than 17 digits.
    std::string text = i % 3 ? "" : "-";
    const int n = length(random);
    for (int k = 0; k < n; ++k) text += static_cast<char>('0' + random() % 10);
    if (i % 2) text.insert(text.size() - random() % n, ".");
    if (i % 5) text += "e" + std::to_string(exponent(random));
    expectLikeFromChars(text);
    double mine = 0;
    if (numbers::parseReal(text, mine)) {
      ASSERT_EQ(bitsOf(mine), bitsOf(std::strtod(text.c_str(), nullptr))) << text;
    }
  }
}

}  // namespace
