// The "Wait Before Replying" row's logic, free of the Objective-C runtime: the choices its
// chooser lists and the title of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plist/value.h"

namespace pane {

struct ReplyWaitChoice {
  std::int32_t seconds;
  std::string title;
};

// What a wait of `seconds` is called: "At Once" for none; "30 Seconds", "1 Minute", "2 Minutes",
// "5 Minutes" and "10 Minutes" for the standard ones; any other as its minutes and seconds,
// "3 min 20 s", "45 s", "7 min".
std::string replyWaitTitle(std::int32_t seconds);

// The chooser's rows: At Once and the five standard waits, then the stored value when it is a
// whole number that is none of them, so that the row shows it and it stays until another is
// chosen. It is titled by the wait it gives (a negative number: At Once; more than a day: a
// day).
std::vector<ReplyWaitChoice> replyWaitChoices(const plist::Value* stored);

}  // namespace pane
