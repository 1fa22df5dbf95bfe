// The bottom layer's text: characters decoded with U+FFFD for what is not UTF-8, and blanks.
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> characters(const std::string& text) {
  std::vector<std::uint32_t> out;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) out.push_back(base::nextUtf8OrReplacement(p, end));
  return out;
}

TEST(BaseText, EachByteThatBeginsNoSequenceIsOneReplacement) {
  const struct {
    std::string text;
    std::vector<std::uint32_t> characters;
  } cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
      {"\xE2\x82", {0xFFFD, 0xFFFD}},              // cut short
      {"\xFFz", {0xFFFD, 'z'}},
  };
  for (const auto& c : cases) EXPECT_EQ(characters(c.text), c.characters) << c.text;
  std::string encoded;
  for (std::uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) base::appendUtf8(encoded, cp);
  EXPECT_EQ(encoded, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(BaseText, OnlyWhiteSpace) {
  EXPECT_TRUE(base::onlyWhiteSpace(""));
  EXPECT_TRUE(base::onlyWhiteSpace(" \t\n\xC2\xA0\xE3\x80\x80"));  // no-break and ideographic
  EXPECT_FALSE(base::onlyWhiteSpace(" x "));
  EXPECT_FALSE(base::onlyWhiteSpace(" \xA0"));         // a byte that is not UTF-8 is something
  EXPECT_FALSE(base::onlyWhiteSpace("\xE2\x80\x8B"));  // zero-width space is not white space
}

}  // namespace
