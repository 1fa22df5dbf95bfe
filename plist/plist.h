// Reading and writing property lists: the XML form and the binary form "bplist00".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plist/value.h"

namespace plist {

// The outcome of parse: a value, or an error that says what is wrong and where.
struct ParseResult {
  bool ok = false;
  Value value;
  std::string error;  // empty when ok; otherwise e.g. "line 3: unterminated <string>"

  explicit operator bool() const { return ok; }
};

// Reads either form, telling them apart by the "bplist00" magic. Never throws, never reads
// outside `bytes`, and refuses input whose expansion or nesting (over 128 levels) is unbounded.
ParseResult parse(std::string_view bytes) noexcept;

// The platform's XML layout: declaration, DOCTYPE, <plist version="1.0">, tab indentation.
std::string toXml(const Value& value);

// The binary form, "bplist00".
std::string toBinary(const Value& value);

// Maximum nesting of arrays and dictionaries that parse accepts.
inline constexpr int kMaxDepth = 128;

}  // namespace plist
