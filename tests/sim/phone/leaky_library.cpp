// A library that, when the loader loads it into SpringBoard, takes two new recipient entities
// and a composition, and an address book, its people, a multi-value and a value copied from
// it, and never releases them: `live` must show them. (It keeps them in a global,
// so the sanitized builds' leak checker sees them as still held.)
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "objc/bridge.h"

extern "C" id NSOpenStepRootDirectory(void);

__attribute__((used)) static id kept[3];
__attribute__((used)) static const void* copied[4];

// The address book's copies, made through the stand-in framework with a contact of its own.
static void copyFromTheAddressBook() {
  const std::string path = objc::toString(NSOpenStepRootDirectory()) +
                           "System/Library/Frameworks/AddressBook.framework/AddressBook";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return;
  using Create = const void* (*)();
  using Copy = const void* (*)(const void*);
  using CopyValue = const void* (*)(const void*, std::int32_t);
  using CopyAt = const void* (*)(const void*, long);
  using At = const void* (*)(const void*, long);
  auto create = reinterpret_cast<Create>(dlsym(library, "ABAddressBookCreate"));
  auto copyPeople = reinterpret_cast<Copy>(dlsym(library, "ABAddressBookCopyArrayOfAllPeople"));
  auto copyValue = reinterpret_cast<CopyValue>(dlsym(library, "ABRecordCopyValue"));
  auto copyAt = reinterpret_cast<CopyAt>(dlsym(library, "ABMultiValueCopyValueAtIndex"));
  auto at = reinterpret_cast<At>(dlsym(library, "CFArrayGetValueAtIndex"));
  auto phone = static_cast<const std::int32_t*>(dlsym(library, "kABPersonPhoneProperty"));
  if (!create || !copyPeople || !copyValue || !copyAt || !at || !phone) return;
  copied[0] = create();
  copied[1] = copyPeople(copied[0]);
  copied[2] = copyValue(at(copied[1], 0), *phone);
  copied[3] = copyAt(copied[2], 0);
}

__attribute__((constructor)) static void leak() {
  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  kept[0] = objc::send(objc::cls("CKIMEntity"), "copyEntityForAddressString:", objc::string("a"));
  kept[1] = objc::send(objc::cls("CKIMEntity"), "copyEntityForAddressString:", objc::string("b"));
  kept[2] =
      objc::send(objc::cls("CKMessageComposition"), "newCompositionForText:", objc::string("t"));
  copyFromTheAddressBook();
  objc::release(pool);
}
