// Writing the binary form "bplist00".
//
// One pass over the value numbers the objects depth first (the top object is 0) and writes
// every string and scalar as it meets it; equal strings, keys included, mostly share one
// object. Containers are written after that, from the references the pass
// collected, once the object count fixes the reference size. Then come the offset table and
// the trailer. Everything is linear in the size of the value, and the value is walked once.
#include <cstring>
#include <functional>
#include <string_view>

#include "plist/plist.h"
#include "plist/text.h"

namespace plist {

namespace {

// Bytes needed to hold v, as the format sizes them: 1, 2, 4 or 8.
unsigned sizeFor(std::uint64_t v) {
  return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFFu ? 4 : 8;
}

class BinaryWriter {
 public:
  std::string write(const Value& top) {
    Sizes sizes;
    measure(top, sizes);
    offsets_.reserve(sizes.objects);
    refs_.reserve(sizes.refs);
    std::size_t slots = 16;  // a small value needs no large table
    while (slots < kRecent && slots < 2 * sizes.strings) slots *= 2;
    recent_.resize(slots);
    out_.reserve(sizes.bytes);
    out_ = "bplist00";
    number(top);
    const std::uint64_t count = offsets_.size();
    // A reference must be able to name every object; the same rule the readers apply.
    refSize_ = sizeFor(count);
    for (const Container& c : containers_) {
      offsets_[c.index] = out_.size();
      marker(c.isDict ? 0xD : 0xA, c.count);
      const std::size_t refs = c.isDict ? 2 * c.count : c.count;
      const std::size_t at = out_.size();
      out_.resize(at + refs * refSize_);
      char* w = &out_[at];
      for (std::size_t i = 0; i < refs; ++i, w += refSize_) be(w, refs_[c.refs + i], refSize_);
    }
    const std::uint64_t tableOffset = out_.size();
    const unsigned offsetSize = sizeFor(tableOffset);
    const std::size_t at = out_.size();
    out_.resize(at + offsets_.size() * offsetSize + 32);
    char* w = &out_[at];
    for (std::uint64_t off : offsets_) {
      be(w, off, offsetSize);
      w += offsetSize;
    }
    std::memset(w, 0, 6);
    w[6] = static_cast<char>(offsetSize);
    w[7] = static_cast<char>(refSize_);
    be(w + 8, count, 8);
    be(w + 16, 0, 8);
    be(w + 24, tableOffset, 8);
    return std::move(out_);
  }

 private:
  // Upper bounds of what the value needs (before strings are shared), to size the output once.
  struct Sizes {
    std::size_t objects = 0, refs = 0, strings = 0, bytes = 64;
  };
  static void measure(const Value& v, Sizes& s) {
    ++s.objects;
    s.bytes += 10;
    if (const std::string* str = v.asString()) {
      ++s.strings;
      s.bytes += str->size();
    } else if (const Array* a = v.asArray()) {
      s.refs += a->size();
      for (const Value& e : *a) measure(e, s);
    } else if (const Dictionary* d = v.asDictionary()) {
      s.refs += 2 * d->size();
      for (const auto& entry : *d) {
        ++s.objects;
        ++s.strings;
        s.bytes += 10 + entry.first.size();
        measure(entry.second, s);
      }
    } else if (const Data* data = v.asData()) {
      s.bytes += data->size();
    }
  }

  struct Container {
    std::uint64_t index;
    std::size_t refs;   // first of its references in refs_
    std::size_t count;  // elements, or entries of a dictionary
    bool isDict;
  };
  static constexpr std::size_t kRecent = 4096;
  struct Recent {
    std::uint64_t hash = 0;  // 0: free
    std::string_view text;
    std::uint64_t index = 0;
  };

  std::uint64_t newObject() {
    offsets_.push_back(out_.size());
    return offsets_.size() - 1;
  }

  // Equal strings met near one another (keys repeated through a list of dictionaries, a value
  // repeated through a table) share one object, through a fixed table of recently written
  // strings indexed by hash. It stays in the cache whatever the size of the value, where a table
  // of every string would cost a cache miss for each string of a large file.
  std::uint64_t stringObject(std::string_view s) {
    const std::uint64_t h = std::hash<std::string_view>()(s) | std::uint64_t{1} << 63;
    Recent& r = recent_[h & (recent_.size() - 1)];
    if (r.hash == h && r.text == s) return r.index;
    const std::uint64_t index = newObject();
    string(s);
    r = Recent{h, s, index};
    return index;
  }

