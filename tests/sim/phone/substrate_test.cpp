// Substrate's MSHookMessageEx on GCC's runtime: it changes the hooked class alone.
#include <gtest/gtest.h>

#include "objc/bridge.h"
#include "sim/foundation.h"
#include "sim/phone/phone.h"

namespace {

// The fixed answers 1 and 2 tell which implementation a message reached.
int answerBase(id, SEL) {
  return 1;
}
int answerSub(id, SEL) {
  return 2;
}
// MSHookMessageEx fills this through its last argument. hooked() calls through it, so it has to be
// set before a hooked message is sent.
IMP previous = nullptr;
// Adds 100 to the earlier answer, so one number shows that the hook ran and what it called: 101
// means answerBase, 102 means answerSub.
int hooked(id self, SEL cmd) {
  return 100 + objc::implementationAs<int (*)(id, SEL)>(previous)(self, cmd);
}

// HookBase answers `answer` and `own`; HookSub inherits `answer` and overrides `own`.
void makeClasses() {
  sim::registerFoundation();
  objc::ClassBuilder base("HookBase", objc::cls("NSObject"));
  base.method("answer", objc::imp(&answerBase), objc::enc::kInt);
  base.method("own", objc::imp(&answerBase), objc::enc::kInt);
  Class b = base.done();
  objc::ClassBuilder sub("HookSub", b);
  sub.method("own", objc::imp(&answerSub), objc::enc::kInt);
  sub.done();
}

// "new" hands back an owned object, which `o` adopts and holds until the answer is in.
int ask(const char* cls, const char* selector) {
  objc::Owned o = objc::Owned::adopt(objc::send(objc::cls(cls), "new"));
  return objc::send<int>(o.get(), selector);
}

TEST(Substrate, HookingAnInheritedMethodLeavesTheSuperclassAlone) {
  makeClasses();
  MSHookMessageEx(objc::cls("HookSub"), objc::sel("answer"), objc::imp(&hooked), &previous);
  // HookSub has no `answer` of its own, so the inherited implementation is what comes back.
  EXPECT_EQ(previous, objc::imp(&answerBase));
  EXPECT_EQ(ask("HookSub", "answer"), 101);
  EXPECT_EQ(ask("HookBase", "answer"), 1);
}

TEST(Substrate, HookingAnOwnMethodKeepsItAsThePreviousOne) {
  makeClasses();
  MSHookMessageEx(objc::cls("HookSub"), objc::sel("own"), objc::imp(&hooked), &previous);
  EXPECT_EQ(previous, objc::imp(&answerSub));
  EXPECT_EQ(ask("HookSub", "own"), 102);
  EXPECT_EQ(ask("HookBase", "own"), 1);
}

TEST(Substrate, NothingToHookLeavesNoPreviousImplementation) {
  makeClasses();
  // Starts non-null, so the check below proves that the call cleared the slot.
  IMP slot = objc::imp(&answerBase);
  MSHookMessageEx(objc::cls("HookSub"), objc::sel("missing"), objc::imp(&hooked), &slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(objc::responds(objc::cls("HookSub"), objc::sel("missing")));
  MSHookMessageEx(Nil, objc::sel("own"), objc::imp(&hooked), &slot);  // no class: no effect
}

}  // namespace
