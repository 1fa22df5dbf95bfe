// Writing the binary form "bplist00".
//
// A first pass numbers the objects depth first (the top object is 0), giving equal strings,
// keys included, one object through a hash map; a second pass writes them in that order, then
// the offset table and the trailer. Both passes are linear in the size of the value.
#include <cstring>
#include <unordered_map>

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
    number(top);
    const std::uint64_t count = objects_.size();
    // A reference must be able to name every object; the same rule the readers apply.
    refSize_ = sizeFor(count);
    out_.reserve(64 + objects_.size() * 8);
    out_ = "bplist00";
    offsets_.reserve(objects_.size());
    for (const Obj& o : objects_) {
      offsets_.push_back(out_.size());
      emit(o);
    }
    const std::uint64_t tableOffset = out_.size();
    const unsigned offsetSize = sizeFor(tableOffset);
    for (std::uint64_t off : offsets_) be(off, offsetSize);
    out_.append(6, '\0');
    out_ += static_cast<char>(offsetSize);
    out_ += static_cast<char>(refSize_);
    be(count, 8);
    be(0, 8);
    be(tableOffset, 8);
    return std::move(out_);
  }

 private:
  struct Obj {
    const Value* value;    // nullptr for a key
    std::string_view key;  // the text of a key or string
    std::size_t refs = 0;  // first of this container's references in refs_
  };

  std::uint64_t stringObject(std::string_view s, const Value* v) {
    const auto [it, added] = strings_.try_emplace(s, objects_.size());
    if (added) objects_.push_back(Obj{v, s});
    return it->second;
  }

  std::uint64_t number(const Value& v) {
    if (const std::string* s = v.asString()) return stringObject(*s, &v);
    const std::uint64_t index = objects_.size();
    objects_.push_back(Obj{&v, {}});
    if (const Array* a = v.asArray()) {
      const std::size_t first = refs_.size();
      objects_[index].refs = first;
      refs_.resize(first + a->size());
      std::size_t i = first;
      for (const Value& e : *a) refs_[i++] = number(e);
    } else if (const Dictionary* d = v.asDictionary()) {
      const std::size_t first = refs_.size();
      objects_[index].refs = first;
      refs_.resize(first + 2 * d->size());
      std::size_t i = first;
      for (const auto& entry : *d) refs_[i++] = stringObject(entry.first, nullptr);
      for (const auto& entry : *d) refs_[i++] = number(entry.second);
    }
    return index;
  }

  void be(std::uint64_t v, unsigned n) {
    char buf[8];
    for (unsigned i = 0; i < n; ++i) buf[i] = static_cast<char>(v >> (8 * (n - 1 - i)));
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
      std::uint32_t cp;
      if (!detail::nextUtf8(p, end, cp)) {  // bytes that are not UTF-8 become U+FFFD
        cp = 0xFFFD;
        ++p;
      }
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

  void emit(const Obj& o) {
    if (!o.value) return string(o.key);
    const Value& v = *o.value;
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
      case Value::Type::String:
        return string(o.key);
      case Value::Type::Data: {
        const Data& d = *v.asData();
        marker(0x4, d.size());
        out_.append(reinterpret_cast<const char*>(d.data()), d.size());
        return;
      }
      case Value::Type::Array: {
        const std::size_t n = v.asArray()->size();
        marker(0xA, n);
        for (std::size_t i = 0; i < n; ++i) be(refs_[o.refs + i], refSize_);
        return;
      }
      case Value::Type::Dictionary: {
        const std::size_t n = v.asDictionary()->size();
        marker(0xD, n);
        for (std::size_t i = 0; i < 2 * n; ++i) be(refs_[o.refs + i], refSize_);
        return;
      }
    }
  }

  std::vector<Obj> objects_;
  std::vector<std::uint64_t> refs_;
  std::vector<std::uint64_t> offsets_;
  std::unordered_map<std::string_view, std::uint64_t> strings_;
  std::vector<std::uint16_t> units_;
  unsigned refSize_ = 1;
  std::string out_;
};

}  // namespace

std::string toBinary(const Value& value) {
  return BinaryWriter().write(value);
}

}  // namespace plist
