#include <new>

#include "plist/reader.h"

namespace plist {

ParseResult parse(std::string_view bytes, std::optional<std::string_view> leave) noexcept {
  ParseResult r;
  try {
    // The platform takes any version "0x" of the binary form as its own.
    constexpr std::string_view kMagic = "bplist";
    const bool binary = bytes.substr(0, kMagic.size()) == kMagic;
    if (binary && bytes.substr(0, 7) != "bplist0") {
      r.error = "unsupported binary property list version";
    } else {
      const detail::AsWritten notes{&r.spans, leave, &r.left};
      r.ok = binary ? detail::parseBinary(bytes, r.value, r.error)
                    : detail::parseText(bytes, r.value, r.error, &notes);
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
    r.left = TableSpan();
  }
  return r;
}

}  // namespace plist
