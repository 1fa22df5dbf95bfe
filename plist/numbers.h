// Decimal text of numbers, written and read without the C++ library's compiled parts.
//
// std::to_chars, std::from_chars and std::to_string live in libc++'s compiled library, which
// the phone does not have (and from_chars for double is missing from libc++ altogether); the
// C library's printf and strtod follow the process's locale. These give the same texts as
// std::to_chars and std::from_chars in the "C" locale, independent of any locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace plist::numbers {

// Room for the longest text each writer makes ("-9223372036854775808",
// "-2.2250738585072014e-308").
inline constexpr std::size_t kIntegerRoom = 20;
inline constexpr std::size_t kRealRoom = 24;

// Decimal digits of `value` (with '-' when negative) at `out`; returns the end of the text.
char* writeUnsigned(char* out, std::uint64_t value);
char* writeSigned(char* out, std::int64_t value);

// `value` with 17 significant digits, exactly as printf's "%.17g" in the "C" locale: "0.1"
// is "0.10000000000000001", 1e21 is "1e+21", -0.0 is "-0"; "inf", "-inf", "nan" or "-nan" for
// the special values.
char* writeReal(char* out, double value);

// The decimal text of any integer, as std::to_string gives it.
template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
std::string decimal(T value) {
  char buf[kIntegerRoom];
  char* end = std::is_signed_v<T> ? writeSigned(buf, static_cast<std::int64_t>(value))
                                  : writeUnsigned(buf, static_cast<std::uint64_t>(value));
  return std::string(buf, static_cast<std::size_t>(end - buf));
}

// Reads the whole of `text` as digits of `base` (10 or 16, either case): no sign, no prefix,
// no space. False when it is empty, holds anything else, or is above `max`.
bool parseUnsigned(std::string_view text, unsigned base, std::uint64_t max, std::uint64_t& value);

// Reads the whole of `text` as a real, as std::from_chars does in the general format (with
// fast_float, used header-only): an optional '-', digits with an optional '.', an optional
// exponent ("e", "E", an optional sign, digits), or "inf", "infinity", "nan", "nan(chars)" in
// any case. Correctly rounded, nearest even on a tie. False for any other text, and for a
// number too large for a double or so small that it rounds to zero.
bool parseReal(std::string_view text, double& value);

}  // namespace plist::numbers
