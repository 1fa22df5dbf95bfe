#include "engine/audience.h"

#include <gtest/gtest.h>

namespace {

TEST(Contacts, Matching) {
  const struct {
    const char* address;
    const char* contact;
    bool matches;
  } cases[] = {
      {"+15550100001", "+1 (555) 010-0001", true},
      {"+15550100001", "555-010-0001", true},
      {"+15550100001", "5550100001", true},
      {"+447700900123", "07700 900123", true},
      {"5550100001", "+1 555 010 0001", true},  // either may be the longer
      {"+15550100001", "010-001", false},       // six digits once the zero goes
      {"0000100", "100", false},                // leading zeros do not count toward seven
      {"+15550100001", "+15550100002", false},
      {"+15550100001", "15550100001 ext", true},
      {"+15550100001", "", false},
      {"", "", false},
      {"Ann@Example.com", "  ann@example.COM\t", true},
      {"ann@example.com", "ann@example.org", false},
      {"ann@example.com", "ann", false},
      {"5550100001@example.com", "5550100001", false},  // an e-mail address has no digits rule
      {"+15550100001", "15550100001@example.com", false},
      {"72975", "72975", false},                       // too short to tell apart from other numbers
      {"+15550100001", "000 555 010 0001", true},      // the contact's leading zeros go
      {"0044 7700 900123", "07700 900123", true},      // and the sender's
      {"+1 20 7946 0958", "+44 20 7946 0958", false},  // one digit short of the same
      {"+12079460958", "2079460958", true},
      {"07700 900123", "+447700900123", true},  // the sender the shorter
      {"550100", "550100", false},              // a six-digit sender matches nothing
      {"550100", "+1 555 550100", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::contactMatches(c.address, c.contact), c.matches)
        << c.address << " / " << c.contact;
  }
}

}  // namespace
