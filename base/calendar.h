// The proleptic Gregorian calendar in UTC, with 64-bit arithmetic of our own so that it does not
// depend on the width of the C library's time_t (32 bits on the phone). Seconds are counted from
// the platform's reference date, 1 January 2001 00:00:00 UTC.
#pragma once

#include <cstdint>

namespace base {

// Seconds from 1 January 1970 to 1 January 2001, both 00:00:00 UTC.
inline constexpr std::int64_t kReferenceFromEpoch = 978307200;

// A date and a time of day on the wall clock.
struct DateTime {
  std::int64_t year = 2001;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const DateTime& other) const {
    return year == other.year && month == other.month && day == other.day && hour == other.hour &&
           minute == other.minute && second == other.second;
  }
  bool operator!=(const DateTime& other) const { return !(*this == other); }
};

// Days from the reference date to a date; month 1 to 12, any day (it counts on from the 1st).
std::int64_t daysFromCivil(std::int64_t year, int month, std::int64_t day);

// The UTC date and time of a second (held within ±2^62 seconds).
DateTime utcDateTime(std::int64_t secondsSinceReference);
// The second of a UTC date and time. Fields beyond their range carry over, as a clock would:
// month 13 is January of the next year, day 32 of January is 1 February, hour 24 is midnight of
// the next day, and negative fields count back.
std::int64_t secondsFromUtc(const DateTime& utc);

}  // namespace base
