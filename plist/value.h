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
#include <type_traits>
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

// A dictionary: its entries in key order, held in runs of up to a few hundred entries
// ("chunks"). Copying is constant time: copies share the table and its chunks until one of
// them changes, and then only the table of chunk pointers and the one chunk changed are
// copied, never the whole table. So a loaded tree can be handed out, kept, changed in one entry
// and saved without copying it; building one moves each entry once.
//
// It reads like std::map: find, at, operator[], try_emplace, insert_or_assign, erase, count,
// iteration in key order over (key, value) pairs. A non-const iterator makes the entry it
// reaches this copy's own before it gives it out, so a reference taken from a non-const call
// belongs to this copy only until the dictionary is copied or changed; the keys must not be
// changed through an iterator.
template <class V>
class SortedMap {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using size_type = std::size_t;

 private:
  // Entries in a chunk: a chunk that grows past kSplit is cut in two.
  static constexpr size_type kChunk = 128;
  static constexpr size_type kSplit = 2 * kChunk;
  // The room a table's first chunk starts with: most tables are small.
  static constexpr size_type kFirstRoom = 8;

  struct Chunk {
    int refs = 1;
    std::vector<value_type> items;
  };
  // The chunk pointers of a table: one is held in place (most tables have one chunk), more in
  // an array of their own.
  class ChunkList {
   public:
    ChunkList() noexcept = default;
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;
    ~ChunkList() {
      if (data_ != &one_) delete[] data_;
    }
    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Chunk*& operator[](size_type i) noexcept { return data_[i]; }
    Chunk* operator[](size_type i) const noexcept { return data_[i]; }
    Chunk* back() const noexcept { return data_[size_ - 1]; }
    Chunk* const* begin() const noexcept { return data_; }
    Chunk* const* end() const noexcept { return data_ + size_; }
    void reserve(size_type n) {
      if (n <= capacity_) return;
      Chunk** grown = new Chunk*[n];
      std::copy(data_, data_ + size_, grown);
      if (data_ != &one_) delete[] data_;
      data_ = grown;
      capacity_ = n;
    }
    void assign(const ChunkList& o) {
      reserve(o.size_);
      std::copy(o.data_, o.data_ + o.size_, data_);
      size_ = o.size_;
    }
    void insert(size_type at, Chunk* c) {
      if (size_ == capacity_) reserve(2 * capacity_);
      std::copy_backward(data_ + at, data_ + size_, data_ + size_ + 1);
      data_[at] = c;
      ++size_;
    }
    void push_back(Chunk* c) { insert(size_, c); }
    void erase(size_type at) noexcept {
      std::copy(data_ + at + 1, data_ + size_, data_ + at);
      --size_;
    }

   private:
    Chunk* one_ = nullptr;
    Chunk** data_ = &one_;
    size_type size_ = 0, capacity_ = 1;
  };

  struct Rep {
    int refs = 1;
    bool unsorted = false;  // only between append and settle
    size_type size = 0;
    size_type firstRoom = kFirstRoom;  // what the first chunk is made with
    ChunkList chunks;                  // none empty, in key order
    Rep() = default;
    Rep(const Rep&) = delete;
    Rep& operator=(const Rep&) = delete;
    ~Rep() {
      for (Chunk* c : chunks) releaseChunk(c);
    }
  };

 public:
  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = SortedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using Owner = std::conditional_t<Const, const SortedMap, SortedMap>;

    Iter() noexcept = default;
    Iter(Owner* map, size_type chunk, size_type at) noexcept : map_(map), chunk_(chunk), at_(at) {
      point();
    }
    template <bool C = Const, class = std::enable_if_t<C>>
    Iter(const Iter<false>& o) noexcept : map_(o.map_), chunk_(o.chunk_), at_(o.at_) {
      point();
    }

    reference operator*() const {
      if constexpr (Const) {
        return entries_[at_];
      } else {
        return map_->ownChunk(chunk_)[at_];
      }
    }
    pointer operator->() const { return &**this; }
    Iter& operator++() noexcept {
      if (++at_ == chunkSize()) nextChunk();
      return *this;
    }
    Iter operator++(int) noexcept {
      Iter was = *this;
      ++*this;
      return was;
    }
    Iter& operator--() noexcept {
      if (at_ == 0) {
        --chunk_;
        point();
        at_ = chunkSize() - 1;
      } else {
        --at_;
      }
      return *this;
    }
    Iter operator--(int) noexcept {
      Iter was = *this;
      --*this;
      return was;
    }
    template <bool C>
    bool operator==(const Iter<C>& o) const noexcept {
      return chunk_ == o.chunk_ && at_ == o.at_;
    }
    template <bool C>
    bool operator!=(const Iter<C>& o) const noexcept {
      return !(*this == o);
    }