  std::uint64_t number(const Value& v) {
    switch (v.type()) {
      case Value::Type::String:
        return stringObject(*v.asString());
      case Value::Type::Array: {
        const Array& a = *v.asArray();
        const std::uint64_t index = newObject();
        const std::size_t first = refs_.size();
        containers_.push_back(Container{index, first, a.size(), false});
        refs_.resize(first + a.size());
        std::size_t i = first;
        for (const Value& e : a) {
          const std::uint64_t ref = number(e);
          refs_[i++] = ref;
        }
        return index;
      }
      case Value::Type::Dictionary: {
        const Dictionary& d = *v.asDictionary();
        const std::uint64_t index = newObject();
        const std::size_t first = refs_.size(), n = d.size();
        containers_.push_back(Container{index, first, n, true});
        refs_.resize(first + 2 * n);
        std::size_t i = first;
        for (const auto& entry : d) {  // keys first, then the values, each in key order
          const std::uint64_t key = stringObject(entry.first);
          refs_[i] = key;
          const std::uint64_t value = number(entry.second);
          refs_[i + n] = value;
          ++i;
        }
        return index;
      }
      default: {
        const std::uint64_t index = newObject();
        scalar(v);
        return index;
      }
    }
  }

  static void be(char* w, std::uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) w[i] = static_cast<char>(v >> (8 * (n - 1 - i)));
  }
  void be(std::uint64_t v, unsigned n) {
    char buf[8];
    be(buf, v, n);
    out_.append(buf, n);
  }

  void marker(unsigned kind, std::uint64_t count) {
    if (count < 15) {
      out_ += static_cast<char>((kind << 4) | count);
      return;
    }
    out_ += static_cast<char>((kind << 4) | 0x0F);
    uint(count);
  }

  void uint(std::uint64_t v) {
    const unsigned size = sizeFor(v);
    out_ += static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
    be(v, size);
  }

  void realBits(char m, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    out_ += m;
    be(bits, 8);
  }

  void string(std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      marker(0x5, s.size());
      out_.append(s);
      return;
    }
    units_.clear();
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      std::uint32_t cp = base::nextUtf8OrReplacement(p, end);  // a byte not UTF-8 is U+FFFD
      if (cp >= 0x10000) {
        cp -= 0x10000;
        units_.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
        units_.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        units_.push_back(static_cast<std::uint16_t>(cp));
      }
    }
    marker(0x6, units_.size());
    const std::size_t at = out_.size();
    out_.resize(at + 2 * units_.size());
    char* w = &out_[at];
    for (std::uint16_t u : units_) {
      *w++ = static_cast<char>(u >> 8);
      *w++ = static_cast<char>(u);
    }
  }

  void scalar(const Value& v) {
    switch (v.type()) {
      case Value::Type::Boolean:
        out_ += static_cast<char>(*v.asBoolean() ? 0x09 : 0x08);
        return;
      case Value::Type::Integer: {
        const Integer i = *v.asInteger();
        if (i.isUnsigned) {
          out_ += static_cast<char>(0x14);
          be(0, 8);
          be(static_cast<std::uint64_t>(i.bits), 8);
        } else if (i.bits < 0) {
          out_ += static_cast<char>(0x13);
          be(static_cast<std::uint64_t>(i.bits), 8);
        } else {
          uint(static_cast<std::uint64_t>(i.bits));
        }
        return;
      }
      case Value::Type::Real:
        return realBits(static_cast<char>(0x23), *v.asReal());
      case Value::Type::Date:
        return realBits(static_cast<char>(0x33), v.asDate()->seconds);
      case Value::Type::Data: {
        const Data& d = *v.asData();
        marker(0x4, d.size());
        out_.append(reinterpret_cast<const char*>(d.data()), d.size());
        return;
      }
      default:
        return;  // strings and containers are written elsewhere
    }
  }

  std::vector<std::uint64_t> offsets_;  // by object index
  std::vector<std::uint64_t> refs_;
  std::vector<Container> containers_;
  std::vector<Recent> recent_;
  std::vector<std::uint16_t> units_;
  unsigned refSize_ = 1;
  std::string out_;
};

}  // namespace

std::string toBinary(const Value& value) {
  return BinaryWriter().write(value);
}

}  // namespace plist
