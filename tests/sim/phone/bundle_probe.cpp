// A library that registers the class BundleProbe when it is loaded (the bundle test loads it).
#include "objc/bridge.h"

__attribute__((constructor)) static void registerProbe() {
  objc::ClassBuilder b("BundleProbe", objc::cls("NSObject"));
  b.done();
}
