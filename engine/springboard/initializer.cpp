// The library's load-time initializer and the method implementations it installs on
// SpringBoard's SBUIController: the unread-change handler `log:`, the run loop's call when the
// wait before a reply ends, and the launch hook that replaces `finishLaunching`.
#include "engine/engine.h"
#include "engine/reply_wait.h"
#include "engine/springboard/objc_host.h"
#include "objc/bridge.h"
#include "objc/frameworks.h"
#include "objc/platform.h"
#include "settings/settings.h"

namespace engine::springboard {

namespace classes = objc::classes;
namespace msg = objc::msg;

// SpringBoard's own finishLaunching, filled once by MSHookMessageEx at load time.
static IMP previousFinishLaunching = nullptr;

static void handleLog(id self, SEL /*cmd*/, id notification) noexcept {
  objc::guarded([&] {
    ObjcHost host(self);
    settings::Store store(settings::settingsPath(host.root()));
    handleUnreadChange(host, store, notification);
  });
}

// `wait` is what ObjcHost::startWait handed the run loop: the sender address and the start.
static void replyWaitEnded(id self, SEL /*cmd*/, id wait) noexcept {
  objc::guarded([&] {
    const std::vector<id> held =
        objc::elements(objc::isKindOf(wait, classes::NSArray) ? wait : id{nullptr});
    if (held.size() != 2 || !objc::isKindOf(held[0], classes::NSString) ||
        !objc::isKindOf(held[1], classes::NSDate)) {
      return;
    }
    ObjcHost host(self);
    settings::Store store(settings::settingsPath(host.root()));
    endWait(host, store, objc::toString(held[0]), objc::secondsOf(held[1]));
  });
}

static void finishLaunching(id self, SEL cmd) noexcept {
  objc::guarded([&] {
    objc::Owned pool = objc::newObject(classes::NSAutoreleasePool);
    ObjcHost host;
    const std::string root = host.root();
    settings::Store store(settings::settingsPath(root));
    launch(host, store, settings::defaultsPath(root), self);
  });
  if (IMP previous = previousFinishLaunching) {
    objc::guarded([&] { objc::call<void (*)(id, SEL), void>(previous, self, cmd); });
  }
}

}  // namespace engine::springboard

// Runs when the loader loads the library: adds `log:` to SBUIController and hooks its
// finishLaunching. In a process without that class it does nothing.
extern "C" __attribute__((constructor, visibility("default"))) void Ombrix2Initialize() noexcept {
  objc::guarded([] {
    namespace msg = objc::msg;
    Class controller = objc::classes::SBUIController;
    if (!controller) return;
    class_addMethod(controller, msg::log_, objc::imp(&engine::springboard::handleLog),
                    msg::log_.types());
    class_addMethod(controller, msg::ob2ReplyWaitEnded_,
                    objc::imp(&engine::springboard::replyWaitEnded),
                    msg::ob2ReplyWaitEnded_.types());
    if (MSHookMessageEx) {
      MSHookMessageEx(controller, msg::finishLaunching,
                      objc::imp(&engine::springboard::finishLaunching),
                      &engine::springboard::previousFinishLaunching);
    }
  });
}
