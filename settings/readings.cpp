// The platform's readings of the values in a settings file.
#include <climits>
#include <cmath>

#include "plist/numbers.h"
#include "settings/settings.h"

namespace settings {

namespace {

// The length in bytes of the whitespace character that starts `text` at `i`, 0 when none
// does. The platform's readings skip its whitespace set: the tab and Unicode's space
// separators (U+180E among them on the phone's releases), not line breaks.
std::size_t blankAt(std::string_view text, std::size_t i) {
  // The run U+2000 to U+200A is matched by range further down, so this table holds only the
  // multi-byte blanks outside it.
  static constexpr std::string_view kWide[] = {
      "\xC2\xA0", "\xE1\x9A\x80", "\xE1\xA0\x8E", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
  };
  // `i` may equal the text's size, which gives an empty rest; a larger `i` would make substr
  // throw. afterBlanks keeps within this by advancing only by lengths that matched.
  const std::string_view rest = text.substr(i);
  if (rest.empty()) return 0;
  if (rest[0] == ' ' || rest[0] == '\t') return 1;
  // U+2000 to U+200A.
  if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A)
    return 3;
  for (const std::string_view wide : kWide) {
    // substr clamps to what remains, so a sequence cut off at the end of the text compares unequal
    // instead of being read past the end.
    if (rest.substr(0, wide.size()) == wide) return wide.size();
  }
  return 0;
}

// The position after the whitespace that starts `text`.
std::size_t afterBlanks(std::string_view text) {
  // The loop ends at the first non-blank or at the end of the text, where blankAt returns 0. A tab
  // and a space before "5" give 2.
  std::size_t i = 0;
  while (const std::size_t n = blankAt(text, i)) i += n;
  return i;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::int32_t saturate(std::int64_t n) {
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(n);
}

}  // namespace

// Reading stops at the first character that is not a digit, so "12abc" gives 12; an empty text, or
// one with no digit after its single optional sign, gives 0.
std::int32_t textIntValue(std::string_view text) {
  std::size_t i = afterBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that INT32_MIN itself fits; stop once past the range.
  std::int64_t n = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    // The guard lets n grow only while it is at least -2147483648, so one more digit stays far
    // inside 64 bits. Digits after that are walked over without changing n, which is already out
    // of range for either sign.
    if (n > -(std::int64_t{INT32_MAX} + 2)) n = n * 10 - (text[i] - '0');
  }
  // "2147483648" accumulates to -2147483648: with a minus sign it fits as it is, without one it is
  // negated and saturates to INT32_MAX.
  return saturate(negative ? n : -n);
}

bool textBoolValue(std::string_view text) {
  std::size_t i = afterBlanks(text);
  // This has to come before text[i] is read, since a blank or empty text leaves no character
  // there.
  if (i == text.size()) return false;
  const char first = text[i];
  if (first == 'Y' || first == 'y' || first == 'T' || first == 't') return true;
  if (first == '+' || first == '-') ++i;
  while (i < text.size() && text[i] == '0') ++i;
  // "-007" passes the sign and two zeros and stops at 7, so it is true; "0.5" stops at the point
  // and is false.
  return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

std::int32_t cutToInt32(double number) {
  // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(number)) return 0;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(number);  // cuts toward zero
}

bool truthValue(const plist::Value* value) {
  if (!value) return false;
  if (const bool* b = value->asBoolean()) return *b;
  if (const plist::Integer* i = value->asInteger()) return i->bits != 0;
  if (const double* d = value->asReal()) return *d != 0;
  if (const std::string* s = value->asString()) return textBoolValue(*s);
  return false;
}

std::int32_t wholeNumber(const plist::Value* value) {
  if (!value) return 0;
  if (const bool* b = value->asBoolean()) return *b ? 1 : 0;
  if (const plist::Integer* i = value->asInteger()) {
    // An integer marked unsigned reads as INT32_MAX whatever its bits, which are signed here and
    // are not consulted.
    return i->isUnsigned ? INT32_MAX : saturate(i->bits);
  }
  if (const double* d = value->asReal()) return cutToInt32(*d);
  if (const std::string* s = value->asString()) return textIntValue(*s);
  return 0;
}

const std::string* text(const plist::Value* value) {
  return value ? value->asString() : nullptr;
}

const plist::Dictionary* table(const plist::Value* value) {
  return value ? value->asDictionary() : nullptr;
}

const plist::Value* lookup(const plist::Dictionary* dict, std::string_view name) {
  if (!dict) return nullptr;
  const auto found = dict->find(name);
  // The pointer refers to the entry inside the dictionary, so it must not be used once that entry
  // or the dictionary is gone.
  return found == dict->end() ? nullptr : &found->second;
}

bool truthValue(const plist::Dictionary* dict, std::string_view name) {
  return truthValue(lookup(dict, name));
}

std::int32_t wholeNumber(const plist::Dictionary* dict, std::string_view name) {
  return wholeNumber(lookup(dict, name));
}

const std::string* text(const plist::Dictionary* dict, std::string_view name) {
  return text(lookup(dict, name));
}

const plist::Dictionary* table(const plist::Dictionary* dict, std::string_view name) {
  return table(lookup(dict, name));
}

std::optional<double> dateSeconds(const plist::Value* value) {
  const plist::Date* date = value ? value->asDate() : nullptr;
  // Only finite bounds get through, so the comparisons in Schedule never meet NaN; a rejected date
  // counts as no bound.
  if (!date || !std::isfinite(date->seconds)) return std::nullopt;
  return date->seconds;
}

Schedule schedule(const plist::Dictionary* dict) {
  return Schedule{dateSeconds(lookup(dict, key::replyFrom)),
                  dateSeconds(lookup(dict, key::replyUntil))};
}

// Stricter than wholeNumber: a text "30" or a real 30.0 is not converted and gives 0.
std::int32_t replyWaitSeconds(const plist::Value* value) {
  const plist::Integer* number = value ? value->asInteger() : nullptr;
  if (!number || number->isUnsigned) return number ? kLongestReplyWait : 0;
  if (number->bits <= 0) return 0;
  // The comparison is made before narrowing, so only values below the limit are cast: 90 stays 90,
  // and 90000 becomes 86400.
  return number->bits < kLongestReplyWait ? static_cast<std::int32_t>(number->bits)
                                          : kLongestReplyWait;
}

std::string decimalText(std::int32_t number) {
  return plist::numbers::decimal(number);
}

}  // namespace settings
