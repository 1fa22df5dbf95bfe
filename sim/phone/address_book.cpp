// The AddressBook framework's C functions over the phone model's contacts, built as a library
// of its own and staged where the framework lives on the phone
// (System/Library/Frameworks/AddressBook.framework/AddressBook), so that the engine finds it
// the same way: dlopen, then dlsym. The framework reaches CoreFoundation through its own link;
// this stand-in carries the three CoreFoundation functions that the engine uses on what it
// hands out, over the objects' own methods (the array and the strings are an NSArray and
// NSStrings, as toll-free bridging makes them on the phone).
//
// The records are the phone's database: one ABPerson per contact, made when the contact is
// first read and kept for the life of the process, with its phone and e-mail multi-values
// (ABMultiValue) and their values (phone numbers ABValueString, e-mail addresses Foundation's own
// NSString: two classes, as a person's values may be on the phone), and the array of all of them
// (ABPeopleArray), made again when a contact is added. An address book (ABAddressBook) is new
// for each ABAddressBookCreate and goes with its CFRelease. What a Copy function hands over is
// the database's own object, which lives as long as the process (as CoreFoundation's constant
// objects do); the reference it hands over is counted in the phone model, and CFRelease counts
// it back. So `live` shows every book, array, multi-value and value never released.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "objc/bridge.h"
#include "sim/phone/phone.h"

namespace {

using CFTypeRef = const void*;
using CFIndex = long;
using sim::phone::AddressBookCopy;
using sim::phone::phone;

constexpr CFIndex kAuthorized = 3;
constexpr CFIndex kDenied = 2;
constexpr std::int32_t kPhone = 3;
constexpr std::int32_t kEmail = 4;

struct Classes {
  Class book, person, people, multiValue, value;
  std::ptrdiff_t phones, emails, values, utf8;  // ivar offsets
  SEL release, count, objectAtIndex;
};

std::ptrdiff_t offsetOf(Class cls, const char* ivar) {
  Ivar found = cls ? class_getInstanceVariable(cls, ivar) : nullptr;
  return found ? ivar_getOffset(found) : -1;
}

inline const Classes& classes();

const char* valueUtf8(id self, SEL) noexcept;

Classes makeClasses() {
  Classes k{};
  k.book = objc::ClassBuilder("ABAddressBook", objc_getClass("NSObject")).done();
  k.person = objc::ClassBuilder("ABPerson", objc_getClass("NSObject"))
                 .ivar<id>("_phones", "@")
                 .ivar<id>("_emails", "@")
                 .done();
  k.people = objc::ClassBuilder("ABPeopleArray", objc_getClass("NSMutableArray")).done();
  k.multiValue = objc::ClassBuilder("ABMultiValue", objc_getClass("NSObject"))
                     .ivar<std::vector<id>*>("_values", "^v")
                     .done();
  // A value keeps its text as a C string of its own too, so that UTF8String needs no lookup.
  k.value = objc::ClassBuilder("ABValueString", objc_getClass("NSString"))
                .ivar<std::string*>("_utf8", "^v")
                .method("UTF8String", objc::imp(&valueUtf8), "*@:")
                .done();
  k.phones = offsetOf(k.person, "_phones");
  k.emails = offsetOf(k.person, "_emails");
  k.values = offsetOf(k.multiValue, "_values");
  k.utf8 = offsetOf(k.value, "_utf8");
  k.release = objc::sel("release");
  k.count = objc::sel("count");
  k.objectAtIndex = objc::sel("objectAtIndex:");
  return k;
}

inline const Classes& classes() {
  static const Classes c = makeClasses();
  return c;
}

template <typename T>
T& at(CFTypeRef object, std::ptrdiff_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(const_cast<void*>(object)) + offset);
}

id object(CFTypeRef ref) {
  return static_cast<id>(const_cast<void*>(ref));
}

// Whether `ref` is an object of `cls` (what the stand-in handed out), not anything else.
bool is(CFTypeRef ref, Class cls) {
  return ref && cls && object_getClass(object(ref)) == cls;
}

id newObject(Class cls) {
  return objc::send(objc::send(cls, "alloc"), "init");
}

const char* valueUtf8(id self, SEL) noexcept {
  const std::ptrdiff_t offset = classes().utf8;
  const std::string* text = offset < 0 ? nullptr : at<std::string*>(self, offset);
  return text ? text->c_str() : nullptr;
}

