// Fuzzes the old text form's reader: every input is read as that form, whatever it starts with,
// so that no mutation is spent on the other readers. An input gives a value or an error with a
// message, and a value survives both writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plist/reader.h"
#include "tests/plist/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plist::Value value;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!plist::detail::parseOldStyle(text, value, error)) {
    if (error.empty()) fuzz::broken("an error without a message");
    return 0;
  }
  fuzz::checkValue(value);
  return 0;
}
