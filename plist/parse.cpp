#include <new>

#include "plist/reader.h"

namespace plist {

ParseResult parse(std::string_view bytes) noexcept {
  ParseResult r;
  try {
    // The platform takes any version "0x" of the binary form as its own.
    constexpr std::string_view kMagic = "bplist";
    const bool binary = bytes.substr(0, kMagic.size()) == kMagic;
    if (binary && bytes.substr(0, 7) != "bplist0") {
      r.error = "unsupported binary property list version";
    } else {
      r.ok = binary ? detail::parseBinary(bytes, r.value, r.error)
                    : detail::parseText(bytes, r.value, r.error, &r.spans);
    }
  } catch (const std::bad_alloc&) {
    r.ok = false;
    r.error = "out of memory";
  } catch (...) {
    r.ok = false;
    r.error = "internal error";
  }
  if (!r.ok) {
    r.value = Value();
    r.spans.clear();
  }
  return r;
}

}  // namespace plist
