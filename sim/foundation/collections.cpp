// NSArray, NSMutableArray, NSDictionary and NSMutableDictionary, the conversions between plist
// values and objects, and dictionary files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "file/file.h"
#include "plist/plist.h"
#include "sim/foundation.h"
#include "sim/foundation/objects.h"

namespace sim {
namespace {

using objects::guardedImp;
using objects::payload;
using objects::Payload;

// --- NSArray ---

struct ArrayData : Payload {
  // Held without gaps or nil: newArray, arrAddObject and arrInsertObject all drop nil, so code
  // that walks the items needs no null check.
  std::vector<id> items;  // each retained
  // Runs when objDealloc deletes the payload, and also when objects::allocate turns the class
  // down, so the references taken in newArray are given back either way.
  ~ArrayData() override {
    for (id o : items) objc::release(o);
  }
};

// Null when there is no array payload. The methods check for that, and toValue relies on it to
// tell arrays from dictionaries.
ArrayData* arrayOf(id self) {
  return payload<ArrayData>(self);
}

// A new array of class `cls` holding `items` (retained here), owned by the caller.
id newArray(Class cls, const std::vector<id>& items) {
  // A nil item is skipped, not stored, so the new array can be shorter than `items`: {a, nil, b}
  // becomes two elements with b at index 1. If `cls` is Nil or does not derive from NSObject,
  // allocate deletes the payload and the result is nil.
  auto* d = new ArrayData;
  for (id o : items) {
    if (o) d->items.push_back(objc::retain(o));
  }
  return objects::allocate(cls, d);
}
Class arrayClass() {
  return objc_getClass("NSArray");
}
Class mutableArrayClass() {
  return objc_getClass("NSMutableArray");
}

// Replaces the root class's alloc, which attaches no payload. As a class method it gets the class
// itself in `self`, so NSMutableArray inherits it and still gets instances of its own class. The
// inherited init then returns the empty array unchanged.
id arrAlloc(id self, SEL) {
  return objects::allocate(reinterpret_cast<Class>(self), new ArrayData);
}
id arrArray(id self, SEL) {
  return objc::autorelease(newArray(reinterpret_cast<Class>(self), {}));
}
id arrWithObject(id self, SEL, id object) {
  return objc::autorelease(newArray(reinterpret_cast<Class>(self), {object}));
}
id arrWithArray(id self, SEL, id other) {
  auto* o = arrayOf(other);
  return objc::autorelease(
      newArray(reinterpret_cast<Class>(self), o ? o->items : std::vector<id>{}));
}
// The call behind array literals. A null `objects` gives an empty array whatever `count` says;
// otherwise `count` pointers are read from it.
id arrWithObjectsCount(id self, SEL, const id* objects, unsigned long count) {
  std::vector<id> items;
  if (objects) items.assign(objects, objects + count);
  return objc::autorelease(newArray(reinterpret_cast<Class>(self), items));
}
unsigned long arrCount(id self, SEL) {
  auto* d = arrayOf(self);
  return d ? d->items.size() : 0;
}
id arrObjectAtIndex(id self, SEL, unsigned long index) {
  // Out of range: nil (the platform would raise; here the process keeps running).
  auto* d = arrayOf(self);
  // The element is returned without a retain, so it is sure to live only as long as the array
  // holds it. With two elements, index 1 gives the last one and index 2 gives nil.
  return d && index < d->items.size() ? d->items[index] : nil;
}
id arrLastObject(id self, SEL) {
  auto* d = arrayOf(self);
  return d && !d->items.empty() ? d->items.back() : nil;
}
// Identity is tried first, so isEqual: is sent only between two different, non-nil objects. The
// message goes to the object's own class, which is how nested arrays and dictionaries are compared
// by content.
bool equalObjects(id a, id b) {
  return a == b || (a && b && objc::send<BOOL>(a, "isEqual:", b));
}
// Gives the lowest matching index. Looking for nil finds nothing, since no element is nil.
// arrContainsObject tests for the same ~0UL result, so the two must change together.
unsigned long arrIndexOfObject(id self, SEL, id object) {
  auto* d = arrayOf(self);
  if (d) {
    for (std::size_t i = 0; i < d->items.size(); ++i) {
      if (equalObjects(d->items[i], object)) return i;
    }
  }
  return ~0UL;  // NSNotFound
}
BOOL arrContainsObject(id self, SEL, id object) {
  return arrIndexOfObject(self, nullptr, object) != ~0UL ? YES : NO;
}
// A shallow copy: the new array has its own list but shares the elements. It is owned by the
// caller and not autoreleased, unlike the results of the class methods above.
id arrMutableCopy(id self, SEL) {
  auto* d = arrayOf(self);
  return newArray(mutableArrayClass(), d ? d->items : std::vector<id>{});
}
id arrCopy(id self, SEL) {
  // Only an instance of exactly NSArray is shared, because that class has no methods that change
  // it. A mutable array gets a separate immutable copy, so later changes to it do not show there.
  if (object_getClass(self) == arrayClass()) return objc::retain(self);
  auto* d = arrayOf(self);
  return newArray(arrayClass(), d ? d->items : std::vector<id>{});
}
// Order counts, the class does not: an NSMutableArray equals an NSArray with equal elements in the
// same places. Anything without an array payload is unequal.
BOOL arrIsEqual(id self, SEL, id other) {
  auto* a = arrayOf(self);
  auto* b = arrayOf(other);
  if (!a || !b || a->items.size() != b->items.size()) return NO;
  for (std::size_t i = 0; i < a->items.size(); ++i) {
    if (!equalObjects(a->items[i], b->items[i])) return NO;
  }
  return YES;
}
// Two elements described as a and b give "(a, b)", and an empty array gives "()".
id arrDescription(id self, SEL) {
  std::string text = "(";
  if (auto* d = arrayOf(self)) {
    for (std::size_t i = 0; i < d->items.size(); ++i) {
      text += i ? ", " : "";
      text += objc::describe(d->items[i]);
    }
  }
  return objects::makeString(text + ")");
}
void arrAddObject(id self, SEL, id object) {
  auto* d = arrayOf(self);
  if (d && object) d->items.push_back(objc::retain(object));
}
void arrInsertObject(id self, SEL, id object, unsigned long index) {
  auto* d = arrayOf(self);
  // An index equal to the count appends; a larger one is ignored. With two elements, 2 inserts at
  // the end and 3 does nothing.
  if (d && object && index <= d->items.size()) {
    d->items.insert(d->items.begin() + static_cast<long>(index), objc::retain(object));
  }
}
void arrRemoveObjectAtIndex(id self, SEL, unsigned long index) {
  auto* d = arrayOf(self);
  if (d && index < d->items.size()) {
    // Taken out before it is released: the release may run a dealloc, and that code must not find
    // the dying object still in the array.
    id gone = d->items[index];
    d->items.erase(d->items.begin() + static_cast<long>(index));
    objc::release(gone);
  }
}
void arrRemoveObject(id self, SEL, id object) {
  auto* d = arrayOf(self);
  if (!d) return;
  // Removes every equal element: taking a out of [a, b, a] leaves [b]. The releases wait until all
  // comparisons are done, since `object` may itself be an element that only this array keeps
  // alive.
  std::vector<id> gone;
  std::vector<id> kept;
  for (id o : d->items) (equalObjects(o, object) ? gone : kept).push_back(o);
  d->items.swap(kept);
  for (id o : gone) objc::release(o);
}
void arrRemoveAllObjects(id self, SEL) {
  auto* d = arrayOf(self);
  if (!d) return;
  // The list is emptied first and the releases follow, so a dealloc that reaches back into this
  // array sees it empty.
  std::vector<id> gone;
  gone.swap(d->items);
  for (id o : gone) objc::release(o);
}

// --- NSDictionary ---

struct DictData : Payload {
  // Keyed by the key's text, so entries keep plist::Dictionary's order.
  std::map<std::string, std::pair<id, id>, plist::Utf16Less> entries;  // both retained
  ~DictData() override { clear(); }
  void clear() {
    // The entries move to a local map before anything is released, so a dealloc set off here finds
    // an empty dictionary. The clear() after the move is needed because a moved-from map is not
    // guaranteed to be empty.
    auto old = std::move(entries);
    entries.clear();
    for (auto& [k, kv] : old) {
      objc::release(kv.first);
      objc::release(kv.second);
    }
  }
  void set(id key, id value) {
    // The text decides which entry is meant: two keys with equal text share one entry, whatever
    // their classes. Both `key` and `value` must be non-nil, which the calling methods check.
    const std::string text = keyText(key);
    id k = objc::send<id>(key, "copy");  // keys are copied; an object without copy is kept
    if (!k) k = objc::retain(key);
    // The new value is retained before the old one is released. Setting the same object again
    // could otherwise free it in between. The key needs no further retain, as copy already returns
    // an owned object.
    objc::retain(value);
    auto it = entries.find(text);
    if (it != entries.end()) {
      const auto old = it->second;
      it->second = {k, value};
      objc::release(old.first);
      objc::release(old.second);
    } else {
      entries.emplace(text, std::make_pair(k, value));
    }
  }
  // Each lookup must go through this function as well, or it would miss entries stored by set.
  static std::string keyText(id key) {
    return objc::isKindOf(key, "NSString") ? objc::toString(key) : objc::describe(key);
  }
};

DictData* dictOf(id self) {
  return payload<DictData>(self);
}
Class dictClass() {
  return objc_getClass("NSDictionary");
}
Class mutableDictClass() {
  return objc_getClass("NSMutableDictionary");
}

// A new dictionary of class `cls`, owned by the caller, with the entries of `from` (or none).
id newDict(Class cls, const DictData* from) {
  // Going through set gives the new dictionary its own references. The values are shared with
  // `from`, not copied.
  auto* d = new DictData;
  if (from) {
    for (const auto& [text, kv] : from->entries) d->set(kv.first, kv.second);
  }
  return objects::allocate(cls, d);
}

id dictAlloc(id self, SEL) {
  return objects::allocate(reinterpret_cast<Class>(self), new DictData);
}
id dictDictionary(id self, SEL) {
  return objc::autorelease(newDict(reinterpret_cast<Class>(self), nullptr));
}
id dictWithDictionary(id self, SEL, id other) {
  return objc::autorelease(newDict(reinterpret_cast<Class>(self), dictOf(other)));
}
id dictWithObjectForKey(id self, SEL, id object, id key) {
  id dict = newDict(reinterpret_cast<Class>(self), nullptr);
  // The message names the object first and the key second, while DictData::set takes the key
  // first. If either is nil the result is an empty dictionary.
  if (object && key) dictOf(dict)->set(key, object);
  return objc::autorelease(dict);
}

// Fills `d` from the plist file at `path`; false when the file is missing, unreadable or not
// a dictionary.
bool loadFile(DictData& d, id path) {
  // The file is read and parsed in full before the first set, so a false result leaves `d` as it
  // was. On success the entries are added to those already in `d`, replacing the ones with the
  // same key.
  const std::string file = objc::toString(path);
  if (file.empty()) return false;
  std::string bytes;
  if (!file::readFile(file, bytes)) return false;
  const plist::ParseResult parsed = plist::parse(bytes);
  if (!parsed.ok) return false;
  const plist::Dictionary* root = parsed.value.asDictionary();
  if (!root) return false;
  for (const auto& [key, value] : *root) d.set(objects::makeString(key), toObject(value));
  return true;
}

id dictWithContentsOfFile(id self, SEL, id path) {
  id dict = newDict(reinterpret_cast<Class>(self), nullptr);
  if (!loadFile(*dictOf(dict), path)) {
    objc::release(dict);
    return nil;
  }
  return objc::autorelease(dict);
}
id dictInitWithContentsOfFile(id self, SEL, id path) {
  auto* d = dictOf(self);
  // On failure the receiver is used up: it is released and nil is returned. Callers must go on
  // with the returned value, not with the pointer they sent the message to.
  if (!d || !loadFile(*d, path)) {
    objc::release(self);
    return nil;
  }
  return self;
}
id dictInitWithDictionary(id self, SEL, id other) {
  auto* d = dictOf(self);
  auto* o = dictOf(other);
  if (d && o) {
    for (const auto& [text, kv] : o->entries) d->set(kv.first, kv.second);
  }
  return self;
}
id dictObjectForKey(id self, SEL, id key) {
  auto* d = dictOf(self);
  if (!d || !key) return nil;
  // Found by text, so the key passed in need not be the object that was stored. The value is
  // returned without a retain.
  auto it = d->entries.find(DictData::keyText(key));
  return it != d->entries.end() ? it->second.second : nil;
}
unsigned long dictCount(id self, SEL) {
  auto* d = dictOf(self);
  return d ? d->entries.size() : 0;
}
// A snapshot that retains the keys, so the dictionary may be changed while the result is walked.
// dictAllValues walks the entries in the same order, so index i in both results belongs to one
// entry as long as nothing changes in between.
id dictAllKeys(id self, SEL) {
  std::vector<id> keys;
  if (auto* d = dictOf(self)) {
    for (const auto& [text, kv] : d->entries) keys.push_back(kv.first);
  }
  return objc::autorelease(newArray(arrayClass(), keys));
}
id dictAllValues(id self, SEL) {
  std::vector<id> values;
  if (auto* d = dictOf(self)) {
    for (const auto& [text, kv] : d->entries) values.push_back(kv.second);
  }
  return objc::autorelease(newArray(arrayClass(), values));
}
id dictMutableCopy(id self, SEL) {
  return newDict(mutableDictClass(), dictOf(self));
}
id dictCopy(id self, SEL) {
  // As in arrCopy, only the exact immutable class is shared; other instances are copied into a new
  // NSDictionary.
  if (object_getClass(self) == dictClass()) return objc::retain(self);
  return newDict(dictClass(), dictOf(self));
}
id dictDescription(id self, SEL) {
  std::string text = "{";
  if (auto* d = dictOf(self)) {
    for (const auto& [key, kv] : d->entries) {
      // One entry a with the value 1 gives "{ a = 1; }", and an empty dictionary gives "{ }".
      text += " " + key + " = " + objc::describe(kv.second) + ";";
    }
  }
  return objects::makeString(text + " }");
}
BOOL dictIsEqual(id self, SEL, id other) {
  auto* a = dictOf(self);
  auto* b = dictOf(other);
  // With equal counts and unique keys, finding each key of `a` in `b` is enough; no second pass
  // from `b` is needed. Keys are compared by text, values with isEqual:.
  if (!a || !b || a->entries.size() != b->entries.size()) return NO;
  for (const auto& [key, kv] : a->entries) {
    auto it = b->entries.find(key);
    if (it == b->entries.end() || !equalObjects(kv.second, it->second.second)) return NO;
  }
  return YES;
}
void dictSetObjectForKey(id self, SEL, id object, id key) {
  auto* d = dictOf(self);
  if (d && object && key) d->set(key, object);
}
void dictRemoveObjectForKey(id self, SEL, id key) {
  auto* d = dictOf(self);
  if (!d || !key) return;
  auto it = d->entries.find(DictData::keyText(key));
  if (it == d->entries.end()) return;
  // Copied out first, because erasing the entry makes `it` invalid. The releases come last, as
  // `key` may be the stored key itself.
  const auto old = it->second;
  d->entries.erase(it);
  objc::release(old.first);
  objc::release(old.second);
}
void dictRemoveAllObjects(id self, SEL) {
  if (auto* d = dictOf(self)) d->clear();
}

// Writes `bytes` to `file`: atomically (a new file in the same folder, flushed and renamed over
// it) or straight over it. An existing file keeps its permission bits.
bool writeBytes(const std::string& file, const std::string& bytes, bool atomically) {
  if (atomically) return static_cast<bool>(file::writeFileAtomically(file, bytes));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  // A write may take only part of the data. If 4 of 10 bytes go out, the next round sends the
  // other 6 from offset 4. An interrupted call is repeated with `done` unchanged; any other error,
  // or a result of 0, ends the loop.
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // close stands on the left so that it runs even after a failed write; with the operands swapped,
  // the descriptor would stay open in that case.
  return ::close(fd) == 0 && ok;
}

BOOL dictWriteToFile(id self, SEL, id path, BOOL atomically) {
  const std::string file = objc::toString(path);
  if (file.empty()) return NO;
  // Converted before the file is touched: a dictionary holding something a plist cannot express
  // returns NO and leaves an existing file alone.
  const std::optional<plist::Value> value = toValue(self);
  if (!value) return NO;
  return writeBytes(file, plist::toXml(*value), atomically) ? YES : NO;
}

}  // namespace

id toObject(const plist::Value& value) {
  switch (value.type()) {
    case plist::Value::Type::String:
      return objects::makeString(*value.asString());
    case plist::Value::Type::Boolean:
    case plist::Value::Type::Integer:
    case plist::Value::Type::Real:
      return objects::makeNumber(value);
    case plist::Value::Type::Date:
      return objects::makeDate(value.asDate()->seconds);
    case plist::Value::Type::Data:
      return objects::makeData(*value.asData());
    case plist::Value::Type::Array: {
      std::vector<id> items;
      // The inner objects are autoreleased, and newArray takes its own references, so they stay
      // alive after the pool drains.
      for (const plist::Value& v : *value.asArray()) items.push_back(toObject(v));
      return objc::autorelease(newArray(arrayClass(), items));
    }
    case plist::Value::Type::Dictionary: {
      id dict = objc::autorelease(newDict(dictClass(), nullptr));
      // Null when NSDictionary was left unregistered and newDict gave nil; the result is then nil
      // too.
      if (DictData* d = dictOf(dict)) {
        for (const auto& [key, v] : *value.asDictionary()) {
          d->set(objects::makeString(key), toObject(v));
        }
      }
      return dict;
    }
  }
  return nil;
}

// All or nothing: one element, value or key that cannot be converted, at any depth, makes the
// whole result empty instead of leaving a gap.
std::optional<plist::Value> toValue(id object) {
  if (!object) return std::nullopt;
  if (auto* a = arrayOf(object)) {
    plist::Array out;
    for (id o : a->items) {
      std::optional<plist::Value> v = toValue(o);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return std::optional<plist::Value>(std::in_place, std::move(out));
  }
  if (auto* d = dictOf(object)) {
    plist::Dictionary out;
    for (const auto& [text, kv] : d->entries) {
      // DictData accepts other objects as keys by their description, but a plist has only string
      // keys, so such a dictionary is refused here.
      if (!objc::isKindOf(kv.first, "NSString")) return std::nullopt;
      std::optional<plist::Value> v = toValue(kv.second);
      if (!v) return std::nullopt;
      out.emplace(text, std::move(*v));
    }
    return std::optional<plist::Value>(std::in_place, std::move(out));
  }
  return objects::valueOfScalar(object);
}

namespace objects {

void registerCollections() {
  using namespace objc::enc;
  // registerObject must have run before this: both base classes derive from NSObject, and allocate
  // refuses classes that do not.
  Class root = objc_getClass("NSObject");
  Class array = Nil;
  if (!isLeftUnregistered("NSArray")) {
    objc::ClassBuilder b("NSArray", root);
    b.classMethod("alloc", guardedImp<&arrAlloc>(), kObject);
    b.classMethod("array", guardedImp<&arrArray>(), kObject);
    b.classMethod("arrayWithObject:", guardedImp<&arrWithObject>(), kObjectObject);
    b.classMethod("arrayWithArray:", guardedImp<&arrWithArray>(), kObjectObject);
    b.classMethod("arrayWithObjects:count:", guardedImp<&arrWithObjectsCount>(), "@@:^@Q");
    b.method("count", guardedImp<&arrCount>(), kUnsignedLong);
    b.method("objectAtIndex:", guardedImp<&arrObjectAtIndex>(), kObjectIndex);
    b.method("lastObject", guardedImp<&arrLastObject>(), kObject);
    b.method("indexOfObject:", guardedImp<&arrIndexOfObject>(), "Q@:@");
    b.method("containsObject:", guardedImp<&arrContainsObject>(), kBoolObject);
    b.method("mutableCopy", guardedImp<&arrMutableCopy>(), kObject);
    b.method("copy", guardedImp<&arrCopy>(), kObject);
    b.method("isEqual:", guardedImp<&arrIsEqual>(), kBoolObject);
    b.method("description", guardedImp<&arrDescription>(), kObject);
    array = b.done();
  }
  // If NSArray was left out, `array` is still Nil and the mutable class is skipped as well, since
  // it would have no superclass. The dictionaries below follow the same rule.
  if (array && !isLeftUnregistered("NSMutableArray")) {
    // Only the changing methods are added here; alloc, the other class methods and the reading
    // methods are inherited from NSArray.
    objc::ClassBuilder b("NSMutableArray", array);
    b.method("addObject:", guardedImp<&arrAddObject>(), kVoidObject);
    b.method("insertObject:atIndex:", guardedImp<&arrInsertObject>(), "v@:@Q");
    b.method("removeObjectAtIndex:", guardedImp<&arrRemoveObjectAtIndex>(), "v@:Q");
    b.method("removeObject:", guardedImp<&arrRemoveObject>(), kVoidObject);
    b.method("removeAllObjects", guardedImp<&arrRemoveAllObjects>(), kVoid);
    b.done();
  }
  Class dict = Nil;
  if (!isLeftUnregistered("NSDictionary")) {
    objc::ClassBuilder b("NSDictionary", root);
    b.classMethod("alloc", guardedImp<&dictAlloc>(), kObject);
    b.classMethod("dictionary", guardedImp<&dictDictionary>(), kObject);
    b.classMethod("dictionaryWithDictionary:", guardedImp<&dictWithDictionary>(), kObjectObject);
    b.classMethod("dictionaryWithObject:forKey:", guardedImp<&dictWithObjectForKey>(),
                  kObjectObjectObject);
    b.classMethod("dictionaryWithContentsOfFile:", guardedImp<&dictWithContentsOfFile>(),
                  kObjectObject);
    b.method("initWithContentsOfFile:", guardedImp<&dictInitWithContentsOfFile>(), kObjectObject);
    b.method("initWithDictionary:", guardedImp<&dictInitWithDictionary>(), kObjectObject);
    b.method("objectForKey:", guardedImp<&dictObjectForKey>(), kObjectObject);
    b.method("count", guardedImp<&dictCount>(), kUnsignedLong);
    b.method("allKeys", guardedImp<&dictAllKeys>(), kObject);
    b.method("allValues", guardedImp<&dictAllValues>(), kObject);
    b.method("mutableCopy", guardedImp<&dictMutableCopy>(), kObject);
    b.method("copy", guardedImp<&dictCopy>(), kObject);
    b.method("isEqual:", guardedImp<&dictIsEqual>(), kBoolObject);
    b.method("description", guardedImp<&dictDescription>(), kObject);
    b.method("writeToFile:atomically:", guardedImp<&dictWriteToFile>(), kBoolObjectBool);
    dict = b.done();
  }
  if (dict && !isLeftUnregistered("NSMutableDictionary")) {
    objc::ClassBuilder b("NSMutableDictionary", dict);
    b.method("setObject:forKey:", guardedImp<&dictSetObjectForKey>(), kVoidObjectObject);
    b.method("removeObjectForKey:", guardedImp<&dictRemoveObjectForKey>(), kVoidObject);
    b.method("removeAllObjects", guardedImp<&dictRemoveAllObjects>(), kVoid);
    b.done();
  }
}

}  // namespace objects
}  // namespace sim
