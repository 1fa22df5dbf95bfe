// What the stand-in Preferences framework and UIKit subset share: guarded method
// implementations and the instance variables of their classes.
#pragma once

#include <objc/runtime.h>

#include <string>
#include <type_traits>

#include "objc/objc.h"
#include "objc/types.h"

namespace sim::app {

// Wraps a method body so that nothing it throws reaches the runtime; R{} is the fallback.
template <auto F>
struct Guarded;
template <typename R, typename... A, R (*F)(id, SEL, A...)>
struct Guarded<F> {
  static R call(id self, SEL cmd, A... args) noexcept {
    if constexpr (std::is_void_v<R>) {
      objc::guarded([&] { F(self, cmd, args...); });
    } else {
      return objc::guardedOr<R>(R{}, [&] { return F(self, cmd, args...); });
    }
  }
};
template <auto F>
IMP guarded() {
  return objc::imp(&Guarded<F>::call);
}

// The value of an instance variable; T{} when the object has none of that name.
template <typename T>
T get(id object, const char* name) {
  T* slot = objc::ivarPtr<T>(object, name);
  return slot ? *slot : T{};
}
template <typename T>
void put(id object, const char* name, T value) {
  if (T* slot = objc::ivarPtr<T>(object, name)) *slot = value;
}

// Replaces an object instance variable that holds its own reference.
inline void putRetained(id object, const char* name, id value) {
  id* slot = objc::ivarPtr<id>(object, name);
  if (!slot || *slot == value) return;
  id previous = *slot;
  *slot = objc::retain(value);
  objc::release(previous);
}
// Releases an object instance variable and clears it.
inline void clearRetained(id object, const char* name) {
  putRetained(object, name, nullptr);
}

// An NSString's text, or nothing for nil or any other object.
inline bool isText(id object) {
  return objc::isKindOf(object, "NSString");
}

// Encodings used by the stand-in's methods, beyond objc/types.h.
inline constexpr const char* kVoidObjectBool =
    "v@:@" OMBRIX2_ENC_BOOL;                                        // - (void)m:(id)a b:(BOOL)b
inline constexpr const char* kObjectBool = "@@:" OMBRIX2_ENC_BOOL;  // - (id)m:(BOOL)b
inline constexpr const char* kLong = "l@:";                         // - (NSInteger)m
inline constexpr const char* kObjectInt = "@@:i";                   // - (id)m:(int)i
inline constexpr const char* kIntObject = "i@:@";                   // - (int)m:(id)a

}  // namespace sim::app
