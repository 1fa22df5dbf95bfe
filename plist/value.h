// A property-list value: boolean, integer, real, string, date, data, array or dictionary.
//
// Dictionaries keep their keys in ascending order of UTF-16 code units, which is the order in
// which the platform writes them, so the order of a table depends only on its content.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace plist {

class Value;

// Orders UTF-8 strings by their UTF-16 code units (not by bytes: characters above U+FFFF,
// which become surrogate pairs, sort before U+E000..U+FFFF).
struct Utf16Less {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

// A dictionary: its entries in one sorted array, shared between copies until one of them
// changes (copy on write). Copying is constant time, so a loaded tree can be handed out, kept
// and saved without a deep copy; building and dropping one is one allocation per table (plus
// the strings too long to be held inline).
//
// It reads like std::map: find, at, operator[], try_emplace, insert_or_assign, erase, count,
// iteration in key order over (key, value) pairs. Any non-const call first makes the entries
// this copy's own, so a reference or iterator taken from a non-const call belongs to this copy
// only until the dictionary is copied; the keys must not be changed through an iterator.
template <class V>
class SortedMap {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using size_type = std::size_t;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  SortedMap() noexcept = default;
  SortedMap(std::initializer_list<value_type> entries) {
    for (const value_type& e : entries) try_emplace(e.first, e.second);
  }
  SortedMap(const SortedMap& o) noexcept : rep_(o.rep_) {
    if (rep_) __atomic_fetch_add(&rep_->refs, 1, __ATOMIC_RELAXED);
  }
  SortedMap(SortedMap&& o) noexcept : rep_(o.rep_) { o.rep_ = nullptr; }
  SortedMap& operator=(const SortedMap& o) noexcept {
    SortedMap(o).swap(*this);
    return *this;
  }
  SortedMap& operator=(SortedMap&& o) noexcept {
    SortedMap(std::move(o)).swap(*this);
    return *this;
  }
  ~SortedMap() { release(); }
  void swap(SortedMap& o) noexcept { std::swap(rep_, o.rep_); }

  size_type size() const noexcept { return rep_ ? rep_->items.size() : 0; }
  bool empty() const noexcept { return size() == 0; }

