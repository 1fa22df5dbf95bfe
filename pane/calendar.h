// Local dates and times for the pane's screens, over the calendar of base/calendar.h, at any
// second even where the C library's time_t is 32 bits (on the phone localtime gives up on
// 19 Jan 2038).
#pragma once

#include <cstdint>
#include <string>

#include "base/calendar.h"

namespace pane {

using base::DateTime;
using base::kReferenceFromEpoch;
using base::secondsFromUtc;
using base::utcDateTime;

// The C library's offset of local time from UTC at a second, in seconds east of UTC. A second
// that its time_t cannot hold takes the offset of the same moment whole 28-year cycles earlier
// (or later) that it can: between 1901 and 2099 the calendar repeats every 28 years, weekdays
// included, so the daylight-saving rule in force falls on the same dates.
std::int32_t localOffset(std::int64_t secondsSinceReference);
// The local date and time of a second.
DateTime localDateTime(std::int64_t secondsSinceReference);
// The second at which the local wall clock shows `local` (fields carry over as for
// secondsFromUtc). A time shown twice, when the clocks go back, is its first showing; a time
// skipped when the clocks go forward is read on the clock before the change, so it falls that
// much later (2:30 in a skipped hour from 2:00 to 3:00 is 3:30).
std::int64_t secondsFromLocal(const DateTime& local);

// "18 Dec 2026, 09:00", or without the year "18 Dec, 09:00"; the seconds are dropped.
std::string shortDateTime(const DateTime& when, bool withYear = true);

}  // namespace pane
