// The readers behind parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plist/plist.h"

namespace plist::detail {

// What the XML readers note, when asked, of a text read as it stands: in `spans` the tables
// found as the XML writer writes them, and in `left` the table of the root under `leave` left
// in the bytes (see parse).
struct AsWritten {
  std::vector<TableSpan>* spans = nullptr;
  std::optional<std::string_view> leave;
  TableSpan* left = nullptr;
};

// Each reads the whole of `bytes` (`text`, in UTF-8, for the two text forms), or fails with
// `error` saying what is wrong and where.
bool parseXml(std::string_view text, Value& out, std::string& error,
              const AsWritten* notes = nullptr);
bool parseOldStyle(std::string_view text, Value& out, std::string& error);
bool parseBinary(std::string_view bytes, Value& out, std::string& error);

// The text forms: the file's encoding found, then the XML form, and the old form when the text
// is not XML.
bool parseText(std::string_view bytes, Value& out, std::string& error,
               const AsWritten* notes = nullptr);

// The text of an XML property list in UTF-8, for the XML reader: `bytes` as they stand, less a
// byte-order mark, when they are UTF-8 already (no copy); otherwise converted from the file's
// encoding into `converted`. False with `error` set when the declared encoding is unknown or the
// bytes are not in the encoding found.
bool xmlUtf8(std::string_view bytes, std::string& converted, std::string_view& text,
             std::string& error);

// What only the readers may do to a dictionary: append an entry whatever its key, then `settle`
// restores the order and keeps the last of equal keys (the first, with `keepFirst`). In between,
// nothing else may be called.
class Filling {
 public:
  template <class K>
  static Value& append(Dictionary& d, K&& key) {
    return d.append(std::forward<K>(key));
  }
  template <class... A>
  static Dictionary::value_type& appendEntry(Dictionary& d, A&&... entry) {
    return d.appendEntry(std::forward<A>(entry)...);
  }
  static void settle(Dictionary& d, bool keepFirst = false) { d.settle(keepFirst); }
  // Before settle: whether the entries came out of order (or a key twice).
  static bool unsorted(const Dictionary& d) { return d.unsorted(); }
  // After settle: gives a table found as the XML writer writes it its mark.
  static void markRead(Dictionary& d, std::uint32_t origin) { d.markRead(origin); }
};

// The place for key's value, appended in the order the file gives; once the dictionary is
// complete, `settle` sorts it if the file's order was not the table's and keeps the last of
// duplicate keys. One comparison per key when keys arrive in order, as both forms hold them.
inline Value& slot(Dictionary& d, std::string&& key) {
  return Filling::append(d, std::move(key));
}
inline Value& slot(Dictionary& d, std::string_view key) {
  return Filling::append(d, key);
}

// A large table grows once to about what the rest of the text can hold at the bytes each of its
// entries took so far, not by doubling: a table of a hundred thousand entries would otherwise
// pass through twice its size and more while it is read. `start` is where its first entry began,
// `p` where the next one begins.
inline void makeRoom(Dictionary& d, const char* start, const char* p, const char* end) {
  const std::size_t n = d.size();
  if (n < 64 || n < d.capacity()) return;
  // In 64 bits: the 32-bit division helper is not among what the phone supplies.
  const std::uint64_t perEntry = static_cast<std::uint64_t>(p - start) / n;
  const std::uint64_t rest = static_cast<std::uint64_t>(end - p) / (perEntry ? perEntry : 1);
  d.reserve(n + static_cast<std::size_t>(rest) + 16);
}

}  // namespace plist::detail
