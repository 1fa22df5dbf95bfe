// The C++ bridge to the Objective-C runtime.
//
// It uses only the C functions that Apple's runtime and GCC's GNU runtime share. A message is
// sent by looking up the receiver's implementation and calling it through a function pointer of
// the exact type; there is no objc_msgSend on GCC's runtime and this works on both.
//
// Sending is safe by construction: a nil receiver gives R{} (as messaging nil does on the
// phone), and a selector the receiver does not answer is never sent (GCC's runtime would crash
// instead of raising); it also gives R{}.
#pragma once

#include <objc/runtime.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "objc/encodings.h"

namespace objc {

class Selector;  // a selector of the platform list, objc/platform.h

// --- Selectors and classes -----------------------------------------------------------------

// A selector by name, registered on each call, and the sends and methods by selector name
// below: for the simulation and the tests. The deliverables (built with
// OMBRIX2_PLATFORM_LIST_ONLY) use the selectors of the platform list, registered once.
#if !defined(OMBRIX2_PLATFORM_LIST_ONLY)
inline SEL sel(const char* name) {
  return sel_registerName(name);
}
#endif

// Looks a class up by name at the moment of the call (never cache in a static initializer:
// the platform registers its classes before it loads our libraries). Nil when missing.
inline Class cls(const char* name) {
  return objc_getClass(name);
}

inline Class classOf(id object) {
  return object ? object_getClass(object) : Nil;
}

// Whether `receiver` (an instance, or a class for class methods) answers `selector`.
inline bool responds(id receiver, SEL selector) {
  if (!receiver) return false;
  return class_respondsToSelector(object_getClass(receiver), selector);
}
inline bool responds(Class receiver, SEL selector) {
  return responds(reinterpret_cast<id>(receiver), selector);
}

// --- Sending -------------------------------------------------------------------------------

// The implementation that `receiver` would run for `selector`, looked up from `lookIn`; null
// for a nil receiver or a selector that `lookIn` does not answer.
inline IMP implementation(Class lookIn, id receiver, SEL selector) {
  if (!receiver || !lookIn || !class_respondsToSelector(lookIn, selector)) return nullptr;
  return class_getMethodImplementation(lookIn, selector);
}

// An implementation as a function pointer of its exact type Fn; every cast of an IMP is this one.
template <typename Fn>
Fn implementationAs(IMP imp) {
  // Through void(*)(): the one function-pointer type that casts to any other without warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(imp));
}

// Calls `imp` as a function of type Fn, or gives R{} when there is none.
template <typename Fn, typename R, typename... Args>
R call(IMP imp, id receiver, SEL selector, Args... args) {
  if (!imp) {
    if constexpr (!std::is_void_v<R>)
      return R{};
    else
      return;
  }
  return implementationAs<Fn>(imp)(receiver, selector, args...);
}

template <typename R, typename... Args>
R sendTo(Class lookIn, id receiver, SEL selector, Args... args) {
  return call<R (*)(id, SEL, Args...), R>(implementation(lookIn, receiver, selector), receiver,
                                          selector, args...);
}

// Sends `selector` to `receiver` (an instance, or a class for class methods).
template <typename R = id, typename... Args>
R send(id receiver, SEL selector, Args... args) {
  return sendTo<R>(classOf(receiver), receiver, selector, args...);
}
template <typename R = id, typename... Args>
R send(Class receiver, SEL selector, Args... args) {
  return send<R>(reinterpret_cast<id>(receiver), selector, args...);
}

// Calls the superclass's implementation: `definingClass` is the class whose method is running
// (not the receiver's class, which may be a subclass).
template <typename R = void, typename... Args>
R sendSuper(Class definingClass, id receiver, SEL selector, Args... args) {
  Class super = definingClass ? class_getSuperclass(definingClass) : Nil;
  return sendTo<R>(super, receiver, selector, args...);
}

// Sends a method declared with a variadic tail (`...`), such as one taking a nil-terminated
// list: `Fixed` are the types of its declared parameters, and the call goes through a pointer
// of the method's own variadic type, as the platform's calling convention asks.
//   objc::Variadic<id, id, id>::send(o, selector, first, nil, ...);
template <typename R, typename... Fixed>
struct Variadic {
  template <typename... Rest>
  static R send(id receiver, SEL selector, Fixed... fixed, Rest... rest) {
    return call<R (*)(id, SEL, Fixed..., ...), R>(
        implementation(classOf(receiver), receiver, selector), receiver, selector, fixed...,
        rest...);
  }
};

// By selector name (see sel above).
#if !defined(OMBRIX2_PLATFORM_LIST_ONLY)
template <typename R = id, typename... Args>
R send(id receiver, const char* selector, Args... args) {
  return send<R>(receiver, sel(selector), args...);
}
template <typename R = id, typename... Args>
R send(Class receiver, const char* selector, Args... args) {
  return send<R>(reinterpret_cast<id>(receiver), sel(selector), args...);
}
template <typename R = void, typename... Args>
R sendSuper(Class definingClass, id receiver, const char* selector, Args... args) {
  return sendSuper<R>(definingClass, receiver, sel(selector), args...);
}
#else
// The deliverables send only the selectors of the platform list: a selector by name is refused
// at compile time with the fix in its message.
template <typename...>
inline constexpr bool kNotInTheList = false;
template <typename R = id, typename... Args>
R send(id, const char*, Args...) {
  static_assert(kNotInTheList<R, Args...>,
                "send by selector name: add the selector to objc/platform.def and send "
                "objc::msg::<its constant>");
}
template <typename R = id, typename... Args>
R send(Class, const char*, Args...) {
  static_assert(kNotInTheList<R, Args...>,
                "send by selector name: add the selector to objc/platform.def and send "
                "objc::msg::<its constant>");
}
template <typename R = void, typename... Args>
R sendSuper(Class, id, const char*, Args...) {
  static_assert(kNotInTheList<R, Args...>,
                "send by selector name: add the selector to objc/platform.def and send "
                "objc::msg::<its constant>");
}
#endif

// --- Ownership -----------------------------------------------------------------------------

id retain(id object);
void release(id object);
id autorelease(id object);

// An owning reference: holds an object handed over as new (alloc/new.../copy...) or retained,
// and releases it when it goes. Moving transfers ownership.
class Owned {
 public:
  Owned() = default;
  // Adopts an object the caller owns (no retain).
  static Owned adopt(id object) { return Owned(object); }
  // Retains an object the caller does not own.
  static Owned retainObject(id object) { return Owned(retain(object)); }

  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : object_(std::exchange(o.object_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      object_ = std::exchange(o.object_, nullptr);
    }
    return *this;
  }
  ~Owned() { reset(); }

