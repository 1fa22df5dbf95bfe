// The main run loop and its timers: NSRunLoop (currentRunLoop, mainRunLoop) and NSObject's
// delayed perform (performSelector:withObject:afterDelay:). The program has one thread, so the
// current run loop is the main one. Time passes only when the program moves the clock; the
// timers due by then fire on the way, in order of due time, each seeing the clock at its due time.
#include <algorithm>
#include <vector>

#include "sim/foundation.h"
#include "sim/foundation/objects.h"

namespace sim {
namespace {

using objects::guardedImp;

struct Timer {
  double due = 0;
  unsigned long order = 0;  // timers due at the same time fire in the order they were made
  id target = nil;          // retained until it has fired
  SEL selector = nullptr;
  id argument = nil;  // retained until it has fired
};

std::vector<Timer>& timers() {
  static auto* all = new std::vector<Timer>;  // never destroyed: reachable to the end
  return *all;
}

void performAfterDelay(id self, SEL, SEL selector, id argument, double delay) {
  static unsigned long made = 0;
  if (!selector) return;
  // A delay that is not a number fires at once, as a negative one does.
  const double wait = delay > 0 ? delay : 0;
  timers().push_back(
      {clockNow() + wait, made++, objc::retain(self), selector, objc::retain(argument)});
}

id runLoopShared(id self, SEL) {
  static id loop = objects::allocate(reinterpret_cast<Class>(self), nullptr);
  return loop;
}

// The earliest timer due by `time`; timers().end() when none is.
std::vector<Timer>::iterator nextDue(double time) {
  auto& all = timers();
  auto first = std::min_element(all.begin(), all.end(), [](const Timer& a, const Timer& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  });
  return first != all.end() && first->due <= time ? first : all.end();
}

void fire(const Timer& timer) {
  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  objc::guarded([&] { objc::send<void>(timer.target, timer.selector, timer.argument); });
  objc::release(pool);
  objc::release(timer.target);
  objc::release(timer.argument);
}

}  // namespace

void moveClockTo(double time) {
  for (auto it = nextDue(time); it != timers().end(); it = nextDue(time)) {
    const Timer timer = *it;
    timers().erase(it);
    if (timer.due > clockNow()) objects::setClock(timer.due);
    fire(timer);
  }
  objects::setClock(time);
}

std::vector<PendingTimer> pendingTimers() {
  std::vector<Timer> all = timers();
  std::sort(all.begin(), all.end(), [](const Timer& a, const Timer& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  });
  std::vector<PendingTimer> out;
  for (const Timer& t : all) {
    out.push_back({t.due, class_getName(object_getClass(t.target)), sel_getName(t.selector)});
  }
  return out;
}

namespace objects {

void registerRunLoop() {
  if (isLeftUnregistered("NSRunLoop")) return;  // a system without it has no delayed perform
  objc::ClassBuilder b("NSRunLoop", objc_getClass("NSObject"));
  b.classMethod("currentRunLoop", guardedImp<&runLoopShared>(), objc::enc::kObject);
  b.classMethod("mainRunLoop", guardedImp<&runLoopShared>(), objc::enc::kObject);
  b.done();
  class_addMethod(objc_getClass("NSObject"),
                  sel_registerName("performSelector:withObject:afterDelay:"),
                  guardedImp<&performAfterDelay>(), "v@::@d");
}

}  // namespace objects
}  // namespace sim
