#include "engine/audience.h"

#include <algorithm>
#include <optional>
#include <string>

namespace engine {

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

// The fewest digits that tell a person's number from a short code.
constexpr std::size_t kFewestDigits = 7;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isLetter(char c) {
  return asciiLower(c) >= 'a' && asciiLower(c) <= 'z';
}

// The length of a trunk digit written in brackets, "(0)" or "( 0 )", at `at`; 0 when there is
// none.
std::size_t trunkZeroAt(std::string_view text, std::size_t at) {
  if (text[at] != '(') return 0;
  std::size_t i = at + 1;
  auto blanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  blanks();
  if (i == text.size() || text[i] != '0') return 0;
  ++i;
  blanks();
  if (i == text.size() || text[i] != ')') return 0;
  return i + 1 - at;
}

// Whether a written extension starts at `at`: "ext" (any case, "ext." included) or "x" followed
// by digits, as a word of its own.
bool extensionAt(std::string_view text, std::size_t at) {
  if (at > 0 && isLetter(text[at - 1])) return false;
  if (asciiLower(text[at]) != 'x' && asciiLower(text[at]) != 'e') return false;
  if (equalIgnoringAsciiCase(text.substr(at, 3), "ext")) return true;
  if (asciiLower(text[at]) != 'x') return false;
  std::size_t i = at + 1;
  while (i < text.size() && text[i] == ' ') ++i;
  return i < text.size() && isDigit(text[i]);
}

// The digits of a phone number as people write it, without leading zeros. Once its first digits
// have come, a "(0)" is the trunk digit written after a country code ("+44 (0)20 ...") and
// counts for nothing, and a pause or wait mark ("," or ";") or a written extension ends the
// number: the digits after it are not part of it.
std::string significantDigits(std::string_view text) {
  std::string digits;
  bool begun = false;  // a digit has come, a leading zero included
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      begun = true;
      if (!(digits.empty() && c == '0')) digits += c;
      continue;
    }
    if (!begun) continue;
    if (c == ',' || c == ';' || extensionAt(text, i)) break;
    if (const std::size_t trunk = digits.empty() ? 0 : trunkZeroAt(text, i)) i += trunk - 1;
  }
  return digits;
}

}  // namespace

bool contactMatches(std::string_view address, std::string_view contactAddress) {
  return ContactMatcher(address)(contactAddress);
}

ContactMatcher::ContactMatcher(std::string_view address)
    : address_(address),
      email_(address.find('@') != std::string_view::npos),
      digits_(email_ ? std::string() : significantDigits(address)) {}

bool ContactMatcher::operator()(std::string_view contactAddress) const {
  if (email_ || contactAddress.find('@') != std::string_view::npos) {
    return equalIgnoringAsciiCase(trimmed(address_), trimmed(contactAddress));
  }
  if (digits_.size() < kFewestDigits) return false;
  const std::string contact = significantDigits(contactAddress);
  if (contact.size() < kFewestDigits) return false;
  // Either may be the longer: the shorter must end the longer.
  const std::size_t shorter = std::min(contact.size(), digits_.size());
  return std::equal(contact.end() - static_cast<std::ptrdiff_t>(shorter), contact.end(),
                    digits_.end() - static_cast<std::ptrdiff_t>(shorter));
}

namespace {

// The address less its first character (a whole UTF-8 sequence); nothing for an empty address.
std::optional<std::string_view> shortAddress(std::string_view address) {
  if (address.empty()) return std::nullopt;
  std::size_t next = 1;
  while (next < address.size() && (static_cast<unsigned char>(address[next]) & 0xC0) == 0x80) {
    ++next;
  }
  return address.substr(next);
}

}  // namespace

bool whitelisted(const plist::Dictionary* whitelist, std::string_view address) {
  if (!whitelist) return false;
  const std::optional<std::string_view> shortened = shortAddress(address);
  const ContactMatcher sameAddress(address);
  for (const auto& entry : *whitelist) {
    const std::string* value = entry.second.asString();
    if (value && (*value == address || (shortened && *value == *shortened) || sameAddress(*value)))
      return true;
  }
  return false;
}

}  // namespace engine
