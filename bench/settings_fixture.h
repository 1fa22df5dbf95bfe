// The settings file the benchmarks measure: the owner's settings, a whitelist, and a table of
// recently answered senders of the given size, their seconds as text ("%d", as the engine
// writes them) or as reals with a fraction (as other writers may keep times).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "plist/plist.h"

namespace bench {

inline plist::Dictionary settingsFixture(int recentEntries, int whitelistEntries = 0,
                                         const char* unreadCount = "0", bool realSeconds = false) {
  // Numbers in no order, as senders come; the table is filled in its own order.
  std::map<std::string, plist::Value, plist::Utf16Less> numbers;
  for (int i = 0; i < recentEntries; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "+1555%07d", i * 7919 % 10000000);
    const int second = 819301729 - i * 37;
    numbers[number] = realSeconds ? plist::Value(second + (i % 997) / 997.0)
                                  : plist::Value(std::to_string(second));
  }
  plist::Dictionary recent;
  for (auto& [number, second] : numbers) recent[number] = std::move(second);
  plist::Dictionary whitelist{{"Mum", "+15550123"}, {"Office", "office@example.com"}};
  for (int i = 0; i < whitelistEntries; ++i) {
    char name[32], number[32];
    std::snprintf(name, sizeof name, "Friend %05d", i);
    std::snprintf(number, sizeof number, "+1777%07d", i);
    whitelist[name] = plist::Value(std::string(number));
  }
  plist::Dictionary d;
  d["enabled"] = true;
  d["dndOverride"] = false;
  d["sigEnabled"] = true;
  d["delayValue"] = "300";
  d["signature"] = "Sent by my phone";
  d["currentReply"] = "I am driving & will answer <soon>.";
  d["replies"] = plist::Dictionary{{"Driving", "I am driving & will answer <soon>."},
                                   {"Meeting", "In a meeting, call you later."}};
  d["whitelist"] = std::move(whitelist);
  d["unreadCount"] = unreadCount;
  d["recentNumbers"] = std::move(recent);
  return d;
}

}  // namespace bench
