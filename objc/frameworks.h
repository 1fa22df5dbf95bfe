// The calls of the platform's frameworks that the bindings make in several places, typed once
// over the platform list (objc/platform.def).
#pragma once

#include "objc/bridge.h"
#include "objc/platform.h"

namespace objc {

// --- Foundation ------------------------------------------------------------------------------

// A new object of `cls`, alloc then init, owned by the caller; empty when the class is missing.
inline Owned newObject(Class cls) {
  return Owned::adopt(send<id>(send<id>(cls, msg::alloc), msg::init));
}

// Seconds since the reference date now; 0 without NSDate.
inline double now() {
  return send<double>(classes::NSDate, msg::timeIntervalSinceReferenceDate);
}
// The seconds of an NSDate since the reference date; 0 for nil.
inline double secondsOf(id date) {
  return send<double>(date, msg::timeIntervalSinceReferenceDate);
}
// An autoreleased NSDate at the given seconds since the reference date.
inline id dateAt(double seconds) {
  return send<id>(classes::NSDate, msg::dateWithTimeIntervalSinceReferenceDate_, seconds);
}

// --- UIKit -----------------------------------------------------------------------------------

// Where an NSIndexPath points in a table.
struct TablePosition {
  long section = 0;
  long row = 0;
};
inline TablePosition positionOf(id indexPath) {
  return {send<long>(indexPath, msg::section), send<long>(indexPath, msg::row)};
}

// --- Preferences framework -------------------------------------------------------------------

// A property of a PSSpecifier by key.
inline id propertyForKey(id specifier, const char* key) {
  return send<id>(specifier, msg::propertyForKey_, string(key));
}
inline void setPropertyForKey(id specifier, const char* key, id value) {
  send<void>(specifier, msg::setProperty_forKey_, value, string(key));
}
// A PSListController builds its rows again.
inline void reloadSpecifiers(id controller) {
  send<void>(controller, msg::reloadSpecifiers);
}

}  // namespace objc
