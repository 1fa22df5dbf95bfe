/*
 * Builds Objective-C classes at run time and moves values between C++ and Foundation objects, by
 * runtime calls and message sends. A class is allocated, given its ivars and methods, and then
 * registered by done(), after which the builder changes nothing more. Objects follow manual
 * reference counting: the ivar setters take ownership of what they store, while the conversion
 * functions return objects the caller does not own.
 */
#include "objc/bridge.h"

#include <string>

#include "objc/platform.h"

namespace objc {

// A name already registered is adopted as it stands: existing_ turns every later add into a no-op,
// so building the same class twice is harmless.
ClassBuilder::ClassBuilder(const char* name, Class super) {
  if (Class existing = objc_getClass(name)) {
    cls_ = existing;
    existing_ = true;
    return;
  }
  cls_ = objc_allocateClassPair(super, name, 0);
}

ClassBuilder& ClassBuilder::ivarRaw(const char* name, std::size_t size, std::uint8_t align,
                                    const char* type) {
  if (cls_ && !existing_) class_addIvar(cls_, name, size, align, type);
  return *this;
}

ClassBuilder& ClassBuilder::method(const char* selector, IMP impl, const char* types) {
  if (cls_ && !existing_) class_addMethod(cls_, sel(selector), impl, types);
  return *this;
}

ClassBuilder& ClassBuilder::classMethod(const char* selector, IMP impl, const char* types) {
  if (cls_ && !existing_) {
    // Class methods live on the metaclass, which is what object_getClass gives for a class.
    class_addMethod(object_getClass(reinterpret_cast<id>(cls_)), sel(selector), impl, types);
  }
  return *this;
}

ClassBuilder& ClassBuilder::method(const Selector& selector, IMP impl) {
  // The list gives the phone's encodings, where BOOL is "c"; no method of ours takes a char.
  std::string types = selector.types();
  for (char& c : types) {
    if (c == 'c') c = enc::kBool[0];
  }
  if (cls_ && !existing_) class_addMethod(cls_, selector, impl, types.c_str());
  return *this;
}

Class ClassBuilder::done() {
  if (cls_ && !existing_) {
    objc_registerClassPair(cls_);
    // From here existing_ also means registered, so a second done() does not register the pair
    // again.
    existing_ = true;
  }
  return cls_;
}

id retain(id object) {
  return send<id>(object, msg::retain);
}
void release(id object) {
  send<void>(object, msg::release);
}
id autorelease(id object) {
  return send<id>(object, msg::autorelease);
}

namespace {

// Takes over one reference to `kept`, and gives it back when the object has no such ivar. The new
// value is stored before the old one is released, so a dealloc set off by that release finds no
// dying object in the slot.
void replaceIvar(id object, const char* name, id kept) {
  id* slot = ivarPtr<id>(object, name);
  if (!slot) {
    release(kept);
    return;
  }
  id previous = std::exchange(*slot, kept);
  release(previous);
}

}  // namespace

void setIvarRetained(id object, const char* name, id value) {
  // Retaining first keeps the object alive when the ivar already holds this same value.
  replaceIvar(object, name, retain(value));
}

void setIvarCopied(id object, const char* name, id value) {
  // A copy arrives already owned, so only the fallback needs a retain.
  replaceIvar(object, name,
              responds(value, msg::copy) ? send<id>(value, msg::copy) : retain(value));
}

id string(std::string_view text) {
  // A NUL inside the text ends the string early: "ab\0cd" becomes "ab".
  const std::string copy(text);  // NUL-terminated
  return send<id>(classes::NSString, msg::stringWithUTF8String_, copy.c_str());
}

std::string toString(id object) {
  if (!isKindOf(object, classes::NSString)) return {};
  const char* utf8 = send<const char*>(object, msg::UTF8String);
  return utf8 ? std::string(utf8) : std::string();
}

std::string describe(id object) {
  if (!object) return "(null)";
  return toString(send<id>(object, msg::description));
}

id array(const std::vector<id>& objects) {
  id list = send<id>(classes::NSMutableArray, msg::array);
  for (id o : objects) send<void>(list, msg::addObject_, o);
  return list;
}

// The pointers are not retained; they rely on the list, or another owner, keeping the objects
// alive.
std::vector<id> elements(id list) {
  std::vector<id> out;
  if (!list) return out;
  const auto n = send<unsigned long>(list, msg::count);
  out.reserve(n);
  for (unsigned long i = 0; i < n; ++i) out.push_back(send<id>(list, msg::objectAtIndex_, i));
  return out;
}

id numberWithBool(bool value) {
  return send<id>(classes::NSNumber, msg::numberWithBool_, static_cast<BOOL>(value ? YES : NO));
}

id numberWithInt(int value) {
  return send<id>(classes::NSNumber, msg::numberWithInt_, value);
}

bool isKindOf(id object, const char* className) {
  return isKindOf(object, objc_getClass(className));
}

// Walks the superclass chain through the runtime, sending the object no message; nil or an unknown
// class gives false.
bool isKindOf(id object, Class wanted) {
  if (!object || !wanted) return false;
  for (Class c = object_getClass(object); c; c = class_getSuperclass(c)) {
    if (c == wanted) return true;
  }
  return false;
}

}  // namespace objc

#if defined(__SANITIZE_ADDRESS__)
// GCC's runtime keeps two small blocks of its own start-up for good. Every program that runs the
// runtime through the bridge tells the leak checker of the sanitized builds so, and nothing else:
// objects are allocated another way and stay checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:objc_malloc\n";
}
extern "C" const char* __lsan_default_options() {
  // Keeps the leak checker from printing the suppressions it matched.
  return "print_suppressions=0";
}
#endif
