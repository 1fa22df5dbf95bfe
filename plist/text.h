// Helpers shared by the readers and writers: blanks, base64 and dates (UTF-8 and the calendar
// are base/'s).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "plist/value.h"

namespace plist::detail {

// XML's whitespace: blank, tab, line feed, carriage return.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether `a` equals `lower`, which is in lower case, ignoring the case of a's ASCII letters.
bool equalsNoCase(std::string_view a, std::string_view lower);

// Text from a file as an error shows it: on one line, a byte that is not UTF-8 as '?', and cut
// short when long.
std::string shown(std::string_view s);

// Encodes three bytes (n of them present, 1..3) as four base64 characters at out.
void base64Quad(const std::uint8_t* in, std::size_t n, char* out);

// Decodes base64 text as the platform's reader does: every character outside the alphabet is
// passed over, '=' counts as a digit of value zero, each group of four digits gives three bytes
// less one for each '=' that ends it (blanks between them aside), and digits short of a whole
// group at the end are dropped. So any text decodes.
void decodeBase64(const char* p, const char* end, Data& out);

// The fields of a date as a file gives them, none checked against its range.
struct DateFields {
  std::int32_t year = 2001;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;  // 0 to 99 each
};

// Seconds since 2001-01-01T00:00:00Z, worked out as the platform's calendar does: each field
// adds its count of units, so day 0 is the last day of the month before and minute 60 the next
// hour; month 13 is January of the next year, months 0 and 14 on January of the same year.
double secondsFromFields(const DateFields& f);

// A date as the XML form writes it ("2001-01-01T00:00:00Z", whole seconds, the year as it is) at
// out, which has room for kDateRoom characters; returns its length.
inline constexpr std::size_t kDateRoom = 40;
std::size_t writeDate(char* out, double seconds);

}  // namespace plist::detail
