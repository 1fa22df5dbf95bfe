#include "pane/reply_wait.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::vector<std::string> titles(const std::optional<plist::Value>& stored) {
  std::vector<std::string> out;
  for (const pane::ReplyWaitChoice& c : pane::replyWaitChoices(stored ? &*stored : nullptr)) {
    out.push_back(c.title);
  }
  return out;
}

TEST(ReplyWaitRow, TheStoredValueIsAlwaysAChoiceTitledByTheWaitItGives) {
  const std::vector<std::string> standard = {"At Once",   "30 Seconds", "1 Minute",
                                             "2 Minutes", "5 Minutes",  "10 Minutes"};
  const struct {
    std::optional<plist::Value> stored;
    const char* extra;  // the title of the row added for it; nothing when none is
  } cases[] = {
      {std::nullopt, nullptr},
      {plist::Value(120), nullptr},
      {plist::Value("200"), nullptr},  // not a whole number: the row shows none chosen
      {plist::Value(200), "3 min 20 s"},
      {plist::Value(45), "45 s"},
      {plist::Value(420), "7 min"},
      {plist::Value(-5), "At Once"},
      {plist::Value(100000), "1440 min"},  // more than a day waits a day
      {plist::Value(std::int64_t{1} << 40), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra ? c.extra : "none");
    std::vector<std::string> expected = standard;
    if (c.extra) expected.push_back(c.extra);
    EXPECT_EQ(titles(c.stored), expected);
  }
  EXPECT_EQ(pane::replyWaitChoices(nullptr)[2].seconds, 60);
}

}  // namespace
