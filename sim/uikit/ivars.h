// What the stand-in Preferences framework and UIKit subset share: guarded method
// implementations and the instance variables of their classes.
#pragma once

#include <objc/runtime.h>

#include <string>

#include "objc/bridge.h"
#include "objc/encodings.h"
#include "sim/foundation/objects.h"

namespace sim::app {

// Every method implementation goes through the Foundation's guard: nothing it throws reaches
// the runtime.
template <auto F>
IMP guarded() {
  return sim::objects::guardedImp<F>();
}

// The instance variables, through objc/'s helpers.
template <typename T>
T get(id object, const char* name) {
  return objc::ivarValue<T>(object, name);
}
template <typename T>
void put(id object, const char* name, T value) {
  objc::setIvar<T>(object, name, value);
}
inline void putRetained(id object, const char* name, id value) {
  objc::setIvarRetained(object, name, value);
}
// Releases an object instance variable and clears it.
inline void clearRetained(id object, const char* name) {
  objc::setIvarRetained(object, name, nullptr);
}

// Accessors whose instance variable is named after the selector: `title` reads `_title`,
// `setTitle:` writes it.
inline std::string ivarNamed(SEL accessor) {
  std::string name = accessor ? sel_getName(accessor) : "";
  if (name.size() > 4 && name.compare(0, 3, "set") == 0 && name.back() == ':') {
    name = name.substr(3, name.size() - 4);
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
  }
  return "_" + name;
}
template <typename T>
T read(id self, SEL cmd) {
  return get<T>(self, ivarNamed(cmd).c_str());
}
template <typename T>
void write(id self, SEL cmd, T value) {
  put<T>(self, ivarNamed(cmd).c_str(), value);
}
// Holds its own reference to the object.
inline void writeRetained(id self, SEL cmd, id value) {
  putRetained(self, ivarNamed(cmd).c_str(), value);
}
// Holds its own copy of the object's text ("%@"); nil stays nil.
inline void writeText(id self, SEL cmd, id value) {
  putRetained(self, ivarNamed(cmd).c_str(), value ? objc::string(objc::describe(value)) : nullptr);
}

// Whether the object is an NSString.
inline bool isText(id object) {
  return objc::isKindOf(object, "NSString");
}

// Encodings used by the stand-in's methods, beyond objc/encodings.h.
inline constexpr const char* kVoidObjectBool =
    "v@:@" OMBRIX2_ENC_BOOL;                                        // - (void)m:(id)a b:(BOOL)b
inline constexpr const char* kObjectBool = "@@:" OMBRIX2_ENC_BOOL;  // - (id)m:(BOOL)b
inline constexpr const char* kLong = "l@:";                         // - (NSInteger)m
inline constexpr const char* kObjectInt = "@@:i";                   // - (id)m:(int)i
inline constexpr const char* kIntObject = "i@:@";                   // - (int)m:(id)a

}  // namespace sim::app
