// The root class NSObject, live-instance counting and autorelease pools.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "sim/foundation.h"
#include "sim/foundation/objects.h"

namespace sim {
namespace {

std::mutex& liveMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, long>& liveCounts() {
  static std::map<std::string, long> counts;
  return counts;
}
void countLive(Class cls, long delta) {
  std::lock_guard<std::mutex> lock(liveMutex());
  long& n = liveCounts()[class_getName(cls)];
  n += delta;
}

std::mutex& leftOutMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& leftOut() {
  static std::set<std::string> names;
  return names;
}

ptrdiff_t retainCountOffset = -1;
ptrdiff_t payloadOffset = -1;

long* retainCountSlot(id object) {
  if (!object || retainCountOffset < 0 || objects::isClassObject(object)) return nullptr;
  if (!objc::isKindOf(object, "NSObject")) return nullptr;
  return reinterpret_cast<long*>(reinterpret_cast<char*>(object) + retainCountOffset);
}

// --- NSObject instance methods ---

id objInit(id self, SEL) {
  return self;
}
id objRetain(id self, SEL) {
  if (long* count = retainCountSlot(self)) __atomic_add_fetch(count, 1, __ATOMIC_RELAXED);
  return self;
}
void objRelease(id self, SEL) {
  long* count = retainCountSlot(self);
  if (!count) return;
  if (__atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL) == 0) objc::send<void>(self, "dealloc");
}
unsigned long objRetainCount(id self, SEL) {
  long* count = retainCountSlot(self);
  return count ? static_cast<unsigned long>(__atomic_load_n(count, __ATOMIC_RELAXED)) : ~0UL;
}
void objDealloc(id self, SEL) {
  if (objects::isClassObject(self)) return;
  if (objects::Payload** slot = objects::payloadSlot(self)) {
    delete *slot;
    *slot = nullptr;
  }
  countLive(object_getClass(self), -1);
  object_dispose(self);
}
id objAutorelease(id self, SEL);
Class objClass(id self, SEL) {
  return objects::isClassObject(self) ? reinterpret_cast<Class>(self) : object_getClass(self);
}
Class objSuperclass(id self, SEL) {
  return class_getSuperclass(objClass(self, nullptr));
}
BOOL objIsKindOfClass(id self, SEL, Class wanted) {
  // An instance is a kind of each class of its class chain; a class of its metaclass chain.
  for (Class c = object_getClass(self); c; c = class_getSuperclass(c)) {
    if (c == wanted) return YES;
  }
  // On the platform the root metaclass derives from the root class, so every class object is
  // a kind of NSObject; GCC's runtime links the root metaclass elsewhere.
  return objects::isClassObject(self) && wanted == objc_getClass("NSObject") ? YES : NO;
}
BOOL objIsMemberOfClass(id self, SEL, Class wanted) {
  return object_getClass(self) == wanted ? YES : NO;
}
BOOL objRespondsToSelector(id self, SEL, SEL selector) {
  return selector && class_respondsToSelector(object_getClass(self), selector) ? YES : NO;
}
id objDescription(id self, SEL) {
  if (objects::isClassObject(self))
    return objc::string(class_getName(reinterpret_cast<Class>(self)));
  char buf[64];
  std::snprintf(buf, sizeof buf, ": %p>", static_cast<void*>(self));
  return objc::string(std::string("<") + class_getName(object_getClass(self)) + buf);
}
BOOL objIsEqual(id self, SEL, id other) {
  return self == other ? YES : NO;
}
unsigned long objHash(id self, SEL) {
  return reinterpret_cast<unsigned long>(self);
}
id objSelf(id self, SEL) {
  return self;
}

// --- NSObject class methods ---

id clsAlloc(id self, SEL) {
  return objects::allocate(reinterpret_cast<Class>(self));
}
id clsAllocWithZone(id self, SEL, void*) {
  return objects::allocate(reinterpret_cast<Class>(self));
}
id clsNew(id self, SEL) {
  return objc::send<id>(objc::send<id>(self, "alloc"), "init");
}

// --- Autorelease pools: a stack per thread ---

struct PoolData : objects::Payload {
  std::vector<id> objects;
};
thread_local std::vector<id> poolStack;

void drainPool(id pool) {
  auto* data = objects::payload<PoolData>(pool);
  if (!data) return;
  // Objects released here may autorelease others into this same pool: drain until empty.
  while (!data->objects.empty()) {
    std::vector<id> batch;
    batch.swap(data->objects);
    for (id o : batch) objc::release(o);
  }
}

id objAutorelease(id self, SEL) {
  if (objects::isClassObject(self)) return self;
  // Without a pool the object stays alive for good, as on the platform.
  if (poolStack.empty()) return self;
  if (auto* data = objects::payload<PoolData>(poolStack.back())) data->objects.push_back(self);
  return self;
}

id poolAlloc(id self, SEL) {
  return objects::allocate(reinterpret_cast<Class>(self), new PoolData);
}
id poolInit(id self, SEL) {
  poolStack.push_back(self);
  return self;
}
void poolRelease(id self, SEL) {
  // Pools above this one go first, as when the inner scopes end. Each pool stays on the stack
  // while it drains, so what its objects autorelease on the way out lands in it too.
  if (std::find(poolStack.begin(), poolStack.end(), self) != poolStack.end()) {
    for (;;) {
      id top = poolStack.back();
      drainPool(top);
      poolStack.pop_back();
      if (top == self) break;
      objDealloc(top, nullptr);
    }
  } else {
    drainPool(self);
  }
  objDealloc(self, nullptr);
}
id poolRetainIgnored(id self, SEL) {
  return self;  // a pool is never retained or autoreleased
}
void poolAddObject(id, SEL, id object) {
  objAutorelease(object, nullptr);
}

}  // namespace

