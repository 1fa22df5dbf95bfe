// SpringBoard's stand-in classes over the phone model: SBUIController, whose finishLaunching
// the tweak hooks, and the Do Not Disturb state adapter.
#include <algorithm>
#include <climits>

#include "objc/bridge.h"
#include "objc/encodings.h"
#include "sim/foundation.h"
#include "sim/foundation/objects.h"
#include "sim/phone/classes.h"
#include "sim/phone/phone.h"

namespace sim::phone {
namespace {

using objects::guardedImp;
using objects::payload;
using objects::Payload;

void sbFinishLaunching(id, SEL) {
  phone().markLaunched();
}

id adapterShared(id self, SEL) {
  if (phone().quietMode() == QuietMode::unavailable) return nil;
  static id adapter = objects::allocate(reinterpret_cast<Class>(self), nullptr);
  return adapter;
}
BOOL adapterQuietMode(id, SEL) {
  return phone().quietMode() == QuietMode::on ? YES : NO;
}

}  // namespace

void registerSpringBoard() {
  using namespace objc::enc;
  build("SBUIController", [](objc::ClassBuilder& b) {
    b.method("finishLaunching", guardedImp<&sbFinishLaunching>(), kVoid);
  });
  build("SBBulletinSystemStateAdapter", [](objc::ClassBuilder& b) {
    b.classMethod("sharedInstanceIfExists", guardedImp<&adapterShared>(), kObject);
    b.method("quietModeEnabled", guardedImp<&adapterQuietMode>(), kBoolVoid);
  });
}

}  // namespace sim::phone
