/*
 * Decodes and encodes UTF-8 one code point at a time and tests text for blanks. nextUtf8 holds the
 * validity rules; the replacement variant and onlyWhiteSpace build on it and differ in how they
 * treat its failure. The decoders move the caller's pointer, so a loop runs until it reaches the
 * end.
 */
#include "base/text.h"

namespace base {

bool nextUtf8(const char*& p, const char* end, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(*p);
  if (b0 < 0x80) {
    cp = b0;
    ++p;
    return true;
  }
  int len;
  std::uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // Checked before the loop, which may then read p[1] to p[len - 1] without passing end.
  if (end - p < len) return false;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(p[k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. On failure cp may already
  // be overwritten, but p has not moved.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  p += len;
  return true;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char s[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 2);
  } else if (cp < 0x10000) {
    // Six bits go into each continuation byte: U+20AC becomes E2 82 AC.
    const char s[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 3);
  } else {
    const char s[4] = {
        static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 4);
  }
}

std::uint32_t nextUtf8OrReplacement(const char*& p, const char* end) {
  std::uint32_t cp = 0;
  if (nextUtf8(p, end, cp)) return cp;
  // Stepping one byte guarantees progress and resumes at the next possible start: E2 82 41 yields
  // two replacements, then A.
  ++p;
  return kReplacementCharacter;
}

bool isWhiteSpace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool onlyWhiteSpace(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint32_t c = 0;
  while (p < end) {
    // Stops at the first other character; empty text skips the loop and counts as blank.
    if (!nextUtf8(p, end, c) || !isWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace base