   private:
    friend class SortedMap;
    template <bool>
    friend class Iter;
    // A reading iterator keeps its chunk's entries at hand, so a step and a look cost a compare
    // and a load; a writing one asks the table each time, which makes the entry its own first.
    void nextChunk() noexcept {
      ++chunk_;
      at_ = 0;
      point();
    }
    size_type chunkSize() const noexcept {
      if constexpr (Const) {
        return size_;
      } else {
        return map_->rep_->chunks[chunk_]->items.size();
      }
    }
    void point() noexcept {
      if constexpr (Const) {
        if (map_ && chunk_ < map_->chunkCount()) {
          const std::vector<value_type>& items = map_->rep_->chunks[chunk_]->items;
          entries_ = items.data();
          size_ = items.size();
        } else {
          entries_ = nullptr;
          size_ = 0;
        }
      }
    }

    Owner* map_ = nullptr;
    size_type chunk_ = 0, at_ = 0;
    const value_type* entries_ = nullptr;  // reading only
    size_type size_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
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

  size_type size() const noexcept { return rep_ ? rep_->size : 0; }
  bool empty() const noexcept { return size() == 0; }

  const_iterator begin() const noexcept { return const_iterator(this, 0, 0); }
  const_iterator end() const noexcept { return const_iterator(this, chunkCount(), 0); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  iterator begin() noexcept { return iterator(this, 0, 0); }
  iterator end() noexcept { return iterator(this, chunkCount(), 0); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }

  const_iterator find(std::string_view key) const noexcept {
    const Place p = lowerPlace(key);
    if (p.chunk == chunkCount() || Utf16Less()(key, entryAt(p).first)) return end();
    return const_iterator(this, p.chunk, p.at);
  }
  iterator find(std::string_view key) noexcept {
    const const_iterator it = std::as_const(*this).find(key);
    return iterator(this, it.chunk_, it.at_);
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
    Place p = lowerPlace(k);
    if (p.chunk < chunkCount() && !Utf16Less()(k, entryAt(p).first)) {
      return {iterator(this, p.chunk, p.at), false};
    }
    if (chunkCount() == 0) {
      Chunk* first = new Chunk;
      first->items.reserve(rep_ ? rep_->firstRoom : kFirstRoom);
      ownRep().chunks.push_back(first);
      p = {0, 0};
    } else if (p.chunk == chunkCount()) {  // after every entry: at the end of the last chunk
      p.chunk = chunkCount() - 1;
      p.at = rep_->chunks[p.chunk]->items.size();
    }
    std::vector<value_type>& items = ownChunk(p.chunk);
    items.emplace(items.begin() + static_cast<std::ptrdiff_t>(p.at), std::piecewise_construct,
                  std::forward_as_tuple(std::forward<K>(key)),
                  std::forward_as_tuple(std::forward<A>(args)...));
    ++rep_->size;
    if (items.size() > kSplit) splitChunk(p);
    return {iterator(this, p.chunk, p.at), true};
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
    const size_type c = pos.chunk_;
    std::vector<value_type>& items = ownChunk(c);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos.at_));
    --rep_->size;
    if (items.empty()) {
      releaseChunk(rep_->chunks[c]);
      rep_->chunks.erase(c);
      return iterator(this, c, 0);
    }
    if (pos.at_ == items.size()) return iterator(this, c + 1, 0);
    return iterator(this, c, pos.at_);
  }
  void clear() noexcept { SortedMap().swap(*this); }

  // Room for n entries in all; an empty table makes its first chunk for them.
  void reserve(size_type n) {
    Rep& rep = ownRep();
    rep.chunks.reserve(n / kChunk + 1);
    if (rep.chunks.empty() && n > 0) rep.firstRoom = n < kChunk ? n : kChunk;
  }

  // For the readers: appends an entry whatever its key; `settle` then restores the order and
  // keeps the last of equal keys. In between, nothing else may be called. The reference stays
  // good while the value is read (no other entry of this table is added meanwhile).
  template <class K>
  V& append(K&& key) {
    return appendEntry(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                       std::forward_as_tuple())
        .second;
  }
  template <class... A>
  value_type& appendEntry(A&&... entry) {
    Rep& rep = ownRep();
    Chunk* last = rep.chunks.empty() ? nullptr : rep.chunks.back();
    if (!last || last->items.size() >= kChunk) {
      last = new Chunk;
      // Past the first chunk the table is a large one: each chunk is made at its full size.
      last->items.reserve(rep.chunks.empty() ? rep.firstRoom : kChunk);
      rep.chunks.push_back(last);
    }
    last->items.emplace_back(std::forward<A>(entry)...);
    const size_type n = last->items.size();
    const std::string& key = last->items[n - 1].first;
    const std::string* before = n > 1 ? &last->items[n - 2].first
                                : rep.chunks.size() > 1
                                    ? &rep.chunks[rep.chunks.size() - 2]->items.back().first
                                    : nullptr;
    if (before && !Utf16Less()(*before, key)) rep.unsorted = true;
    ++rep.size;
    return last->items.back();
  }
  void settle() {
    if (!rep_ || !rep_->unsorted) return;
    std::vector<value_type> items;
    items.reserve(rep_->size);
    for (Chunk* c : rep_->chunks) {
      for (value_type& e : c->items) items.push_back(std::move(e));
    }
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
    SortedMap sorted;
    for (value_type& e : items) sorted.appendEntry(std::move(e));
    swap(sorted);
  }

  // Whether the two hold the very same entries (a copy not changed since).
  bool sharesWith(const SortedMap& o) const noexcept { return rep_ == o.rep_; }

  bool operator==(const SortedMap& o) const {
    if (rep_ == o.rep_) return true;
    if (size() != o.size()) return false;
    const_iterator a = begin(), b = o.begin();
    const const_iterator e = end();
    while (a != e) {
      // A chunk that both share, met at its start in both, is equal without a look.
      if (a.at_ == 0 && b.at_ == 0 && rep_->chunks[a.chunk_] == o.rep_->chunks[b.chunk_]) {
        a.nextChunk();
        b.nextChunk();
        continue;
      }
      if (!(*a == *b)) return false;
      ++a;
      ++b;
    }
    return true;
  }
  bool operator!=(const SortedMap& o) const { return !(*this == o); }

 private:
  struct Place {
    size_type chunk = 0, at = 0;
  };

  size_type chunkCount() const noexcept { return rep_ ? rep_->chunks.size() : 0; }
  const value_type& entryAt(Place p) const noexcept { return rep_->chunks[p.chunk]->items[p.at]; }

  // Where the first entry not before `key` is; (chunkCount(), 0) when every entry is.
  Place lowerPlace(std::string_view key) const noexcept {
    const size_type n = chunkCount();
    if (n == 0) return {0, 0};
    const ChunkList& chunks = rep_->chunks;
    // Tables are mostly built and searched in order: try past the last entry first.
    if (Utf16Less()(chunks[n - 1]->items.back().first, key)) return {n, 0};
    const auto c = std::partition_point(chunks.begin(), chunks.end(), [&](const Chunk* chunk) {
      return Utf16Less()(chunk->items.back().first, key);
    });
    const std::vector<value_type>& items = (*c)->items;
    const auto i = std::partition_point(
        items.begin(), items.end(), [&](const value_type& e) { return Utf16Less()(e.first, key); });
    return {static_cast<size_type>(c - chunks.begin()), static_cast<size_type>(i - items.begin())};
  }

  // The table as this copy's own (its chunks may still be shared).
  Rep& ownRep() {
    if (!rep_) {
      rep_ = new Rep;
    } else if (__atomic_load_n(&rep_->refs, __ATOMIC_ACQUIRE) != 1) {
      Rep* copy = new Rep;
      copy->chunks.assign(rep_->chunks);
      for (Chunk* c : copy->chunks) __atomic_fetch_add(&c->refs, 1, __ATOMIC_RELAXED);
      copy->size = rep_->size;
      copy->unsorted = rep_->unsorted;
      copy->firstRoom = rep_->firstRoom;
      release();
      rep_ = copy;
    }
    return *rep_;
  }

  // The entries of chunk `c` as this copy's own.
  std::vector<value_type>& ownChunk(size_type c) {
    Chunk*& chunk = ownRep().chunks[c];
    if (__atomic_load_n(&chunk->refs, __ATOMIC_ACQUIRE) != 1) {
      Chunk* copy = new Chunk;
      copy->items.reserve(chunk->items.size() + 1);
      copy->items = chunk->items;  // keeps the reserved room
      releaseChunk(chunk);
      chunk = copy;
    }
    return chunk->items;
  }

  // Cuts the chunk at p in two halves; p is moved to where its entry went.
  void splitChunk(Place& p) {
    std::vector<value_type>& items = rep_->chunks[p.chunk]->items;
    const size_type half = items.size() / 2;
    Chunk* second = new Chunk;
    second->items.reserve(kChunk + 1);
    for (size_type i = half; i < items.size(); ++i) second->items.push_back(std::move(items[i]));
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(half), items.end());
    rep_->chunks.insert(p.chunk + 1, second);
    if (p.at >= half) {
      ++p.chunk;
      p.at -= half;
    }
  }

  static void releaseChunk(Chunk* c) noexcept {
    if (__atomic_sub_fetch(&c->refs, 1, __ATOMIC_ACQ_REL) == 0) delete c;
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
