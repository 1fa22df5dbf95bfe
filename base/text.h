// Text and characters as every layer sees them: UTF-8 decoding and encoding, and Unicode's blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at p (p < end); advances p past it. On a malformed
// sequence (overlong, surrogate, above U+10FFFF, truncated) returns false and leaves p.
bool nextUtf8(const char*& p, const char* end, std::uint32_t& cp);

// The character at p (p < end), or U+FFFD for a byte that begins no well-formed sequence, which
// alone is passed over.
std::uint32_t nextUtf8OrReplacement(const char*& p, const char* end);

void appendUtf8(std::string& out, std::uint32_t cp);

// Whether a character has Unicode's White_Space property.
bool isWhiteSpace(std::uint32_t c);

// Whether a UTF-8 text holds nothing but white space. A byte that does not start a well-formed
// sequence counts as something.
bool onlyWhiteSpace(std::string_view text);

}  // namespace base
