// The dictionary of property-list values: its entries kept in ascending order of their keys'
// UTF-16 code units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace plist {

namespace detail {
class Filling;  // the readers' access, plist/reader.h

// For scanning text a word at a time: the eight bytes at p as one word, the first in its low
// byte whatever the machine's byte order, and the place of the lowest byte of w (not 0) that
// is not zero.
inline std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}
inline std::size_t firstNonZeroByte(std::uint64_t w) {
  return static_cast<std::size_t>(__builtin_ctzll(w)) / 8;
}
}  // namespace detail

// Orders UTF-8 strings by their UTF-16 code units (not by bytes: characters above U+FFFF,
// which become surrogate pairs, sort before U+E000..U+FFFF).
struct Utf16Less {
  // Inline for the common case, keys that agree up to an ASCII byte or the end of one: finds
  // where they first differ, and there the bytes decide as the code units would (a sequence
  // running into that point is cut short in both strings alike). Otherwise the strings are
  // decoded.
  bool operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const std::size_t k = firstDifference(a.data(), b.data(), n);
    const unsigned nextA = k < a.size() ? static_cast<unsigned char>(a[k]) : 0;
    const unsigned nextB = k < b.size() ? static_cast<unsigned char>(b[k]) : 0;
    if (nextA >= 0x80 || nextB >= 0x80) return decoded(a, b);
    if (k == a.size()) return k < b.size();
    return k < b.size() && nextA < nextB;
  }
  using is_transparent = void;

 private:
  // The first place where a and b differ, or n: a word at a time, the last word overlapping
  // the one before it.
  static std::size_t firstDifference(const char* a, const char* b, std::size_t n) {
    if (n < 8) {
      std::size_t k = 0;
      while (k < n && a[k] == b[k]) ++k;
      return k;
    }
    for (std::size_t k = 0;; k += 8) {
      if (k + 8 > n) k = n - 8;
      if (const std::uint64_t diff = detail::word(a + k) ^ detail::word(b + k)) {
        return k + detail::firstNonZeroByte(diff);
      }
      if (k + 8 == n) return n;
    }
  }
  static bool decoded(std::string_view a, std::string_view b);
};

// A dictionary: its entries in one vector, kept in key order. It reads like std::map: find,
// operator[], try_emplace, insert_or_assign, erase, count, iteration in key order over
// (key, value) pairs. The keys must not be changed through an iterator, and the iterator that
// find, operator[] or try_emplace gives changes only the entry it points at. It has no at(): the
// phone's C++ library has no std::out_of_range to throw, so a lookup is find() or operator[].
template <class V>
class SortedMap {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using size_type = std::size_t;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using reverse_iterator = typename std::vector<value_type>::reverse_iterator;
  using const_reverse_iterator = typename std::vector<value_type>::const_reverse_iterator;

  SortedMap() noexcept = default;
  SortedMap(std::initializer_list<value_type> entries) {
    for (const value_type& e : entries) try_emplace(e.first, e.second);
  }
  SortedMap(const SortedMap&) = default;
  SortedMap& operator=(const SortedMap&) = default;
  // What is moved from is left empty, and read from nowhere.
  SortedMap(SortedMap&& o) noexcept
      : items_(std::move(o.items_)),
        origin_(std::exchange(o.origin_, 0)),
        state_(std::exchange(o.state_, 0)) {
    o.items_.clear();
  }
  SortedMap& operator=(SortedMap&& o) noexcept {
    items_ = std::move(o.items_);
    o.items_.clear();
    origin_ = std::exchange(o.origin_, 0);
    state_ = std::exchange(o.state_, 0);
    return *this;
  }

