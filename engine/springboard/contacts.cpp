// The contacts, read through the AddressBook framework's C functions. They are looked up at run
// time in the framework under the device root, once per process, so that a system without the
// framework or one of its functions keeps running and the contacts read as unavailable.
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "engine/springboard/contacts.h"
#include "objc/bridge.h"
#include "objc/platform.h"

namespace engine::springboard {

namespace {

namespace classes = objc::classes;
namespace symbols = objc::symbols;

using CFTypeRef = const void*;
using CFIndex = long;

constexpr const char* kFramework = "System/Library/Frameworks/AddressBook.framework/AddressBook";
constexpr CFIndex kAuthorized = 3;  // kABAuthorizationStatusAuthorized

// The functions and property ids found in the framework. The CoreFoundation ones come through
// the framework's own link to CoreFoundation.
struct AddressBook {
  CFTypeRef (*create)() = nullptr;
  CFTypeRef (*copyAllPeople)(CFTypeRef book) = nullptr;
  CFTypeRef (*copyValue)(CFTypeRef record, std::int32_t property) = nullptr;
  CFIndex (*valueCount)(CFTypeRef multiValue) = nullptr;
  CFTypeRef (*copyValueAtIndex)(CFTypeRef multiValue, CFIndex index) = nullptr;
  CFIndex (*arrayCount)(CFTypeRef array) = nullptr;
  CFTypeRef (*arrayValueAtIndex)(CFTypeRef array, CFIndex index) = nullptr;
  void (*release)(CFTypeRef object) = nullptr;
  CFIndex (*authorizationStatus)() = nullptr;  // only from iOS 6 on; optional
  const std::int32_t* phoneProperty = nullptr;
  const std::int32_t* emailProperty = nullptr;

  bool complete() const {
    return create && copyAllPeople && copyValue && valueCount && copyValueAtIndex && arrayCount &&
           arrayValueAtIndex && release && phoneProperty && emailProperty;
  }
};

template <typename T>
void find(void* library, const objc::Symbol& symbol, T& slot) {
  slot = reinterpret_cast<T>(dlsym(library, symbol.name));
}

// Opens the framework (kept open for the life of the process) and finds what it needs.
AddressBook lookUp(const std::string& root) {
  AddressBook ab;
  void* library = dlopen((root + kFramework).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!library) return ab;
  find(library, symbols::ABAddressBookCreate, ab.create);
  find(library, symbols::ABAddressBookCopyArrayOfAllPeople, ab.copyAllPeople);
  find(library, symbols::ABRecordCopyValue, ab.copyValue);
  find(library, symbols::ABMultiValueGetCount, ab.valueCount);
  find(library, symbols::ABMultiValueCopyValueAtIndex, ab.copyValueAtIndex);
  find(library, symbols::CFArrayGetCount, ab.arrayCount);
  find(library, symbols::CFArrayGetValueAtIndex, ab.arrayValueAtIndex);
  find(library, symbols::CFRelease, ab.release);
  find(library, symbols::ABAddressBookGetAuthorizationStatus, ab.authorizationStatus);
  find(library, symbols::kABPersonPhoneProperty, ab.phoneProperty);
  find(library, symbols::kABPersonEmailProperty, ab.emailProperty);
  return ab;
}

const AddressBook& addressBook(const std::string& root) {
  static const AddressBook ab = lookUp(root);
  return ab;
}

// An object handed over by a Create or Copy function, released when it goes.
class Copied {
 public:
  Copied(const AddressBook& ab, CFTypeRef object) : ab_(ab), object_(object) {}
  Copied(const Copied&) = delete;
  Copied& operator=(const Copied&) = delete;
  ~Copied() {
    if (object_) ab_.release(object_);
  }
  CFTypeRef get() const { return object_; }

 private:
  const AddressBook& ab_;
  CFTypeRef object_;
};

// What the reading of one address book looks up once.
// The values' texts, through the UTF8String of their class, looked up once for each class met
// while one address book is read (the values are nearly always of one class).
class Texts {
 public:
  // The UTF-8 text of an NSString; nullptr for anything else.
  const char* of(id value) {
    Class cls = value ? object_getClass(value) : Nil;
    if (!cls) return nullptr;
    if (cls != class_) {
      class_ = cls;
      using Utf8 = const char* (*)(id, SEL);
      utf8_ = objc::isKindOf(value, string_) && class_respondsToSelector(cls, selector_)
                  ? objc::implementationAs<Utf8>(class_getMethodImplementation(cls, selector_))
                  : nullptr;
    }
    return utf8_ ? utf8_(value, selector_) : nullptr;
  }

 private:
  Class string_ = classes::NSString;
  SEL selector_ = objc::msg::UTF8String;
  Class class_ = Nil;
  const char* (*utf8_)(id, SEL) = nullptr;
};

// Whether one of the person's values of `property` (a multi-value of strings) matches.
bool valueMatches(const AddressBook& ab, Texts& texts, CFTypeRef person, std::int32_t property,
                  const std::function<bool(std::string_view)>& matches) {
  const Copied values(ab, ab.copyValue(person, property));
  if (!values.get()) return false;
  const CFIndex count = ab.valueCount(values.get());
  for (CFIndex i = 0; i < count; ++i) {
    const Copied value(ab, ab.copyValueAtIndex(values.get(), i));
    id text = static_cast<id>(const_cast<void*>(value.get()));
    const char* utf8 = texts.of(text);
    if (utf8 && matches(utf8)) return true;
  }
  return false;
}

}  // namespace

ContactLookup findContactAddress(const std::string& root,
                                 const std::function<bool(std::string_view)>& matches) {
  const AddressBook& ab = addressBook(root);
  if (!ab.complete()) return ContactLookup::Unavailable;
  if (ab.authorizationStatus && ab.authorizationStatus() != kAuthorized)
    return ContactLookup::Unavailable;
  const Copied book(ab, ab.create());
  if (!book.get()) return ContactLookup::Unavailable;
  const Copied people(ab, ab.copyAllPeople(book.get()));
  if (!people.get()) return ContactLookup::Unavailable;
  Texts texts;
  const CFIndex count = ab.arrayCount(people.get());
  for (CFIndex i = 0; i < count; ++i) {
    CFTypeRef person = ab.arrayValueAtIndex(people.get(), i);
    if (!person) continue;
    if (valueMatches(ab, texts, person, *ab.phoneProperty, matches) ||
        valueMatches(ab, texts, person, *ab.emailProperty, matches)) {
      return ContactLookup::Found;
    }
  }
  return ContactLookup::NotFound;
}

}  // namespace engine::springboard