void leaveUnregistered(const std::set<std::string>& classNames) {
  std::lock_guard<std::mutex> lock(leftOutMutex());
  leftOut().insert(classNames.begin(), classNames.end());
}

bool isLeftUnregistered(const std::string& className) {
  std::lock_guard<std::mutex> lock(leftOutMutex());
  return leftOut().count(className) > 0;
}

std::map<std::string, long> liveInstances() {
  std::lock_guard<std::mutex> lock(liveMutex());
  std::map<std::string, long> out;
  for (const auto& [name, n] : liveCounts()) {
    if (n != 0) out.emplace(name, n);
  }
  return out;
}

namespace objects {

Payload** payloadSlot(id object) {
  if (!object || payloadOffset < 0 || isClassObject(object)) return nullptr;
  if (!objc::isKindOf(object, "NSObject")) return nullptr;
  return reinterpret_cast<Payload**>(reinterpret_cast<char*>(object) + payloadOffset);
}

id allocate(Class cls, Payload* data) {
  bool derived = false;
  Class root = objc_getClass("NSObject");
  for (Class c = cls; c && root && !derived; c = class_getSuperclass(c)) derived = c == root;
  if (!derived || retainCountOffset < 0) {
    delete data;
    return nil;
  }
  id object = class_createInstance(cls, 0);
  if (!object) {
    delete data;
    return nil;
  }
  *reinterpret_cast<long*>(reinterpret_cast<char*>(object) + retainCountOffset) = 1;
  *reinterpret_cast<Payload**>(reinterpret_cast<char*>(object) + payloadOffset) = data;
  countLive(cls, +1);
  return object;
}

id autoreleased(Class cls, Payload* data) {
  return objc::autorelease(allocate(cls, data));
}

static void registerPool() {
  if (isLeftUnregistered("NSAutoreleasePool")) return;
  objc::ClassBuilder b("NSAutoreleasePool", objc_getClass("NSObject"));
  using namespace objc::enc;
  b.method("init", guardedImp<&poolInit>(), kObject);
  b.method("release", guardedImp<&poolRelease>(), kVoid);
  b.method("drain", guardedImp<&poolRelease>(), kVoid);
  b.method("retain", guardedImp<&poolRetainIgnored>(), kObject);
  b.method("autorelease", guardedImp<&poolRetainIgnored>(), kObject);
  b.classMethod("alloc", guardedImp<&poolAlloc>(), kObject);
  b.classMethod("addObject:", guardedImp<&poolAddObject>(), kVoidObject);
  b.done();
}

Class registerObject() {
  if (Class existing = objc_getClass("NSObject")) return existing;
  objc::ClassBuilder b("NSObject", Nil);
  // On GCC's runtime a root class declares `isa` itself.
  b.ivar<Class>("isa", "#").ivar<long>("_retainCount", "l").ivar<void*>("_payload", "^v");
  using namespace objc::enc;
  // Instance methods. The root metaclass's superclass is not NSObject on GCC's runtime, so the
  // methods that class objects answer too are added to the metaclass as well.
  struct Entry {
    const char* selector;
    IMP imp;
    const char* types;
  };
  const Entry shared[] = {
      {"retain", guardedImp<&objRetain>(), kObject},
      {"release", guardedImp<&objRelease>(), kVoid},
      {"autorelease", guardedImp<&objAutorelease>(), kObject},
      {"retainCount", guardedImp<&objRetainCount>(), kUnsignedLong},
      {"class", guardedImp<&objClass>(), "#@:"},
      {"superclass", guardedImp<&objSuperclass>(), "#@:"},
      {"isKindOfClass:", guardedImp<&objIsKindOfClass>(), OMBRIX2_ENC_BOOL "@:#"},
      {"isMemberOfClass:", guardedImp<&objIsMemberOfClass>(), OMBRIX2_ENC_BOOL "@:#"},
      {"respondsToSelector:", guardedImp<&objRespondsToSelector>(), OMBRIX2_ENC_BOOL "@::"},
      {"description", guardedImp<&objDescription>(), kObject},
      {"isEqual:", guardedImp<&objIsEqual>(), kBoolObject},
      {"hash", guardedImp<&objHash>(), kUnsignedLong},
      {"self", guardedImp<&objSelf>(), kObject},
  };
  for (const Entry& e : shared) {
    b.method(e.selector, e.imp, e.types);
    b.classMethod(e.selector, e.imp, e.types);
  }
  b.method("init", guardedImp<&objInit>(), kObject);
  b.method("dealloc", guardedImp<&objDealloc>(), kVoid);
  b.classMethod("alloc", guardedImp<&clsAlloc>(), kObject);
  b.classMethod("allocWithZone:", guardedImp<&clsAllocWithZone>(), "@@:^v");
  b.classMethod("new", guardedImp<&clsNew>(), kObject);
  Class cls = b.done();
  if (cls) {
    retainCountOffset = ivar_getOffset(class_getInstanceVariable(cls, "_retainCount"));
    payloadOffset = ivar_getOffset(class_getInstanceVariable(cls, "_payload"));
  }
  registerPool();
  return cls;
}

}  // namespace objects
}  // namespace sim
