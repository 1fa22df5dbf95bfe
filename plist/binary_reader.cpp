// Reading the binary form "bplist00".
//
// Layout: the 8-byte magic, the objects, a table of object offsets, and a 32-byte trailer (six
// unused bytes, the offset size, the reference size, the object count, the top object's index and
// the offset table's position; all big-endian). Objects refer to one another by index.
#include <cstring>

#include "plist/numbers.h"
#include "plist/reader.h"
#include "plist/text.h"

namespace plist::detail {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// A decoded object costs about this much memory on top of the bytes it holds. The whole decode
// may cost no more than a fixed allowance or a multiple of the file's size, whichever is larger:
// shared references let a file of a few hundred bytes describe terabytes.
constexpr std::uint64_t kObjectCost = 64;
constexpr std::uint64_t kMinBudget = std::uint64_t{16} << 20;
constexpr std::uint64_t kBudgetPerByte = 64;

// A big-endian number of 4 bytes.
std::uint32_t readBE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A big-endian number of n bytes; of a wider one, its last 8 bytes count.
std::uint64_t readBEAny(const std::uint8_t* p, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The same, the widths writers use in one load each.
inline std::uint64_t readBE(const std::uint8_t* p, unsigned n) {
  switch (n) {
    case 1:
      return p[0];
    case 2:
      return std::uint64_t{p[0]} << 8 | p[1];
    case 4:
      return readBE32(p);
    case 8:
      return std::uint64_t{readBE32(p)} << 32 | readBE32(p + 4);
    default:
      return readBEAny(p, n);
  }
}

// Whether the n bytes at p are all ASCII: tested 8 or 4 at a time, the last load overlapping the
// one before where n is not a multiple.
bool isAscii(const std::uint8_t* p, std::uint64_t n) {
  auto word = [p](std::uint64_t at) {
    std::uint64_t w;
    std::memcpy(&w, p + at, 8);
    return w;
  };
  std::uint64_t high = 0;
  if (n >= 8) {
    for (std::uint64_t i = 0; i + 8 < n; i += 8) high |= word(i);
    high |= word(n - 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    high = a | b;
  } else {
    for (std::uint64_t i = 0; i < n; ++i) high |= p[i];
  }
  return (high & 0x8080808080808080u) == 0;
}

// The text a key that is not a string is kept as: what the XML form writes inside its element.
std::string keyText(const Value& k) {
  char buf[kDateRoom > numbers::kRealRoom ? kDateRoom : numbers::kRealRoom];
  if (const bool* b = k.asBoolean()) return *b ? "true" : "false";
  if (const Integer* i = k.asInteger()) {
    return i->isUnsigned ? numbers::decimal(static_cast<std::uint64_t>(i->bits))
                         : numbers::decimal(i->bits);
  }
  if (const double* r = k.asReal()) return std::string(buf, numbers::writeReal(buf, *r));
  if (const Date* d = k.asDate()) return std::string(buf, writeDate(buf, d->seconds));
  const Data& data = *k.asData();
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    char quad[4];
    base64Quad(data.data() + i, data.size() - i < 3 ? data.size() - i : 3, quad);
    out.append(quad, 4);
  }
  return out;
}

class BinaryReader {
 public:
  BinaryReader(std::string_view bytes)
      : d_(reinterpret_cast<const std::uint8_t*>(bytes.data())), n_(bytes.size()) {}

  bool document(Value& out) {
    if (!trailer()) return false;
    budget_ = n_ > kMinBudget / kBudgetPerByte ? n_ * kBudgetPerByte : kMinBudget;
    onPath_.assign(static_cast<std::size_t>(numObjects_ / 64 + 1), 0);
    return object(top_, 0, out);
  }

  const std::string& error() const { return error_; }

 private:
  // The failures, kept out of line and out of the way of the checks that lead to them.
  [[gnu::cold, gnu::noinline]] bool fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool failAt(std::uint64_t ref, std::uint64_t offset,
                                           std::string_view what) {
    return fail("object " + numbers::decimal(ref) + " at offset " + numbers::decimal(offset) +
                ": " + std::string(what));
  }
  [[gnu::cold, gnu::noinline]] bool badReference(std::uint64_t ref) {
    return fail("reference to object " + numbers::decimal(ref) + " of " +
                numbers::decimal(numObjects_));
  }
  [[gnu::cold, gnu::noinline]] bool badOffset(std::uint64_t ref, std::uint64_t offset) {
    return fail("object " + numbers::decimal(ref) + " has offset " + numbers::decimal(offset) +
                " outside the object area");
  }
  [[gnu::cold, gnu::noinline]] bool pastObjects(std::uint64_t ref, std::uint64_t offset,
                                                std::uint64_t count) {
    return failAt(ref, offset, "count " + numbers::decimal(count) + " runs past the objects");
  }

  bool trailer() {
    if (n_ < kHeaderSize + 1 + kTrailerSize)
      return fail("file too short for a binary property list");
    const std::uint8_t* t = d_ + n_ - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    numObjects_ = readBE(t + 8, 8);
    top_ = readBE(t + 16, 8);
    tableOffset_ = readBE(t + 24, 8);
    // Sizes past 8 bytes are taken, as the platform takes them: their last 8 bytes count.
    if (offsetSize_ < 1) return fail("trailer: offset size 0");
    if (refSize_ < 1) return fail("trailer: reference size 0");
    if (numObjects_ < 1) return fail("trailer: no objects");
    if (top_ >= numObjects_) {
      return fail("trailer: top object " + numbers::decimal(top_) + " is not among the " +
                  numbers::decimal(numObjects_) + " objects");
    }
    if (tableOffset_ < kHeaderSize + 1) {
      return fail("trailer: offset table at " + numbers::decimal(tableOffset_) +
                  " overlaps the header");
    }
    // The table must end exactly where the trailer begins; every product and sum is checked.
    const std::uint64_t objectsEnd = n_ - kTrailerSize;
    if (tableOffset_ > objectsEnd || numObjects_ > (objectsEnd - tableOffset_) / offsetSize_ ||
        tableOffset_ + numObjects_ * offsetSize_ != objectsEnd) {
      return fail("trailer: offset table of " + numbers::decimal(numObjects_) + " entries at " +
                  numbers::decimal(tableOffset_) + " does not end where the trailer begins");
    }
    if (refSize_ < 8 && (std::uint64_t{1} << (8 * refSize_)) <= numObjects_) {
      return fail("trailer: reference size " + numbers::decimal(refSize_) + " cannot index " +
                  numbers::decimal(numObjects_) + " objects");
    }
    if (offsetSize_ < 8 && (std::uint64_t{1} << (8 * offsetSize_)) <= tableOffset_) {
      return fail("trailer: offset size " + numbers::decimal(offsetSize_) +
                  " cannot reach the offset table");
    }
    return true;
  }

  // The offset of object `ref`, inside the object area.
  bool offsetOf(std::uint64_t ref, std::uint64_t& offset) {
    if (ref >= numObjects_) return badReference(ref);
    offset = readBE(d_ + tableOffset_ + ref * offsetSize_, offsetSize_);
    if (offset < kHeaderSize || offset >= tableOffset_) return badOffset(ref, offset);
    return true;
  }

  bool spend(std::uint64_t ref, std::uint64_t offset, std::uint64_t bytes) {
    const std::uint64_t cost = kObjectCost + bytes;
    if (cost > budget_) return failAt(ref, offset, "the file expands beyond any reasonable size");
    budget_ -= cost;
    return true;
  }

  // The element count of a data, string or container object whose marker is at `offset`, and
  // where its contents start. Counts of 15 or more follow the marker as an integer object of 1 to
  // 128 bytes, of which the last 8 count, as the platform reads it.
  bool count(std::uint64_t ref, std::uint64_t offset, std::uint64_t& count, std::uint64_t& start) {
    const unsigned low = d_[offset] & 0x0F;
    start = offset + 1;
    if (low != 0x0F) {
      count = low;
      return true;
    }
    if (start >= tableOffset_) return failAt(ref, offset, "count is missing");
    const std::uint8_t m = d_[start];
    if ((m & 0xF0) != 0x10 || (m & 0x0F) > 7) return failAt(ref, offset, "malformed count");
    const unsigned size = 1u << (m & 0x0F);
    if (size > tableOffset_ - start - 1) return failAt(ref, offset, "count runs past the objects");
    count = readBE(d_ + start + 1, size);
    start += 1 + size;
    return true;
  }

  // Checks that `count` items of `size` bytes fit between `start` and the offset table.
  bool fits(std::uint64_t ref, std::uint64_t offset, std::uint64_t start, std::uint64_t count,
            std::uint64_t size) {
    // Without a division: the room left is less than the file's size, so once count is within
    // it, count * size (size is at most 510) cannot overflow.
    if (start > tableOffset_ || count > tableOffset_ - start ||
        count * size > tableOffset_ - start) {
      return pastObjects(ref, offset, count);
    }
    return true;
  }

  // A string object's text: ASCII straight from the file, UTF-16 decoded into `scratch`. Valid
  // until `scratch` is used again.
  bool string(std::uint64_t ref, std::uint64_t offset, std::string& scratch,
              std::string_view& text) {
    std::uint64_t n = 0, start = 0;
    if (!count(ref, offset, n, start)) return false;
    if (d_[offset] >> 4 != 0x5) return utf16(ref, offset, start, n, scratch, text);
    if (!fits(ref, offset, start, n, 1) || !spend(ref, offset, n)) return false;
    if (!isAscii(d_ + start, n)) return failAt(ref, offset, "non-ASCII byte in an ASCII string");
    text = std::string_view(reinterpret_cast<const char*>(d_ + start), static_cast<std::size_t>(n));
    return true;
  }

  bool utf16(std::uint64_t ref, std::uint64_t offset, std::uint64_t start, std::uint64_t n,
             std::string& out, std::string_view& text) {
    if (!fits(ref, offset, start, n, 2) || !spend(ref, offset, 3 * n)) return false;
    out.clear();
    out.reserve(static_cast<std::size_t>(n));
    const std::uint8_t* p = d_ + start;
    for (std::uint64_t i = 0; i < n; ++i, p += 2) {
      std::uint32_t u = (std::uint32_t{p[0]} << 8) | p[1];
      const std::uint32_t next = i + 1 < n ? (std::uint32_t{p[2]} << 8) | p[3] : 0;
      if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
        ++i;
        p += 2;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        // Half of a pair alone, as a string cut inside a character leaves it: the platform
        // keeps it, UTF-8 cannot carry it; it reads as the replacement character.
        u = 0xFFFD;
      }
      base::appendUtf8(out, u);
    }
    text = out;
    return true;
  }

  bool integer(std::uint64_t ref, std::uint64_t offset, Value& out) {
    const unsigned low = d_[offset] & 0x0F;
    if (low > 4) return failAt(ref, offset, "integer of unknown size");
    const std::uint64_t size = std::uint64_t{1} << low;
    if (!fits(ref, offset, offset + 1, size, 1)) return false;
    const std::uint8_t* p = d_ + offset + 1;
    if (size < 8) {
      out =
          Value(Integer{static_cast<std::int64_t>(readBE(p, static_cast<unsigned>(size))), false});
    } else if (size == 8) {
      out = Value(Integer{static_cast<std::int64_t>(readBE(p, 8)), false});
    } else {
      // 16 bytes, as writers give integers from 2^63 on: the platform reads the low 8 as an
      // unsigned value, whatever the high 8 hold.
      out = Value::unsignedInteger(readBE(p + 8, 8));
    }
    return true;
  }

  bool real(std::uint64_t ref, std::uint64_t offset, double& out) {
    const unsigned low = d_[offset] & 0x0F;
    if (low != 2 && low != 3) return failAt(ref, offset, "real of unknown size");
    const unsigned size = low == 2 ? 4 : 8;
    if (!fits(ref, offset, offset + 1, size, 1)) return false;
    const std::uint64_t bits = readBE(d_ + offset + 1, size);
    if (size == 4) {
      const auto b32 = static_cast<std::uint32_t>(bits);
      float f;
      std::memcpy(&f, &b32, 4);
      out = f;
    } else {
      std::memcpy(&out, &bits, 8);
    }
    return true;
  }

  // Object `ref`, which every object passes through: found, and its cost counted.
  bool object(std::uint64_t ref, int depth, Value& out) {
    std::uint64_t offset = 0;
    return offsetOf(ref, offset) && spend(ref, offset, 0) && objectAt(ref, offset, depth, out);
  }

  bool objectAt(std::uint64_t ref, std::uint64_t offset, int depth, Value& out) {
    const std::uint8_t marker = d_[offset];
    const unsigned low = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          out = Value(marker == 0x09);
          return true;
        }
        return failAt(ref, offset,
                      marker == 0 ? "null is not a property-list value" : "unknown object marker");
      case 0x1:
        return integer(ref, offset, out);
      case 0x2: {
        double d;
        if (!real(ref, offset, d)) return false;
        out = Value(d);
        return true;
      }
      case 0x3: {
        if (marker != 0x33) return failAt(ref, offset, "unknown object marker");
        if (!fits(ref, offset, offset + 1, 8, 1)) return false;
        const std::uint64_t bits = readBE(d_ + offset + 1, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        out = Value(Date{d});
        return true;
      }
      case 0x4: {
        std::uint64_t n = 0, start = 0;
        if (!count(ref, offset, n, start) || !fits(ref, offset, start, n, 1) ||
            !spend(ref, offset, n)) {
          return false;
        }
        out = Value(Data(d_ + start, d_ + start + n));
        return true;
      }
      case 0x5:
      case 0x6: {
        std::string_view s;
        if (!string(ref, offset, scratch_, s)) return false;
        out = Value(std::string(s));
        return true;
      }
      case 0x8: {  // a UID, read as its integer
        const unsigned size = low + 1;
        if (size > 8) return failAt(ref, offset, "UID wider than 64 bits");
        if (!fits(ref, offset, offset + 1, size, 1)) return false;
        out = Value::unsignedInteger(readBE(d_ + offset + 1, size));
        return true;
      }
      case 0xA:
      case 0xB:
      case 0xC:  // sets are read as arrays
        return container(ref, offset, depth, false, out);
      case 0xD:
        return container(ref, offset, depth, true, out);
      default:
        return failAt(ref, offset, "unknown object marker");
    }
  }