// A record's multi-value of `addresses`; nil when there are none. Its values are of the address
// book's own string class, or with `foundationStrings` Foundation's (a person's values need not
// all be of one class).
id multiValueOf(const std::vector<std::string>& addresses, bool foundationStrings) {
  const Classes& c = classes();
  if (addresses.empty() || c.values < 0) return nullptr;
  id multiValue = newObject(c.multiValue);
  if (!multiValue) return nullptr;
  auto* values = new std::vector<id>;
  Class cls = foundationStrings ? objc_getClass("NSString") : c.value;
  for (const std::string& address : addresses) {
    id text = objc::send(objc::send(cls, "alloc"), "initWithUTF8String:", address.c_str());
    if (!text || c.utf8 < 0) continue;
    if (!foundationStrings) at<std::string*>(text, c.utf8) = new std::string(address);  // kept
    values->push_back(text);
  }
  at<std::vector<id>*>(multiValue, c.values) = values;
  return multiValue;
}

// The array of the records, one per contact of the phone model, made as the contacts are first
// read (nil when the classes could not be made).
id allPeople() {
  static std::vector<id>& people = *new std::vector<id>;  // never destroyed, as the database
  static id array = nullptr;
  const Classes& c = classes();
  const std::vector<sim::phone::Contact>& contacts = phone().contacts();
  if (array && people.size() == contacts.size()) return array;
  while (people.size() < contacts.size() && c.phones >= 0 && c.emails >= 0) {
    const sim::phone::Contact& contact = contacts[people.size()];
    id person = newObject(c.person);
    if (!person) return nullptr;
    at<id>(person, c.phones) = multiValueOf(contact.phones, false);
    at<id>(person, c.emails) = multiValueOf(contact.emails, true);
    people.push_back(person);
  }
  objc::release(array);  // a reader still holding the old one keeps it (the phone model is
                         // changed only between events)
  array = newObject(c.people);
  for (id person : people) objc::send<void>(array, "addObject:", person);
  return array;
}

CFTypeRef handOver(AddressBookCopy kind, id object) {
  if (object) phone().countCopy(kind, +1);
  return object;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) extern const std::int32_t kABPersonPhoneProperty = kPhone;
__attribute__((visibility("default"))) extern const std::int32_t kABPersonEmailProperty = kEmail;

__attribute__((visibility("default"))) CFIndex ABAddressBookGetAuthorizationStatus() {
  return phone().contactsAccess() ? kAuthorized : kDenied;
}

__attribute__((visibility("default"))) CFTypeRef ABAddressBookCreate() {
  return handOver(AddressBookCopy::book, newObject(classes().book));
}

__attribute__((visibility("default"))) CFTypeRef ABAddressBookCopyArrayOfAllPeople(CFTypeRef book) {
  if (!is(book, classes().book)) return nullptr;
  return handOver(AddressBookCopy::people, allPeople());
}

__attribute__((visibility("default"))) CFTypeRef ABRecordCopyValue(CFTypeRef record,
                                                                   std::int32_t property) {
  const Classes& c = classes();
  if (!is(record, c.person) || (property != kPhone && property != kEmail)) return nullptr;
  id multiValue = at<id>(record, property == kPhone ? c.phones : c.emails);
  return handOver(AddressBookCopy::multiValue, multiValue);
}

__attribute__((visibility("default"))) CFIndex ABMultiValueGetCount(CFTypeRef multiValue) {
  const Classes& c = classes();
  if (!is(multiValue, c.multiValue)) return 0;
  return static_cast<CFIndex>(at<std::vector<id>*>(multiValue, c.values)->size());
}

__attribute__((visibility("default"))) CFTypeRef ABMultiValueCopyValueAtIndex(CFTypeRef multiValue,
                                                                              CFIndex index) {
  const Classes& c = classes();
  if (!is(multiValue, c.multiValue)) return nullptr;
  const std::vector<id>& values = *at<std::vector<id>*>(multiValue, c.values);
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return nullptr;
  return handOver(AddressBookCopy::value, values[static_cast<std::size_t>(index)]);
}

__attribute__((visibility("default"))) CFIndex CFArrayGetCount(CFTypeRef array) {
  return static_cast<CFIndex>(objc::send<unsigned long>(object(array), classes().count));
}

__attribute__((visibility("default"))) CFTypeRef CFArrayGetValueAtIndex(CFTypeRef array,
                                                                        CFIndex index) {
  return objc::send(object(array), classes().objectAtIndex, static_cast<unsigned long>(index));
}

__attribute__((visibility("default"))) void CFRelease(CFTypeRef ref) {
  const Classes& c = classes();
  const Class cls = ref ? object_getClass(object(ref)) : Nil;
  if (cls == c.people) {
    phone().countCopy(AddressBookCopy::people, -1);
  } else if (cls == c.multiValue) {
    phone().countCopy(AddressBookCopy::multiValue, -1);
  } else if (cls == c.value || objc::isKindOf(object(ref), objc_getClass("NSString"))) {
    phone().countCopy(AddressBookCopy::value, -1);  // a value, of either class
  } else {
    if (cls == c.book) phone().countCopy(AddressBookCopy::book, -1);
    objc::send<void>(object(ref), c.release);
  }
}

}  // extern "C"
