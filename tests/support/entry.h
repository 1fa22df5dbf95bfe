// A dictionary's entry in a test: the dictionary has no at() (the phone's C++ library has no
// exception to throw), so a missing key here is a failed check, not a crash.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "plist/value.h"

namespace testing_support {

// The value under `key`; a failed check and an empty dictionary when it is missing.
inline const plist::Value& entryOf(const plist::Dictionary& d, std::string_view key) {
  static const plist::Value missing;
  const auto it = d.find(key);
  if (it == d.end()) {
    ADD_FAILURE() << "no entry \"" << key << "\"";
    return missing;
  }
  return it->second;
}

}  // namespace testing_support
