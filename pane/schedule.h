// The schedule screen's logic, free of the Objective-C runtime: the stored bounds of the reply
// schedule, the texts the rows show and the changes the switches and the date picker make.
// Every time is shown on the phone's local wall clock (the C library's time zone).
#pragma once

#include <optional>
#include <string>

#include "settings/settings.h"

namespace pane {

// A time as its row shows it, "20 Dec, 18:00", with the year when it is not the year of `now`.
std::string scheduleTime(double when, double now);

// The root screen's "Schedule" value at `now`: "Always", "From 20 Dec, 18:00",
// "Until 3 Jan, 08:00", "20 Dec, 18:00 – 3 Jan, 08:00", or "Ended 3 Jan, 08:00" once the end
// has passed; "Never" for an end not after the start, when no reply can go out.
std::string scheduleSummary(const settings::Schedule& bounds, double now);

// The schedule screen's footer: what the schedule needs and what it leaves alone, and whether
// any reply can go out.
std::string scheduleFooter(const settings::Schedule& bounds, bool dndOverride);

// The next full hour of the local wall clock after `now`, in real time: the first moment after
// it at which the clock shows a full hour. On the night the clocks go back from 03:00 to 02:00,
// 02:30 of the first showing is followed by 02:00 of the second, half an hour later.
double nextFullHour(double now);
// 24 hours of local wall-clock time after `start`: the same time of day on the next day.
double dayAfter(double start);

// The changes, each one change cycle. Turning "Start Automatically" on stores the next full
// hour after `now`; turning "End Automatically" on stores a day after the stored start, or after
// the next full hour when there is none; turning either off removes its key. Each gives the
// change cycle's result: what the owner is told when nothing could be stored.
settings::SaveResult setStartAutomatically(settings::Store& store, bool on, double now);
settings::SaveResult setEndAutomatically(settings::Store& store, bool on, double now);
// The date picker set a bound (`key` is replyFrom or replyUntil) to `when`.
settings::SaveResult setScheduleBound(settings::Store& store, const char* key, double when);

}  // namespace pane
