// Reading and writing property lists: the XML form and the binary form "bplist00"; reading the
// old text form too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plist/value.h"

namespace plist {

// A table of texts that the XML reader found laid out exactly as the XML writer writes it at
// its depth, and where in the bytes read: from its first entry's indentation to the end of its
// last entry's line. The table carries the same mark (SortedMap::origin) while it is unchanged
// or changed in one entry, and such a table is written again from these bytes.
struct TableSpan {
  std::uint32_t origin = 0;
  int indent = 0;  // of the entries' lines
  std::size_t begin = 0, end = 0;
  std::size_t count = 0;  // entries
};

// The outcome of parse: a value, or an error that says what is wrong and where.
struct ParseResult {
  bool ok = false;
  Value value;
  std::string error;             // empty when ok; otherwise e.g. "line 3: unterminated <string>"
  std::vector<TableSpan> spans;  // of the tables as written, in an XML text read as it stands
  TableSpan left;                // of the table left in the bytes; no entries when none was

  explicit operator bool() const { return ok; }
};

// Reads the binary form (told by its "bplist0" magic) or a text: the XML form, or, when the
// text is not XML, the old text form (`{ key = value; }`), which is read but never written.
// Never throws, never reads outside `bytes`, and refuses input whose expansion or nesting (over
// 128 levels) is unbounded.
// With `leave` given, a table under that key of a root dictionary, found as the XML writer
// writes it (in an XML text read as it stands, the key once in the root), is left in the
// bytes: it is not read into the value, the root lacks the key, and `left` says where its
// lines lie. A large table that a reader only looks up and changes in an entry or two costs
// one pass over its bytes, and no dictionary.
ParseResult parse(std::string_view bytes,
                  std::optional<std::string_view> leave = std::nullopt) noexcept;

// A table that parse left in the bytes, under `key` of the root, and the entries set in it
// since (none: null): what xmlPieces writes in its place.
struct LeftTable {
  std::string_view key;
  TableSpan span;
  const Dictionary* sets = nullptr;
};
// The text of the entry `name` in the table that parse left in `source` at `span` (its texts
// need no decoding), or a null view when it has none.
std::string_view leftText(std::string_view source, const TableSpan& span, std::string_view name);

// The platform's XML layout: declaration, DOCTYPE, <plist version="1.0">, tab indentation.
std::string toXml(const Value& value);
std::string toXml(const Dictionary& root);

// Bytes in a buffer of their own that grows without zero-filling: what a load reads into and
// what a save writes out.
class Bytes {
 public:
  Bytes() noexcept = default;
  Bytes(Bytes&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  Bytes& operator=(Bytes&& o) noexcept {
    Bytes(std::move(o)).swap(*this);
    return *this;
  }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { delete[] data_; }
  void swap(Bytes& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

  char* data() noexcept { return data_; }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  std::string_view view() const noexcept { return {data_, size_}; }

  // Room for n bytes in all; what is held stays (copied over when the buffer moves).
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    char* grown = new char[n];  // not value-initialized: no zero-filling
    if (size_ > 0) std::memcpy(grown, data_, size_);
    delete[] data_;
    data_ = grown;
    capacity_ = n;
  }
  // n bytes: those held stay, any new ones are left as they are.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// The XML form as Bytes, in a buffer of `sizeHint` bytes to begin with.
Bytes xmlBytes(const Value& value, std::size_t sizeHint = 0);
Bytes xmlBytes(const Dictionary& root, std::size_t sizeHint = 0);
// The same in `reuse`'s buffer: what it held is dropped, and no new buffer is made while its room
// lasts.
Bytes xmlBytes(const Dictionary& root, Bytes reuse);
// The XML form of `root` in pieces, for a file written from them one after the other: the new
// bytes, and within them the tables of `source` (the bytes that `spans` were read from) that
// are unchanged or changed in one entry, taken from there as they stand but for that entry. The
// pieces together are exactly xmlBytes(root); they point into `source`, which must outlive them.
struct XmlPieces {
  Bytes written;
  struct Insert {
    std::size_t at;  // after this many bytes of `written`
    std::string_view bytes;
  };
  std::vector<Insert> inserts;

  // All of it, in order.
  std::vector<std::string_view> parts() const;
};
// With `left`, a table that parse left in `source` (under a key that `root` lacks) is written in
// its place among the root's entries, from its lines but for the entries set in it.
XmlPieces xmlPieces(const Dictionary& root, std::string_view source,
                    const std::vector<TableSpan>& spans, const LeftTable* left = nullptr);
// The length of `text` as the XML form writes it in a <key> or <string>, escapes counted.
std::size_t xmlTextSize(std::string_view text);
// The length of the XML form of `root`, found without writing it.
std::size_t xmlSize(const Dictionary& root);

// The binary form, "bplist00".
std::string toBinary(const Value& value);

// Maximum nesting of arrays and dictionaries that parse accepts.
inline constexpr int kMaxDepth = 128;

}  // namespace plist