  const_iterator begin() const noexcept { return rep_ ? rep_->items.data() : nullptr; }
  const_iterator end() const noexcept { return begin() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  iterator begin() { return empty() ? nullptr : own(0).data(); }
  iterator end() { return empty() ? nullptr : own(0).data() + size(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }

  const_iterator find(std::string_view key) const noexcept {
    const size_type i = lowerIndex(key);
    return i < size() && !Utf16Less()(key, begin()[i].first) ? begin() + i : end();
  }
  iterator find(std::string_view key) {
    const size_type i = static_cast<size_type>(std::as_const(*this).find(key) - cbegin());
    return begin() + i;
  }
  size_type count(std::string_view key) const noexcept { return find(key) != end() ? 1 : 0; }
  bool contains(std::string_view key) const noexcept { return find(key) != end(); }

  const V& at(std::string_view key) const {
    const const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("plist::Dictionary::at");
    return it->second;
  }
  V& at(std::string_view key) {
    std::as_const(*this).at(key);
    return find(key)->second;
  }

  V& operator[](std::string_view key) { return try_emplace(key).first->second; }
  V& operator[](const char* key) { return try_emplace(std::string_view(key)).first->second; }
  V& operator[](std::string&& key) { return try_emplace(std::move(key)).first->second; }

  // Adds key with a value made of `args` unless the key is present; says which happened.
  template <class K, class... A>
  std::pair<iterator, bool> try_emplace(K&& key, A&&... args) {
    const std::string_view k(key);
    const size_type i = lowerIndex(k);
    if (i < size() && !Utf16Less()(k, cbegin()[i].first)) return {begin() + i, false};
    std::vector<value_type>& items = own(1);
    items.emplace(items.begin() + static_cast<std::ptrdiff_t>(i), std::piecewise_construct,
                  std::forward_as_tuple(std::forward<K>(key)),
                  std::forward_as_tuple(std::forward<A>(args)...));
    return {items.data() + i, true};
  }
  template <class K, class M>
  std::pair<iterator, bool> emplace(K&& key, M&& value) {
    return try_emplace(std::forward<K>(key), std::forward<M>(value));
  }
  std::pair<iterator, bool> insert(const value_type& entry) {
    return try_emplace(entry.first, entry.second);
  }
  template <class K, class M>
  std::pair<iterator, bool> insert_or_assign(K&& key, M&& value) {
    auto r = try_emplace(std::forward<K>(key));
    r.first->second = std::forward<M>(value);
    return r;
  }

  size_type erase(std::string_view key) {
    const const_iterator it = std::as_const(*this).find(key);
    if (it == cend()) return 0;
    erase(it);
    return 1;
  }
  iterator erase(const_iterator pos) {
    const auto i = pos - cbegin();
    std::vector<value_type>& items = own(0);
    return items.data() + (items.erase(items.begin() + i) - items.begin());
  }
  void clear() noexcept { SortedMap().swap(*this); }

  void reserve(size_type n) { own(n > size() ? n - size() : 0); }

  // For the readers: appends an entry whatever its key; `settle` then restores the order and
  // keeps the last of equal keys. In between, nothing else may be called.
  V& append(std::string&& key) {
    std::vector<value_type>& items = own(1);
    if (!items.empty() && !Utf16Less()(items.back().first, key)) rep_->unsorted = true;
    items.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                       std::forward_as_tuple());
    return items.back().second;
  }
  // For the readers: takes `items` as the whole content, in the order given; when `unsorted`,
  // it is settled as above.
  void adopt(std::vector<value_type>&& items, bool unsorted) {
    SortedMap fresh;
    fresh.rep_ = new Rep;
    fresh.rep_->items = std::move(items);
    fresh.rep_->unsorted = unsorted;
    fresh.settle();
    swap(fresh);
  }
  void settle() {
    if (!rep_) return;
    std::vector<value_type>& items = rep_->items;
    // A large table keeps no more room than a quarter of its size: what growing left over
    // would otherwise stay allocated for as long as the tree lives.
    if (items.capacity() - items.size() > items.size() / 4 + 16) items.shrink_to_fit();
    if (!rep_->unsorted) return;
    std::stable_sort(items.begin(), items.end(), [](const value_type& a, const value_type& b) {
      return Utf16Less()(a.first, b.first);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i + 1 < items.size() && !Utf16Less()(items[i].first, items[i + 1].first)) continue;
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    rep_->unsorted = false;
  }

  // Whether the two hold the very same entries (a copy not changed since).
  bool sharesWith(const SortedMap& o) const noexcept { return rep_ == o.rep_; }

  bool operator==(const SortedMap& o) const {
    return rep_ == o.rep_ || (size() == o.size() && std::equal(begin(), end(), o.begin()));
  }
  bool operator!=(const SortedMap& o) const { return !(*this == o); }

 private:
  struct Rep {
    int refs = 1;
    bool unsorted = false;
    std::vector<value_type> items;
  };

  size_type lowerIndex(std::string_view key) const noexcept {
    const const_iterator b = begin();
    const const_iterator e = end();
    // Tables are mostly built and searched in order: try past the last entry first.
    if (b == e || Utf16Less()(e[-1].first, key)) return size();
    return static_cast<size_type>(std::lower_bound(b, e, key,
                                                   [](const value_type& a, std::string_view k) {
                                                     return Utf16Less()(a.first, k);
                                                   }) -
                                  b);
  }

  // The entries as this copy's own, with room for `extra` more.
  std::vector<value_type>& own(size_type extra) {
    if (!rep_) {
      rep_ = new Rep;
    } else if (__atomic_load_n(&rep_->refs, __ATOMIC_ACQUIRE) != 1) {
      Rep* copy = new Rep;
      copy->items.reserve(rep_->items.size() + extra);
      copy->items = rep_->items;  // keeps the reserved room
      copy->unsorted = rep_->unsorted;
      release();
      rep_ = copy;
      return rep_->items;
    }
    if (rep_->items.capacity() < rep_->items.size() + extra) {
      rep_->items.reserve(
          std::max({rep_->items.size() + extra, 2 * rep_->items.size(), size_type{4}}));
    }
    return rep_->items;
  }

  void release() noexcept {
    if (rep_ && __atomic_sub_fetch(&rep_->refs, 1, __ATOMIC_ACQ_REL) == 0) delete rep_;
    rep_ = nullptr;
  }

  Rep* rep_ = nullptr;
};

using Array = std::vector<Value>;
using Dictionary = SortedMap<Value>;
using Data = std::vector<std::uint8_t>;

// An integer as the formats carry it: a signed 64-bit value, or an unsigned one above INT64_MAX.
struct Integer {
  std::int64_t bits = 0;
  bool isUnsigned = false;  // set only when the value is above INT64_MAX; then it is (uint64)bits

  bool operator==(const Integer& o) const { return bits == o.bits && isUnsigned == o.isUnsigned; }
  bool operator!=(const Integer& o) const { return !(*this == o); }
};

// A date: seconds since 1 January 2001 00:00:00 UTC.
struct Date {
  double seconds = 0;

  bool operator==(const Date& o) const { return seconds == o.seconds; }
  bool operator!=(const Date& o) const { return !(*this == o); }
};

class Value {
 public:
  enum class Type { Boolean, Integer, Real, String, Date, Data, Array, Dictionary };

  Value() : v_(Dictionary{}) {}  // an empty dictionary, the usual root
  Value(bool b) : v_(b) {}
  Value(Integer i) : v_(i) {}
  Value(int i) : v_(Integer{i, false}) {}
  Value(std::int64_t i) : v_(Integer{i, false}) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dictionary d) : v_(std::move(d)) {}
  Value(std::in_place_type_t<std::string>, std::string_view text)
      : v_(std::in_place_type<std::string>, text) {}

  static Value unsignedInteger(std::uint64_t u);

  Type type() const { return static_cast<Type>(v_.index()); }

  bool isBoolean() const { return type() == Type::Boolean; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isString() const { return type() == Type::String; }
  bool isDate() const { return type() == Type::Date; }
  bool isData() const { return type() == Type::Data; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }

  // Each gives the held value, or nullptr when the value is of another type.
  const bool* asBoolean() const { return std::get_if<bool>(&v_); }
  const Integer* asInteger() const { return std::get_if<Integer>(&v_); }
  const double* asReal() const { return std::get_if<double>(&v_); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Date* asDate() const { return std::get_if<Date>(&v_); }
  const Data* asData() const { return std::get_if<Data>(&v_); }
  const Array* asArray() const { return std::get_if<Array>(&v_); }
  Array* asArray() { return std::get_if<Array>(&v_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

  // Structural equality; reals compare bitwise-equal values equal and NaN equal to NaN.
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

 private:
  std::variant<bool, Integer, double, std::string, Date, Data, Array, Dictionary> v_;
};

}  // namespace plist
