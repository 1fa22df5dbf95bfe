// Fuzzes the binary reader: every input is read as a binary property list. An input that does
// not start with the "bplist00" magic gets it put in front, so that no mutation is spent on
// the XML reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/plist/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kMagic = "bplist00";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, kMagic.size()) == kMagic) {
    fuzz::checkRoundTrip(input);
  } else {
    std::string bytes(kMagic);
    bytes.append(input);
    fuzz::checkRoundTrip(bytes);
  }
  return 0;
}
