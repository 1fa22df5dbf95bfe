// The stand-in platform's object model, from the Foundation for every stand-in framework: the
// payload that every stand-in object may carry, allocation with live-instance counting, guarded
// method implementations and the formatter.
#pragma once

#include <objc/runtime.h>

#include <cstdarg>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "objc/bridge.h"
#include "objc/encodings.h"
#include "plist/value.h"

namespace sim::objects {

// C++ state of an object, owned by the object and deleted with it.
struct Payload {
  virtual ~Payload() = default;
};

// The payload slot of any object derived from NSObject (nullptr for anything else).
Payload** payloadSlot(id object);

// The object's payload of type T, or nullptr when it has none of that type.
template <typename T>
T* payload(id object) {
  Payload** slot = payloadSlot(object);
  return slot ? dynamic_cast<T*>(*slot) : nullptr;
}

// A new instance of `cls` with a retain count of one, counted as live; takes `data` as its
// payload. Nil (and `data` deleted) when `cls` is Nil.
id allocate(Class cls, Payload* data = nullptr);
// allocate(), then autorelease.
id autoreleased(Class cls, Payload* data);

// Whether `self` is a class object rather than an instance.
inline bool isClassObject(id self) {
  return self && class_isMetaClass(object_getClass(self));
}

// Wraps a method body so that nothing it throws reaches the runtime; R{} is the fallback.
template <auto F>
struct Guard;
template <typename R, typename... A, R (*F)(id, SEL, A...)>
struct Guard<F> {
  static R call(id self, SEL cmd, A... args) noexcept {
    if constexpr (std::is_void_v<R>) {
      objc::guarded([&] { F(self, cmd, args...); });
    } else {
      return objc::guardedOr<R>(R{}, [&] { return F(self, cmd, args...); });
    }
  }
};
template <auto F>
IMP guardedImp() {
  return objc::imp(&Guard<F>::call);
}

// Encodings beyond objc/encodings.h that the Foundation's methods use.
inline constexpr const char* kUnsignedLong = "Q@:";                 // - (NSUInteger)m
inline constexpr const char* kObjectIndex = "@@:Q";                 // - (id)m:(NSUInteger)i
inline constexpr const char* kObjectCString = "@@:*";               // - (id)m:(const char*)s
inline constexpr const char* kCString = "*@:";                      // - (const char*)m
inline constexpr const char* kLongLong = "q@:";                     // - (long long)m
inline constexpr const char* kObjectInt = "@@:i";                   // - (id)m:(int)i
inline constexpr const char* kObjectLongLong = "@@:q";              // - (id)m:(long long)i
inline constexpr const char* kObjectDouble = "@@:d";                // - (id)m:(double)d
inline constexpr const char* kObjectBool = "@@:" OMBRIX2_ENC_BOOL;  // - (id)m:(BOOL)b
inline constexpr const char* kBoolObjectBool = OMBRIX2_ENC_BOOL "@:@" OMBRIX2_ENC_BOOL;

// printf-like formatting with the platform's %@ (an object's description); the subset used by
// NSLog and +[NSString stringWithFormat:].
std::string formatObjects(const std::string& format, va_list args);

// Autoreleased values made from C++ (nil when the class is left out).
id makeString(std::string text);
id makeNumber(const plist::Value& number);  // a boolean, integer or real value
id makeDate(double secondsSinceReferenceDate);
id makeData(const plist::Data& bytes);
// The plist value of a string, number, date or data object; nothing for anything else.
std::optional<plist::Value> valueOfScalar(id object);

// Registration of each group of classes (called in order by registerFoundation).
Class registerObject();
void registerValues();       // NSString, NSNumber, NSDate, NSData
void registerCollections();  // NSArray, NSMutableArray, NSDictionary, NSMutableDictionary
void registerServices();     // NSAutoreleasePool, notifications, NSFileManager, NSBundle
void registerRunLoop();      // NSRunLoop and the delayed perform

// Sets the clock to `time`: a fixed clock to that reading, the real one that far ahead.
void setClock(double time);

// The log sink as set now (empty when none).
std::function<void(const std::string&)> currentLogSink();

}  // namespace sim::objects
