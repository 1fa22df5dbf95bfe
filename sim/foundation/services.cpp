// The process-wide services: the root, the clock, the log, notifications, the file manager and
// bundles; and the registration of the whole Foundation.
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <vector>

#include "base/calendar.h"
#include "sim/foundation.h"
#include "sim/foundation/objects.h"

namespace sim {
namespace {

using objects::guardedImp;
using objects::payload;
using objects::Payload;

// One mutex guards the root, the log sink and the clock. It is not recursive, so code that holds
// it must not call root(), clockNow(), setClock() or currentLogSink(), which lock it again.
std::mutex& stateMutex() {
  static std::mutex m;
  return m;
}
std::string& rootText() {
  static std::string r = "/";
  return r;
}
std::function<void(const std::string&)>& logSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}
// The one number has two meanings, and `fixed` tells which. With fixed set, 60 is the reading
// itself; otherwise clockNow() adds 60 to the real time.
struct Clock {
  bool fixed = false;
  double seconds = 0;  // fixed: the time; otherwise how far ahead of the real time
};
Clock& clockState() {
  static Clock c;
  return c;
}

// One text per thread, so a failure on one thread does not replace the reason another is about to
// read. A successful load leaves the old text in place.
std::string& lastLoadErrorText() {
  static thread_local std::string text;
  return text;
}
void setLoadError(std::string text) {
  lastLoadErrorText() = std::move(text);
}

// --- NSNotification ---

struct NotificationData : Payload {
  id name = nil;    // retained
  id object = nil;  // retained
  ~NotificationData() override {
    objc::release(name);
    objc::release(object);
  }
};

// Returns a reference that the caller owns. The copied name and the retained object belong to the
// payload, whose destructor gives them back, also when allocate() deletes it because
// NSNotification is left out; the result is then nil.
id newNotification(id name, id object) {
  auto* d = new NotificationData;
  d->name = objc::send<id>(name, "copy");
  d->object = objc::retain(object);
  return objects::allocate(objc_getClass("NSNotification"), d);
}
id noteWithNameObject(id, SEL, id name, id object) {
  return objc::autorelease(newNotification(name, object));
}
id noteName(id self, SEL) {
  auto* d = payload<NotificationData>(self);
  return d ? d->name : nil;
}
id noteObject(id self, SEL) {
  auto* d = payload<NotificationData>(self);
  return d ? d->object : nil;
}

// --- NSNotificationCenter ---

struct Registration {
  id observer;  // not retained, as on the platform
  SEL selector;
  // Set for a nil name, which keeps "any name" apart from a registration for a name whose text is
  // empty.
  bool anyName;
  std::string name;
  id object;  // not retained; nil: from any sender
};
struct CenterData : Payload {
  std::mutex mutex;
  std::vector<Registration> registrations;
};

// Finds or makes the one instance of a class. The lock spans lookup and creation, so two threads
// that ask at once get the same object. The map keeps the reference from allocate(), and callers
// do not own what they get. A class left out gives nil, and nothing is stored.
id sharedInstance(const char* className, Payload* (*make)()) {
  static std::mutex m;
  // Alive for the whole process (never destroyed, so still reachable at exit).
  static auto* instances = new std::map<std::string, id>;
  std::lock_guard<std::mutex> lock(m);
  auto it = instances->find(className);
  if (it != instances->end()) return it->second;
  Class cls = objc_getClass(className);
  if (!cls) return nil;
  id instance = objects::allocate(cls, make());
  instances->emplace(className, instance);
  return instance;
}

id centerDefault(id, SEL) {
  return sharedInstance("NSNotificationCenter",
                        [] { return static_cast<Payload*>(new CenterData); });
}
void centerAddObserver(id self, SEL, id observer, SEL selector, id name, id object) {
  auto* d = payload<CenterData>(self);
  if (!d || !observer || !selector) return;
  std::lock_guard<std::mutex> lock(d->mutex);
  d->registrations.push_back({observer, selector, name == nil, objc::toString(name), object});
}
void centerRemoveObserverNameObject(id self, SEL, id observer, id name, id object) {
  auto* d = payload<CenterData>(self);
  if (!d || !observer) return;
  const std::string text = objc::toString(name);
  std::lock_guard<std::mutex> lock(d->mutex);
  std::vector<Registration> kept;
  for (const Registration& r : d->registrations) {
    // A nil name or object in the call matches whatever was registered. A given name does not take
    // out a registration for any name: an observer added with name nil survives a removal for "A"
    // and goes with one where both are nil. The object works the same way.
    const bool match = r.observer == observer && (name == nil || (!r.anyName && r.name == text)) &&
                       (object == nil || r.object == object);
    if (!match) kept.push_back(r);
  }
  d->registrations.swap(kept);
}
void centerRemoveObserver(id self, SEL, id observer) {
  centerRemoveObserverNameObject(self, nullptr, observer, nil, nil);
}
// Delivers synchronously, on the posting thread, to every matching registration in the order
// of registration; an observer registered twice is called twice.
void centerPost(id self, SEL, id notification) {
  auto* d = payload<CenterData>(self);
  if (!d || !notification) return;
  const std::string name = objc::toString(objc::send<id>(notification, "name"));
  id object = objc::send<id>(notification, "object");
  // Targets are copied out first and messaged after the lock is gone, because a handler may itself
  // add observers or post again, which would deadlock on this mutex. Registrations added by a
  // handler count from the next post.
  std::vector<Registration> targets;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const Registration& r : d->registrations) {
      if ((r.anyName || r.name == name) && (r.object == nil || r.object == object)) {
        targets.push_back(r);
      }
    }
  }
  for (const Registration& r : targets) objc::send<void>(r.observer, r.selector, notification);
}
void centerPostNameObject(id self, SEL, id name, id object) {
  // The note is owned here and released after delivery; that works because centerPost() returns
  // once the handlers have run. A handler that wants to keep the note must retain it.
  id note = newNotification(name, object);
  centerPost(self, nullptr, note);
  objc::release(note);
}