  size_type size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }

  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }
  const_reverse_iterator rbegin() const noexcept { return items_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return items_.rend(); }
  // Iterators that may change values: the table forgets where it was read.
  iterator begin() noexcept { return forgetting(items_.begin()); }
  iterator end() noexcept { return forgetting(items_.end()); }
  reverse_iterator rbegin() noexcept { return forgetting(items_.rbegin()); }
  reverse_iterator rend() noexcept { return forgetting(items_.rend()); }

  const_iterator find(std::string_view key) const noexcept {
    const const_iterator it = lowerBound(key);
    return it == end() || Utf16Less()(key, it->first) ? end() : it;
  }
  iterator find(std::string_view key) noexcept {
    const auto i = std::as_const(*this).find(key) - cbegin();
    if (static_cast<size_type>(i) < size()) changed(Change::Set, static_cast<size_type>(i));
    return items_.begin() + i;
  }
  size_type count(std::string_view key) const noexcept { return find(key) != end() ? 1 : 0; }
  bool contains(std::string_view key) const noexcept { return find(key) != end(); }

  V& operator[](std::string_view key) { return try_emplace(key).first->second; }
  V& operator[](const char* key) { return try_emplace(std::string_view(key)).first->second; }
  V& operator[](std::string&& key) { return try_emplace(std::move(key)).first->second; }

  // Adds key with a value made of `args` unless the key is present; says which happened.
  template <class K, class... A>
  std::pair<iterator, bool> try_emplace(K&& key, A&&... args) {
    const std::string_view k(key);
    const const_iterator at = lowerBound(k);
    const auto i = at - cbegin();
    if (at != cend() && !Utf16Less()(k, at->first)) {
      changed(Change::Set, static_cast<size_type>(i));
      return {items_.begin() + i, false};
    }
    items_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                   std::forward_as_tuple(std::forward<A>(args)...));
    changed(Change::Added, static_cast<size_type>(i));
    return {items_.begin() + i, true};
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
    changed(Change::Removed, static_cast<size_type>(pos - cbegin()));
    return items_.erase(pos);
  }
  void clear() noexcept {
    origin_ = 0;
    items_.clear();
  }
  void reserve(size_type n) { items_.reserve(n); }
  size_type capacity() const noexcept { return items_.capacity(); }

  bool operator==(const SortedMap& o) const { return items_ == o.items_; }
  bool operator!=(const SortedMap& o) const { return !(*this == o); }

  // Where a reader found the table as the XML writer writes it: the mark it gave the table
  // (0: none, or forgotten), and what changed since. A copy carries both, as it holds the same.
  // Any change but one forgets the mark: one entry set (at an index), one added (at an index),
  // or one removed (from an index), and the first again only for the same entry.
  enum class Change : std::uint32_t { None, Set, Added, Removed };
  std::uint32_t origin() const noexcept { return origin_; }
  Change change() const noexcept { return static_cast<Change>(state_ & 3); }
  size_type changedIndex() const noexcept { return state_ >> 2; }

 private:
  friend class detail::Filling;

  template <class It>
  It forgetting(It it) noexcept {
    origin_ = 0;
    return it;
  }
  void changed(Change c, size_type i) noexcept {
    if (!origin_) return;
    const std::uint32_t s = static_cast<std::uint32_t>(i << 2) | static_cast<std::uint32_t>(c);
    if (i >= (size_type{1} << 30)) {
      origin_ = 0;
    } else if (state_ == 0) {
      state_ = s;
    } else if (state_ != s || c != Change::Set) {
      origin_ = 0;
    }
  }
  // For the XML reader, once the table is settled and found as the writer writes it.
  void markRead(std::uint32_t origin) noexcept {
    origin_ = origin;
    state_ = 0;
  }

  // For the readers: appends an entry whatever its key; `settle` then restores the order and
  // keeps the last of equal keys (the first, with `keepFirst`). In between, nothing else may be
  // called.
  template <class K>
  V& append(K&& key) {
    return appendEntry(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                       std::forward_as_tuple())
        .second;
  }
  template <class... A>
  value_type& appendEntry(A&&... entry) {
    items_.emplace_back(std::forward<A>(entry)...);
    const size_type n = items_.size();
    if (n > 1 && !Utf16Less()(items_[n - 2].first, items_[n - 1].first)) state_ = kUnsorted;
    return items_.back();
  }
  bool unsorted() const noexcept { return state_ == kUnsorted; }
  void settle(bool keepFirst = false) {
    if (state_ != kUnsorted) return;
    state_ = 0;
    std::stable_sort(items_.begin(), items_.end(), [](const value_type& a, const value_type& b) {
      return Utf16Less()(a.first, b.first);
    });
    // Of equal keys the last one read stays, or the first.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const bool sameAsNext =
          i + 1 < items_.size() && !Utf16Less()(items_[i].first, items_[i + 1].first);
      const bool sameAsKept = kept > 0 && !Utf16Less()(items_[kept - 1].first, items_[i].first);
      if (keepFirst ? sameAsKept : sameAsNext) continue;
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
  }

  const_iterator lowerBound(std::string_view key) const noexcept {
    // Tables are mostly built and searched in order: try past the last entry first.
    if (items_.empty() || Utf16Less()(items_.back().first, key)) return end();
    return std::partition_point(begin(), end(),
                                [&](const value_type& e) { return Utf16Less()(e.first, key); });
  }

  std::vector<value_type> items_;
  // The reader's mark, 0 when none. While the readers fill the table, state_ says whether the
  // entries came out of order (kUnsorted); afterwards it holds the one change since the table
  // was read: the index, shifted past the kind of change in its two low bits.
  std::uint32_t origin_ = 0;
  std::uint32_t state_ = 0;
  static constexpr std::uint32_t kUnsorted = 1;
};

}  // namespace plist
