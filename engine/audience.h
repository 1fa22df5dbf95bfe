// Who gets a reply: the contacts rule and the whitelist, beside the guards.
#pragma once

#include <string>
#include <string_view>

#include "plist/value.h"

namespace engine {

// Whether a sender address and an address of a person in the contacts are the same. With "@"
// in either, they are e-mail addresses, equal ignoring ASCII case and surrounding blanks.
// Otherwise only their ASCII digits count, less leading zeros: both need at least seven, and
// they match when equal or when the longer ends with the shorter ("07700 900123" is
// "+447700900123"). A number is read as people write it: once its first digits have come, a
// "(0)" (the trunk digit after a country code, "+44 (0)20 7946 0000") counts for nothing, and a
// pause or wait mark ("," or ";") or a written extension ("ext", "ext.", "x" and digits) ends it.
bool contactMatches(std::string_view address, std::string_view contactAddress);

// The same rule for one sender address, with what it needs of the address worked out once.
class ContactMatcher {
 public:
  explicit ContactMatcher(std::string_view address);
  bool operator()(std::string_view contactAddress) const;

 private:
  std::string_view address_;  // the caller keeps the address
  bool email_;
  std::string digits_;
};

// Whether the sender address is on the whitelist: one of its values (texts; the names play no
// part) is the address itself, or the address less its first character (a number entered
// without its "+"), or matches the address as a contact's address does.
bool whitelisted(const plist::Dictionary* whitelist, std::string_view address);

}  // namespace engine
