// The platform as the tweak and the settings pane use it: the classes, the selectors with their
// type encodings, and the C functions and constants (the list is objc/platform.def).
//
// A selector is registered with the runtime at its first use and kept; a class is looked up by
// name each time it is used (never cached: the platform registers its classes before it loads
// our libraries, and a class that is missing stays a nil receiver).
#pragma once

#include <objc/runtime.h>

#include <atomic>
#include <cstddef>

namespace objc {

// A class of the platform by name.
struct ClassName {
  const char* name;
  const char* framework;
  // The class as the runtime has it now; Nil when missing.
  Class get() const noexcept { return objc_getClass(name); }
  operator Class() const noexcept { return get(); }
};

// A selector of the platform, with the type encoding of its method on the phone and the classes
// that answer it ("+Class" for a class method, "-Class" for an instance method).
class Selector {
 public:
  constexpr Selector(const char* name, const char* types, const char* owners) noexcept
      : name_(name), types_(types), owners_(owners) {}
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;

  SEL get() const noexcept {
    SEL registered = sel_.load(std::memory_order_acquire);
    if (!registered) {
      registered = sel_registerName(name_);
      sel_.store(registered, std::memory_order_release);
    }
    return registered;
  }
  operator SEL() const noexcept { return get(); }

  const char* name() const noexcept { return name_; }
  const char* types() const noexcept { return types_; }
  const char* owners() const noexcept { return owners_; }

 private:
  const char* name_;
  const char* types_;
  const char* owners_;
  mutable std::atomic<SEL> sel_{nullptr};
};

// A C function or constant of the platform: its name (what dlsym takes), its framework and its
// declaration.
struct Symbol {
  const char* name;
  const char* framework;
  const char* declaration;
};

// The classes, as objc::classes::NSString.
namespace classes {
#define OMBRIX2_CLASS(cls, framework) inline constexpr ClassName cls{#cls, framework};
#include "objc/platform.def"
}  // namespace classes

// The selectors, as objc::msg::addObserver_selector_name_object_.
namespace msg {
#define OMBRIX2_SELECTOR(constant, name, types, owners) \
  inline const Selector constant{name, types, owners};
#include "objc/platform.def"
}  // namespace msg

// The C functions and constants, as objc::symbols::NSLog.
namespace symbols {
#define OMBRIX2_SYMBOL(symbol, framework, declaration) \
  inline constexpr Symbol symbol{#symbol, framework, declaration};
#include "objc/platform.def"
}  // namespace symbols

// The whole list, in its order.
struct PlatformList {
  const ClassName* const* classes;
  std::size_t classCount;
  const Selector* const* selectors;
  std::size_t selectorCount;
  const Symbol* const* symbols;
  std::size_t symbolCount;
};
PlatformList platformList();

}  // namespace objc

// The C functions the deliverables link: Foundation's, found in the host process (SpringBoard or
// the Settings app) at load time, and Substrate's hook, weak so that a process without it keeps
// running with the tweak loaded and unhooked. The runtime's own are declared by <objc/runtime.h>.
extern "C" {
void NSLog(id format, ...);
id NSOpenStepRootDirectory(void);
void MSHookMessageEx(Class cls, SEL selector, IMP replacement, IMP* previous) __attribute__((weak));
}