// --- NSFileManager ---

struct NoData : Payload {};

id fileManagerDefault(id, SEL) {
  return sharedInstance("NSFileManager", [] { return static_cast<Payload*>(new NoData); });
}
BOOL fmFileExists(id, SEL, id path) {
  const std::string p = objc::toString(path);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 ? YES : NO;
}
BOOL fmCopyItem(id, SEL, id from, id to, id* error) {
  // There is no error object in this Foundation; the answer alone tells the outcome.
  if (error) *error = nil;
  const std::string src = objc::toString(from);
  const std::string dst = objc::toString(to);
  if (src.empty() || dst.empty()) return NO;
  std::error_code ec;
  // When the check itself fails, ec is set and the copy is refused too, since it cannot be known
  // whether something would be overwritten.
  if (std::filesystem::exists(dst, ec) || ec) return NO;  // never over an existing item
  std::filesystem::copy(src, dst, std::filesystem::copy_options::recursive, ec);
  if (ec) {
    // A partial copy is removed, otherwise the next attempt would find the target existing and be
    // refused.
    std::filesystem::remove_all(dst, ec);
    return NO;
  }
  return YES;
}

// --- NSBundle ---

struct BundleData : Payload {
  std::string path;
  bool triedLoad = false;
  void* handle = nullptr;  // never closed: the classes it registers stay in the runtime
  id info = nil;           // retained Info.plist dictionary, or nil
  ~BundleData() override { objc::release(info); }
};

