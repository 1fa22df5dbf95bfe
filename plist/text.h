// Helpers shared by the readers and writers: UTF-8, base64 and calendar dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plist/value.h"

namespace plist::detail {

// Decodes one well-formed UTF-8 sequence at p (p < end); advances p past it. On a malformed
// sequence (overlong, surrogate, above U+10FFFF, truncated) returns false and leaves p.
bool nextUtf8(const char*& p, const char* end, std::uint32_t& cp);

void appendUtf8(std::string& out, std::uint32_t cp);

// XML's whitespace: blank, tab, line feed, carriage return.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether `a` equals `lower`, which is in lower case, ignoring the case of a's ASCII letters.
bool equalsNoCase(std::string_view a, std::string_view lower);

// Text from a file as an error shows it: on one line, and cut short when long.
std::string shown(std::string_view s);

// Encodes three bytes (n of them present, 1..3) as four base64 characters at out.
void base64Quad(const std::uint8_t* in, std::size_t n, char* out);

// Decodes base64 text, skipping whitespace; false on any other character or bad padding.
bool decodeBase64(const char* p, const char* end, Data& out);

// A calendar time in UTC, proleptic Gregorian calendar.
struct CivilTime {
  std::int64_t year = 2001;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Whole seconds since 2001-01-01T00:00:00Z and back.
CivilTime civilFromSeconds(std::int64_t seconds);
std::int64_t secondsFromCivil(const CivilTime& t);
int daysInMonth(std::int64_t year, int month);

}  // namespace plist::detail
