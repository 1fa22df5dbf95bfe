// A property-list value: boolean, integer, real, string, date, data, array or dictionary.
//
// Dictionaries keep their keys in ascending order of UTF-16 code units, which is the order in
// which the platform writes them, so the order of a table depends only on its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "plist/sorted_map.h"

namespace plist {

class Value;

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
