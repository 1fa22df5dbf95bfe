#include "pane/recent_replies.h"

#include <algorithm>

#include "pane/calendar.h"

namespace pane {

namespace {

// What a row shows for an entry that the engine reads as 0: for it that is no reply time, and
// the sender is never answered again until the entry is forgotten.
constexpr const char* kHeldOff = "held off until forgotten";

}  // namespace

std::string shortLocalTime(std::int32_t secondsSinceReference) {
  return shortDateTime(localDateTime(secondsSinceReference));
}

std::vector<RecentReply> recentReplies(settings::Store& store) {
  struct Timed {
    RecentReply row;
    std::int32_t second;
  };
  std::vector<Timed> timed;
  std::vector<RecentReply> others;
  const settings::Loaded loaded = store.loadForReading();
  if (const plist::Dictionary* recent = settings::table(loaded, settings::key::recentNumbers)) {
    timed.reserve(recent->size());
    for (const auto& [address, value] : *recent) {
      // The engine's own reading of the entry.
      const std::int32_t second = settings::wholeNumber(&value);
      if (second == 0) {
        others.push_back(RecentReply{address, kHeldOff, false});
      } else {
        timed.push_back({RecentReply{address, shortLocalTime(second), true}, second});
      }
    }
  }
  // Newest first; entries of the same second keep the table's order.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const Timed& a, const Timed& b) { return a.second > b.second; });
  std::vector<RecentReply> rows;
  rows.reserve(timed.size() + others.size());
  for (Timed& t : timed) rows.push_back(std::move(t.row));
  for (RecentReply& other : others) rows.push_back(std::move(other));
  return rows;
}

settings::SaveResult forgetRecent(settings::Store& store, std::string_view address) {
  return store.removeEntry(settings::key::recentNumbers, std::string(address));
}

settings::SaveResult forgetAllRecent(settings::Store& store) {
  return store.change([](plist::Dictionary& dict) {
    dict[settings::key::recentNumbers] = plist::Value(plist::Dictionary{});
  });
}

}  // namespace pane
