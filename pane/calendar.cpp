#include "pane/calendar.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

namespace pane {

namespace {

constexpr std::int64_t kDay = 86400;
// 28 Gregorian years without a skipped leap day: 7 × (3 × 365 + 366) days, 1461 whole weeks.
constexpr std::int64_t kCycle = 10227 * kDay;
// Seconds beyond this are held at it, so that no sum below leaves 64 bits (2^62 seconds is
// some 146 billion years).
constexpr std::int64_t kLimit = std::int64_t{1} << 62;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t held(std::int64_t seconds) {
  return std::clamp(seconds, -kLimit, kLimit);
}

// The seconds' count of a C library broken-down time, as if it were UTC.
std::int64_t secondsOf(const std::tm& tm) {
  return secondsFromUtc(DateTime{std::int64_t{tm.tm_year} + 1900, tm.tm_mon + 1, tm.tm_mday,
                                 tm.tm_hour, tm.tm_min, tm.tm_sec});
}

}  // namespace

std::int32_t localOffset(std::int64_t secondsSinceReference) {
  using Limits = std::numeric_limits<std::time_t>;
  const std::int64_t seconds = held(secondsSinceReference);
  // The range of time_t in seconds since the reference date.
  const std::int64_t highest = static_cast<std::int64_t>(Limits::max()) - kReferenceFromEpoch;
  const std::int64_t lowest =
      std::max(static_cast<std::int64_t>(Limits::min()), -kLimit) - kReferenceFromEpoch;
  std::int64_t moment = seconds;
  if (seconds > highest) moment -= ((seconds - highest - 1) / kCycle + 1) * kCycle;
  if (seconds < lowest) moment += ((lowest - seconds - 1) / kCycle + 1) * kCycle;
  const std::time_t when = static_cast<std::time_t>(moment + kReferenceFromEpoch);
  std::tm local{};
  tzset();
  if (!localtime_r(&when, &local)) return 0;
  return static_cast<std::int32_t>(secondsOf(local) - moment);
}

DateTime localDateTime(std::int64_t secondsSinceReference) {
  const std::int64_t seconds = held(secondsSinceReference);
  return utcDateTime(seconds + localOffset(seconds));
}

std::int64_t secondsFromLocal(const DateTime& local) {
  const std::int64_t wall = held(secondsFromUtc(local));
  // The moment lies within a day of the wall clock's reading taken as UTC: try the offset in
  // force a day before and the one a day after, and keep those that give the wall clock back.
  const std::int64_t offsetBefore = localOffset(wall - kDay);
  const std::int64_t offsetAfter = localOffset(wall + kDay);
  const std::int64_t early = wall - offsetBefore;
  const std::int64_t late = wall - offsetAfter;
  const bool earlyShows = localOffset(early) == offsetBefore;
  const bool lateShows = localOffset(late) == offsetAfter;
  if (earlyShows && lateShows) return std::min(early, late);
  if (lateShows) return late;
  return early;  // shown on the clock before a change, or in a skipped hour
}

std::string shortDateTime(const DateTime& when, bool withYear) {
  const DateTime n = utcDateTime(secondsFromUtc(when));  // carries fields beyond their range
  char buffer[64];
  if (withYear) {
    std::snprintf(buffer, sizeof buffer, "%d %s %lld, %02d:%02d", n.day, kMonths[n.month - 1],
                  static_cast<long long>(n.year), n.hour, n.minute);
  } else {
    std::snprintf(buffer, sizeof buffer, "%d %s, %02d:%02d", n.day, kMonths[n.month - 1], n.hour,
                  n.minute);
  }
  return buffer;
}

}  // namespace pane