  std::uint64_t refAt(std::uint64_t at) const { return readBE(d_ + at, refSize_); }

  bool container(std::uint64_t ref, std::uint64_t offset, int depth, bool isDict, Value& out) {
    if (depth + 1 > kMaxDepth) {
      return failAt(ref, offset, "nesting deeper than " + numbers::decimal(kMaxDepth) + " levels");
    }
    std::uint64_t n = 0, start = 0;
    if (!count(ref, offset, n, start)) return false;
    if (!fits(ref, offset, start, n, isDict ? 2 * std::uint64_t{refSize_} : refSize_)) {
      return false;
    }
    std::uint64_t& word = onPath_[static_cast<std::size_t>(ref / 64)];
    const std::uint64_t bit = std::uint64_t{1} << (ref % 64);
    if (word & bit) return failAt(ref, offset, "cyclic reference");
    word |= bit;
    const bool ok = isDict ? dictionary(ref, start, n, depth, out) : array(start, n, depth, out);
    word &= ~bit;
    return ok;
  }

  bool array(std::uint64_t start, std::uint64_t n, int depth, Value& out) {
    out = Value(Array{});
    Array& a = *out.asArray();
    a.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      a.emplace_back();
      if (!object(refAt(start + i * refSize_), depth + 1, a.back())) return false;
    }
    return true;
  }

  bool dictionary(std::uint64_t ref, std::uint64_t start, std::uint64_t n, int depth, Value& out) {
    out = Value(Dictionary{});
    Dictionary& d = *out.asDictionary();
    d.reserve(static_cast<std::size_t>(n));
    const std::uint64_t values = start + n * refSize_;
    for (std::uint64_t i = 0; i < n; ++i) {
      std::string_view k;
      if (!key(ref, refAt(start + i * refSize_), depth, k)) return false;
      const std::uint64_t valueRef = refAt(values + i * refSize_);
      std::uint64_t offset = 0;
      if (!offsetOf(valueRef, offset) || !spend(valueRef, offset, 0)) return false;
      // The usual entries, a text or a real, are built in place.
      const unsigned kind = d_[offset] >> 4;
      if (kind == 0x5 || kind == 0x6) {
        std::string_view text;
        if (!string(valueRef, offset, scratch_, text)) return false;
        Filling::appendEntry(d, std::piecewise_construct, std::forward_as_tuple(k),
                             std::forward_as_tuple(std::in_place_type<std::string>, text));
      } else if (kind == 0x2) {
        double r;
        if (!real(valueRef, offset, r)) return false;
        Filling::appendEntry(d, std::piecewise_construct, std::forward_as_tuple(k),
                             std::forward_as_tuple(r));
      } else if (!objectAt(valueRef, offset, depth + 1, slot(d, k))) {
        return false;
      }
    }
    Filling::settle(d, true);  // of equal keys the first stays, as the platform adds them
    return true;
  }

  // The text of key `keyRef` of dictionary `ref`: a string's own (in the file or keyScratch_), or
  // the text of a scalar, which the platform takes as a key too.
  bool key(std::uint64_t ref, std::uint64_t keyRef, int depth, std::string_view& text) {
    std::uint64_t offset = 0;
    if (!offsetOf(keyRef, offset) || !spend(keyRef, offset, 0)) return false;
    const unsigned kind = d_[offset] >> 4;
    if (kind == 0x5 || kind == 0x6) return string(keyRef, offset, keyScratch_, text);
    Value k;
    if (!object(keyRef, depth + 1, k)) return false;
    if (k.isArray() || k.isDictionary()) {
      offsetOf(ref, offset);
      return failAt(ref, offset, "dictionary key " + numbers::decimal(keyRef) + " is a container");
    }
    keyScratch_ = keyText(k);
    text = keyScratch_;
    return true;
  }

  const std::uint8_t* d_;
  std::uint64_t n_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  std::uint64_t numObjects_ = 0, top_ = 0, tableOffset_ = 0;
  std::uint64_t budget_ = 0;
  std::vector<std::uint64_t> onPath_;  // a bit for each container being decoded: cycles refused
  std::string scratch_, keyScratch_;   // string values and keys decoded from UTF-16
  std::string error_;
};

}  // namespace

bool parseBinary(std::string_view bytes, Value& out, std::string& error) {
  BinaryReader r(bytes);
  if (r.document(out)) return true;
  error = r.error();
  return false;
}

}  // namespace plist::detail