  id get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up ownership without releasing.
  id take() { return std::exchange(object_, nullptr); }
  void reset() {
    if (object_) release(std::exchange(object_, nullptr));
  }

 private:
  explicit Owned(id object) : object_(object) {}
  id object_ = nullptr;
};

// --- Instance variables --------------------------------------------------------------------

// The address of an instance variable of `object`, or nullptr when its class has none of
// that name.
template <typename T>
T* ivarPtr(id object, const char* name) {
  if (!object) return nullptr;
  Ivar ivar = class_getInstanceVariable(object_getClass(object), name);
  if (!ivar) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ivar_getOffset(ivar));
}

// The value of an instance variable; T{} when the object has none of that name.
template <typename T>
T ivarValue(id object, const char* name) {
  T* slot = ivarPtr<T>(object, name);
  return slot ? *slot : T{};
}
// Sets an instance variable (nothing when the object has none of that name).
template <typename T>
void setIvar(id object, const char* name, T value) {
  if (T* slot = ivarPtr<T>(object, name)) *slot = value;
}
// Sets an object instance variable that holds its own reference: retains the new value, then
// releases the old one.
void setIvarRetained(id object, const char* name, id value);
// Sets an object instance variable to its own copy of the value (a value that cannot be copied
// is retained), then releases the old one.
void setIvarCopied(id object, const char* name, id value);

// --- Building classes at run time ----------------------------------------------------------

class ClassBuilder {
 public:
  // Starts a subclass of `super` (Nil for a root class). If a class of that name exists
  // already, the builder does nothing and `done()` gives the existing class.
  ClassBuilder(const char* name, Class super);

  bool valid() const { return cls_ != Nil; }
  // Adds an instance variable of type T with the given type encoding.
  template <typename T>
  ClassBuilder& ivar(const char* name, const char* type) {
    return ivarRaw(name, sizeof(T), alignLog2(alignof(T)), type);
  }
  ClassBuilder& ivarRaw(const char* name, std::size_t size, std::uint8_t alignLog2,
                        const char* type);
  // By selector name: for the simulation and the tests.
  ClassBuilder& method(const char* selector, IMP imp, const char* types);
  ClassBuilder& classMethod(const char* selector, IMP imp, const char* types);
  // A method of the platform list, with the list's type encoding (BOOL as this runtime has it).
  ClassBuilder& method(const Selector& selector, IMP imp);

  // Registers the class (once) and returns it; Nil if it could not be made.
  Class done();

 private:
  static std::uint8_t alignLog2(std::size_t a) {
    std::uint8_t l = 0;
    while ((std::size_t{1} << l) < a) ++l;
    return l;
  }
  Class cls_ = Nil;
  bool existing_ = false;
};

// Casts a function to IMP for class_addMethod.
template <typename F>
IMP imp(F* function) {
  return reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(function));
}

// --- Exceptions never cross into the runtime -----------------------------------------------

// Runs `fn`, swallowing anything it throws; every IMP we give the runtime goes through this.
template <typename Fn>
void guarded(Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
  }
}
template <typename R, typename Fn>
R guardedOr(R fallback, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return fallback;
  }
}

// --- Foundation conversions ----------------------------------------------------------------

// A new autoreleased NSString holding `text` (UTF-8); nil when NSString is missing.
id string(std::string_view text);
// The UTF-8 text of an NSString; "" for nil or a non-string.
std::string toString(id string);
// The text of an object formatted with "%@": its description; "(null)" for nil.
std::string describe(id object);
// An autoreleased NSArray of the given objects.
id array(const std::vector<id>& objects);
// The elements of an NSArray (empty for nil).
std::vector<id> elements(id array);
// An autoreleased NSNumber holding a BOOL or an int.
id numberWithBool(bool value);
id numberWithInt(int value);

// Whether `object` is a kind of the class named `className`, or of `wanted`.
bool isKindOf(id object, const char* className);
bool isKindOf(id object, Class wanted);

}  // namespace objc
