// Compiled as a deliverable is (OMBRIX2_PLATFORM_LIST_ONLY): a send by selector name must not
// compile, and the error must name the list to add the selector to.
#include "objc/bridge.h"

void sendsByName(id object) {
  objc::send<void>(object, "reloadSpecifiers");
}
