// The recent-replies screen's table logic, free of the Objective-C runtime: the engine's
// recent-numbers table as rows, newest first, and the two ways of forgetting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace pane {

// One entry of the recent-numbers table as a row.
struct RecentReply {
  std::string address;
  std::string shown;  // the time of the last automatic reply in local time, or that it is none
  bool isTime = false;
};

// One read of the settings file: the recent-numbers table's entries, each read as the engine
// reads it (the whole-number reading: " 819313200" and "819313200.5" are the second 819313200,
// a real is cut toward zero, a number past 32 bits is held at its end), as times newest first.
// An entry that the engine reads as 0 (0 itself, false, a text that does not begin with a
// number, a date, data, an array or a dictionary) is no reply time to the engine, which answers
// that sender no more until it is forgotten: those come last, in the table's order, shown as
// "held off until forgotten". A missing file or table gives no rows.
std::vector<RecentReply> recentReplies(settings::Store& store);

// The second as a short local time, "18 Dec 2026, 09:00", in the time zone of the C library
// (the phone's own), at any second whatever the width of time_t.
std::string shortLocalTime(std::int32_t secondsSinceReference);

// Forget: one change cycle that removes `address` from the recent-numbers table, so that the
// engine answers its next message at once. Nothing is created without a settings file.
settings::SaveResult forgetRecent(settings::Store& store, std::string_view address);
// Forget All: one change cycle that empties the recent-numbers table.
settings::SaveResult forgetAllRecent(settings::Store& store);

}  // namespace pane