// The path's text is the key, so trailing slashes go first: "/a/b/" and "/a/b" give one object,
// and "/" itself stays. The path must be a directory at each call, even when its bundle is already
// known. The map owns the bundle.
id bundleWithPath(id, SEL, id path) {
  std::string p = objc::toString(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::error_code ec;
  if (p.empty() || !std::filesystem::is_directory(p, ec)) return nil;
  // One bundle object per path for the life of the process, as on the platform.
  static std::mutex m;
  static auto* bundles = new std::map<std::string, id>;  // never destroyed
  std::lock_guard<std::mutex> lock(m);
  auto it = bundles->find(p);
  if (it != bundles->end()) return it->second;
  auto* d = new BundleData;
  d->path = p;
  id bundle = objects::allocate(objc_getClass("NSBundle"), d);
  if (bundle) bundles->emplace(p, bundle);
  return bundle;
}
BundleData* bundleOf(id self) {
  return payload<BundleData>(self);
}
id bundlePath(id self, SEL) {
  auto* d = bundleOf(self);
  return d ? objects::makeString(d->path) : nil;
}
id bundleInfo(id self, SEL) {
  auto* d = bundleOf(self);
  if (!d) return nil;
  // Read on first use and kept. When the file gives no dictionary, info stays nil and the next
  // call reads it again.
  if (!d->info) {
    d->info = objc::retain(objc::send<id>(
        objc_getClass("NSDictionary"),
        "dictionaryWithContentsOfFile:", objects::makeString(d->path + "/Info.plist")));
  }
  return d->info;
}
id bundleInfoValue(id self, SEL, id key) {
  return objc::send<id>(bundleInfo(self, nullptr), "objectForKey:", key);
}
id bundleIdentifier(id self, SEL) {
  return bundleInfoValue(self, nullptr, objects::makeString("CFBundleIdentifier"));
}
BOOL bundleLoad(id self, SEL) {
  auto* d = bundleOf(self);
  if (!d) return NO;
  if (d->triedLoad) return d->handle ? YES : NO;
  // Set before loading, so that code which runs during the load and sends load to this bundle gets
  // NO at once instead of loading again.
  d->triedLoad = true;
  const std::string exe =
      objc::toString(bundleInfoValue(self, nullptr, objects::makeString("CFBundleExecutable")));
  if (exe.empty()) {
    setLoadError("bundle " + d->path + " names no CFBundleExecutable in its Info.plist");
    return NO;
  }
  d->handle = loadLibrary(d->path + "/" + exe);
  return d->handle ? YES : NO;
}
BOOL bundleIsLoaded(id self, SEL) {
  auto* d = bundleOf(self);
  return d && d->handle ? YES : NO;
}
Class bundlePrincipalClass(id self, SEL) {
  // The class exists in the runtime once the executable that registers it has been loaded, so the
  // load comes before the lookup. A failed load, a missing name and an unknown class give Nil
  // alike.
  if (!bundleLoad(self, nullptr)) return Nil;
  const std::string name =
      objc::toString(bundleInfoValue(self, nullptr, objects::makeString("NSPrincipalClass")));
  return name.empty() ? Nil : objc_getClass(name.c_str());
}
id bundlePathForResource(id self, SEL, id name, id type) {
  auto* d = bundleOf(self);
  if (!d || !name) return nil;
  std::string file = d->path + "/" + objc::toString(name);
  const std::string ext = objc::toString(type);
  // The type may come with or without its dot: "icon" with "png" or ".png" gives "icon.png"; an
  // empty type leaves the name as it is.
  if (!ext.empty()) file += (ext[0] == '.' ? "" : ".") + ext;
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? objects::makeString(file) : nil;
}

}  // namespace

std::string lastLoadError() {
  return lastLoadErrorText();
}

void* loadLibrary(const std::string& path) {
  // RTLD_NOW binds the functions at once, so a missing symbol fails here, with a reason, and not
  // at some later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    // dlerror() describes the latest failure and clears it, so it is called once and its text
    // copied before another dl call.
    const char* why = ::dlerror();
    setLoadError(why ? why : ("cannot load " + path));
  }
  return handle;
}

void setRoot(const std::string& r) {
  std::lock_guard<std::mutex> lock(stateMutex());
  // Kept with a final slash so that relative paths can be appended: "" gives "/", "/sdk" gives
  // "/sdk/", and "/sdk/" stays.
  rootText() = r.empty() ? "/" : (r.back() == '/' ? r : r + "/");
}
const std::string& root() {
  std::lock_guard<std::mutex> lock(stateMutex());
  return rootText();
}

void setLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(stateMutex());
  logSink() = std::move(sink);
}

static double realSecondsSinceReferenceDate() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() -
         static_cast<double>(base::kReferenceFromEpoch);
}

void fixClock(double secondsSinceReferenceDate) {
  std::lock_guard<std::mutex> lock(stateMutex());
  clockState() = {true, secondsSinceReferenceDate};
}
void advanceClock(double seconds) {
  // A fixed clock moves by `seconds`; the real one runs that much ahead from now on.
  std::lock_guard<std::mutex> lock(stateMutex());
  clockState().seconds += seconds;
}
double clockNow() {
  std::lock_guard<std::mutex> lock(stateMutex());
  const Clock& c = clockState();
  return c.fixed ? c.seconds : realSecondsSinceReferenceDate() + c.seconds;
}

void objects::setClock(double time) {
  std::lock_guard<std::mutex> lock(stateMutex());
  Clock& c = clockState();
  // For the real clock the difference is stored: with a real reading of 1000, setClock(1060)
  // stores 60 and clockNow() goes on from 1060. The real time is read directly because clockNow()
  // would lock stateMutex() a second time.
  c.seconds = c.fixed ? time : time - realSecondsSinceReferenceDate();
}

