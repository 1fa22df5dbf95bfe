// What the fuzz targets check of an input: it gives a value or an error with a message, and a
// value survives both writers and parses back equal (the XML form also writes back the same).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plist/plist.h"

namespace fuzz {

[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "plist_fuzz: %s\n", what);
  std::abort();
}

// Equality after the XML form: dates come back as whole seconds, and a date that the XML form
// cannot carry (no year 1 to 9999, or not a number) comes back as some other date.
inline bool sameAfterXml(const plist::Value& a, const plist::Value& b) {
  if (a.type() != b.type()) return false;
  if (const plist::Date* d = a.asDate()) {
    const double s = d->seconds;
    if (!(s > -63113904000.0 && s < 252423993599.0)) return true;
    return b.asDate()->seconds == std::floor(s);
  }
  if (const plist::Array* x = a.asArray()) {
    const plist::Array& y = *b.asArray();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i) {
      if (!sameAfterXml((*x)[i], y[i])) return false;
    }
    return true;
  }
  if (const plist::Dictionary* x = a.asDictionary()) {
    const plist::Dictionary& y = *b.asDictionary();
    if (x->size() != y.size()) return false;
    for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j) {
      if (i->first != j->first || !sameAfterXml(i->second, j->second)) return false;
    }
    return true;
  }
  return a == b;
}

// `v` as the XML form gives it back: a string's leading U+FEFF dropped (which may make two keys
// one, the later staying).
inline plist::Value withoutLeadingMarks(const plist::Value& v) {
  auto strip = [](const std::string& s) {
    return s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(3) : s;
  };
  if (const std::string* s = v.asString()) return plist::Value(strip(*s));
  if (const plist::Array* a = v.asArray()) {
    plist::Array out;
    for (const plist::Value& e : *a) out.push_back(withoutLeadingMarks(e));
    return plist::Value(std::move(out));
  }
  if (const plist::Dictionary* d = v.asDictionary()) {
    plist::Dictionary out;
    for (const auto& [key, value] : *d) out[strip(key)] = withoutLeadingMarks(value);
    return plist::Value(std::move(out));
  }
  return v;
}

// A value that a reader gave survives both writers and reads back equal.
inline void checkValue(const plist::Value& value) {
  const plist::ParseResult bin = plist::parse(plist::toBinary(value));
  if (!bin.ok || bin.value != value) broken("the binary form does not read back");
  const plist::ParseResult fromXml = plist::parse(plist::toXml(value));
  if (!fromXml.ok || !sameAfterXml(withoutLeadingMarks(value), fromXml.value))
    broken("the XML form does not read back");
  // Written again it reads back the same, unless it still holds a string with a leading U+FEFF
  // (there were two), which the next reading drops in turn.
  if (withoutLeadingMarks(fromXml.value) != fromXml.value) return;
  const std::string xml = plist::toXml(fromXml.value);
  const plist::ParseResult again = plist::parse(xml);
  if (!again.ok || plist::toXml(again.value) != xml) broken("the XML form is not stable");
}

inline std::string joined(const plist::XmlPieces& pieces) {
  std::string all;
  for (const std::string_view part : pieces.parts()) all.append(part);
  return all;
}

// The XML form in pieces, from the bytes read, is the whole write: as read, and with an entry
// added to each table of the root in turn.
inline void checkPieces(std::string_view bytes, const plist::ParseResult& r) {
  const plist::Dictionary* root = r.value.asDictionary();
  if (!root) return;
  if (joined(plist::xmlPieces(*root, bytes, r.spans)) != plist::toXml(*root)) {
    broken("the XML form in pieces is not the whole write");
  }
  for (const auto& entry : *root) {
    if (!entry.second.isDictionary()) continue;
    plist::Dictionary changed = *root;
    (*changed[entry.first].asDictionary())["~"] = plist::Value("1");
    if (joined(plist::xmlPieces(changed, bytes, r.spans)) != plist::toXml(changed)) {
      broken("a table changed in pieces is not the whole write");
    }
  }
}

// Each table of the root left in the bytes: the rest reads as in full, its entries are found in
// the bytes, and the pieces with an entry set in it are the whole write.
inline void checkLeft(std::string_view bytes, const plist::ParseResult& r) {
  const plist::Dictionary* root = r.value.asDictionary();
  if (!root) return;
  for (const auto& [key, value] : *root) {
    const plist::Dictionary* table = value.asDictionary();
    if (!table) continue;
    plist::ParseResult read = plist::parse(bytes, key);
    plist::Dictionary* rest = read.value.asDictionary();
    if (!read.ok || !rest) broken("a reading that leaves a table fails");
    if (read.left.count == 0) {
      if (plist::toXml(read.value) != plist::toXml(r.value)) broken("a table not left differs");
      continue;
    }
    plist::Dictionary without = *root;
    without.erase(key);
    if (read.left.count != table->size() || plist::toXml(*rest) != plist::toXml(without)) {
      broken("the rest of a reading that left a table differs");
    }
    for (const auto& [name, text] : *table) {
      if (!text.asString() || plist::leftText(bytes, read.left, name) != *text.asString()) {
        broken("an entry of a table left is not found in the bytes");
      }
    }
    const plist::Dictionary sets{{"~", plist::Value("1")}};
    const plist::LeftTable left{key, read.left, &sets};
    plist::Dictionary changed = *root;
    (*changed[key].asDictionary())["~"] = plist::Value("1");
    if (joined(plist::xmlPieces(*rest, bytes, read.spans, &left)) != plist::toXml(changed)) {
      broken("a table left and changed in pieces is not the whole write");
    }
  }
}

inline void checkRoundTrip(std::string_view bytes) {
  const plist::ParseResult r = plist::parse(bytes);
  if (!r.ok) {
    if (r.error.empty()) broken("an error without a message");
    return;
  }
  checkValue(r.value);
  checkPieces(bytes, r);
  checkLeft(bytes, r);
}

}  // namespace fuzz
