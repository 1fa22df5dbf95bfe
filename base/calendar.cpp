/*
 * Converts between a count of seconds and calendar fields by integer arithmetic alone, with no
 * shared state. Both directions pass through a day number: utcDateTime splits seconds into days
 * and time of day, then days into era, year and month, while secondsFromUtc normalises the month
 * and leaves the inverse to daysFromCivil. The two must keep the same March-based year and era
 * lengths, or a round trip would shift dates.
 */
#include "base/calendar.h"

#include <algorithm>

namespace base {

namespace {

constexpr std::int64_t kDay = 86400;
// Days from 1 March of year 0 to 1 January 2001.
constexpr std::int64_t kReferenceDay = 730791;
// Seconds beyond this are held at it, so that no sum below leaves 64 bits (2^62 seconds is
// some 146 billion years).
constexpr std::int64_t kLimit = std::int64_t{1} << 62;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // C++ division truncates towards zero, so a negative inexact quotient needs one less: second -1
  // falls on day -1, at 23:59:59.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

// Years count from 1 March, so that the leap day ends a year; eras are 400 years long.
std::int64_t daysFromCivil(std::int64_t year, int month, std::int64_t day) {
  if (month <= 2) --year;
  const std::int64_t era = floorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  // Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra + (day - 1) - kReferenceDay;
}

DateTime utcDateTime(std::int64_t secondsSinceReference) {
  const std::int64_t seconds = std::clamp(secondsSinceReference, -kLimit, kLimit);
  const std::int64_t days = floorDiv(seconds, kDay);
  const std::int64_t ofDay = seconds - days * kDay;
  const std::int64_t shifted = days + kReferenceDay;
  const std::int64_t era = floorDiv(shifted, 146097);
  const std::int64_t dayOfEra = shifted - era * 146097;
  // The corrections remove leap days before dividing. On the era's last day, 146096, they leave
  // 145999, hence year 399; without the final term it would be 400.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  DateTime out;
  out.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  out.year = yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0);
  out.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  out.hour = static_cast<int>(ofDay / 3600);
  out.minute = static_cast<int>(ofDay / 60 % 60);
  out.second = static_cast<int>(ofDay % 60);
  return out;
}

std::int64_t secondsFromUtc(const DateTime& utc) {
  const std::int64_t months = std::int64_t{utc.month} - 1;
  const std::int64_t year = utc.year + floorDiv(months, 12);
  // Month 0 gives months = -1, so the year drops by one and this yields 12.
  const int month = static_cast<int>(months - floorDiv(months, 12) * 12) + 1;
  return daysFromCivil(year, month, utc.day) * kDay + std::int64_t{utc.hour} * 3600 +
         std::int64_t{utc.minute} * 60 + utc.second;
}

}  // namespace base
