#include "pane/schedule.h"

#include <cmath>

#include "pane/calendar.h"

namespace pane {

namespace {

std::int64_t wholeSecond(double seconds) {
  return static_cast<std::int64_t>(std::floor(seconds));
}

}  // namespace

std::string scheduleTime(double when, double now) {
  const DateTime local = localDateTime(wholeSecond(when));
  return shortDateTime(local, local.year != localDateTime(wholeSecond(now)).year);
}

std::string scheduleSummary(const settings::Schedule& bounds, double now) {
  if (bounds.empty()) return "Never";
  if (bounds.until && *bounds.until <= now) return "Ended " + scheduleTime(*bounds.until, now);
  if (bounds.from && bounds.until) {
    return scheduleTime(*bounds.from, now) + " \u2013 " + scheduleTime(*bounds.until, now);
  }
  if (bounds.from) return "From " + scheduleTime(*bounds.from, now);
  if (bounds.until) return "Until " + scheduleTime(*bounds.until, now);
  return "Always";
}

std::string scheduleFooter(const settings::Schedule& bounds, bool dndOverride) {
  std::string text =
      "Replies go out from the start to the end only while Enabled is on; without a start they "
      "go out at once, without an end until you switch them off.";
  if (dndOverride) {
    text +=
        " With Reply During Do Not Disturb on, replies during Do Not Disturb go out outside "
        "the schedule too.";
  }
  if (bounds.empty()) text += " The end is not after the start: no reply will go out.";
  return text;
}

// The clock is read with the offset in force after `now`; where the offset changes before the
// next full hour of that reading, the search goes on from the change.
double nextFullHour(double now) {
  constexpr std::int64_t kHour = 3600;
  std::int64_t from = wholeSecond(now) + 1;
  std::int64_t at = from;
  for (int change = 0; change < 4; ++change) {
    const std::int64_t offset = localOffset(from);
    const std::int64_t intoHour = ((from + offset) % kHour + kHour) % kHour;
    at = intoHour == 0 ? from : from + kHour - intoHour;
    if (localOffset(at) == offset) break;
    // The clocks change before then: find the first second of the new offset.
    std::int64_t before = from;
    while (at - before > 1) {
      const std::int64_t middle = before + (at - before) / 2;
      (localOffset(middle) == offset ? before : at) = middle;
    }
    from = at;
  }
  return static_cast<double>(at);
}

double dayAfter(double start) {
  DateTime local = localDateTime(wholeSecond(start));
  local.day += 1;
  return static_cast<double>(secondsFromLocal(local));
}

settings::SaveResult setStartAutomatically(settings::Store& store, bool on, double now) {
  return store.change([&](plist::Dictionary& dict) {
    if (on) {
      dict[settings::key::replyFrom] = plist::Value(plist::Date{nextFullHour(now)});
    } else {
      dict.erase(settings::key::replyFrom);
    }
  });
}

settings::SaveResult setEndAutomatically(settings::Store& store, bool on, double now) {
  return store.change([&](plist::Dictionary& dict) {
    if (!on) {
      dict.erase(settings::key::replyUntil);
      return;
    }
    const std::optional<double> start =
        settings::dateSeconds(settings::lookup(&dict, settings::key::replyFrom));
    dict[settings::key::replyUntil] =
        plist::Value(plist::Date{dayAfter(start ? *start : nextFullHour(now))});
  });
}

settings::SaveResult setScheduleBound(settings::Store& store, const char* key, double when) {
  return store.change(
      [&](plist::Dictionary& dict) { dict[key] = plist::Value(plist::Date{when}); });
}

}  // namespace pane