namespace objects {

// Gives a copy, so that NSLog() calls the sink with the mutex free; a sink may then read the clock
// or replace itself.
std::function<void(const std::string&)> currentLogSink() {
  std::lock_guard<std::mutex> lock(stateMutex());
  return logSink();
}

void registerServices() {
  using namespace objc::enc;
  // NSObject must be registered by now, as the superclass of the classes below. One that is left
  // out is not built, and the functions that make its objects then give nil.
  Class root = objc_getClass("NSObject");
  if (!isLeftUnregistered("NSNotification")) {
    objc::ClassBuilder b("NSNotification", root);
    b.classMethod("notificationWithName:object:", guardedImp<&noteWithNameObject>(),
                  kObjectObjectObject);
    b.method("name", guardedImp<&noteName>(), kObject);
    b.method("object", guardedImp<&noteObject>(), kObject);
    b.done();
  }
  if (!isLeftUnregistered("NSNotificationCenter")) {
    objc::ClassBuilder b("NSNotificationCenter", root);
    b.classMethod("defaultCenter", guardedImp<&centerDefault>(), kObject);
    b.method("addObserver:selector:name:object:", guardedImp<&centerAddObserver>(), "v@:@:@@");
    b.method("removeObserver:", guardedImp<&centerRemoveObserver>(), kVoidObject);
    b.method("removeObserver:name:object:", guardedImp<&centerRemoveObserverNameObject>(),
             "v@:@@@");
    b.method("postNotification:", guardedImp<&centerPost>(), kVoidObject);
    b.method("postNotificationName:object:", guardedImp<&centerPostNameObject>(),
             kVoidObjectObject);
    b.done();
  }
  if (!isLeftUnregistered("NSFileManager")) {
    objc::ClassBuilder b("NSFileManager", root);
    b.classMethod("defaultManager", guardedImp<&fileManagerDefault>(), kObject);
    b.method("fileExistsAtPath:", guardedImp<&fmFileExists>(), kBoolObject);
    b.method("copyItemAtPath:toPath:error:", guardedImp<&fmCopyItem>(), OMBRIX2_ENC_BOOL "@:@@^@");
    b.done();
  }
  if (!isLeftUnregistered("NSBundle")) {
    objc::ClassBuilder b("NSBundle", root);
    b.classMethod("bundleWithPath:", guardedImp<&bundleWithPath>(), kObjectObject);
    b.method("bundlePath", guardedImp<&bundlePath>(), kObject);
    b.method("infoDictionary", guardedImp<&bundleInfo>(), kObject);
    b.method("objectForInfoDictionaryKey:", guardedImp<&bundleInfoValue>(), kObjectObject);
    b.method("bundleIdentifier", guardedImp<&bundleIdentifier>(), kObject);
    b.method("load", guardedImp<&bundleLoad>(), kBoolVoid);
    b.method("isLoaded", guardedImp<&bundleIsLoaded>(), kBoolVoid);
    b.method("principalClass", guardedImp<&bundlePrincipalClass>(), "#@:");
    b.method("pathForResource:ofType:", guardedImp<&bundlePathForResource>(), kObjectObjectObject);
    b.done();
  }
}

}  // namespace objects

void registerFoundation() {
  static std::once_flag once;
  std::call_once(once, [] {
    // NSObject comes first, since the other classes derive from it; without it nothing else is
    // registered. call_once makes later calls, also from other threads, return without registering
    // again.
    if (!objects::registerObject()) return;
    objects::registerValues();
    objects::registerCollections();
    objects::registerServices();
    objects::registerRunLoop();
  });
}

}  // namespace sim

extern "C" {

void NSLog(id format, ...) {
  try {
    va_list args;
    va_start(args, format);
    std::string line;
    // The inner try lets va_end run on the failing path too; the outer one keeps what a sink
    // throws from the C caller.
    try {
      line = sim::objects::formatObjects(objc::toString(format), args);
    } catch (...) {
      va_end(args);
      return;
    }
    va_end(args);
    const std::function<void(const std::string&)> sink = sim::objects::currentLogSink();
    if (sink) {
      sink(line);
    } else {
      std::cerr << line << "\n";
    }
  } catch (...) {
  }
}

id NSOpenStepRootDirectory(void) {
  return objc::guardedOr<id>(nil, [] { return objc::string(sim::root()); });
}
}
