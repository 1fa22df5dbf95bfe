// A library that, when the loader loads it into SpringBoard, takes two new recipient entities
// and a composition and never releases them: `live` must show them. (It keeps them in a global,
// so the sanitized builds' leak checker sees them as still held.)
#include "objc/bridge.h"

__attribute__((used)) static id kept[3];

__attribute__((constructor)) static void leak() {
  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  kept[0] = objc::send(objc::cls("CKIMEntity"), "copyEntityForAddressString:", objc::string("a"));
  kept[1] = objc::send(objc::cls("CKIMEntity"), "copyEntityForAddressString:", objc::string("b"));
  kept[2] =
      objc::send(objc::cls("CKMessageComposition"), "newCompositionForText:", objc::string("t"));
  objc::release(pool);
}
