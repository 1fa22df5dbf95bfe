// Fuzzes parse with any input, XML or binary: any input gives a value or an error; a value
// survives both writers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/plist/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::checkRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
