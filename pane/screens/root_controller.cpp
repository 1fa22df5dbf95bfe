// OBSettingsListController, the root pane: the rows of "Ombrix", rebuilt whenever the view
// loads or comes back into view, and the values and titles of the current-reply row.
#include "objc/bridge.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {

// The class whose superclass sendSuper starts from, set once at registration. Taking it from the
// receiver instead would make a handler call itself again if the receiver belonged to a subclass.
Class gClass = Nil;

id specifiers(id self, SEL) noexcept {
  return objc::guardedOr<id>(nullptr, [self] { return loadCachedSpecifiers(self, "Ombrix"); });
}

// The two steps are guarded separately, so the keyboard is still dismissed when the framework's
// own handling throws.
void returnKeyPressed(id self, SEL, id object) noexcept {
  objc::guarded([&] { objc::sendSuper<void>(gClass, self, msg::_returnKeyPressed_, object); });
  objc::guarded(dismissKeyboard);
}

// The rows are reloaded before the superclass sets up the view, and a failed reload does not keep
// the superclass from running.
void viewDidLoad(id self, SEL) noexcept {
  objc::guarded([self] { objc::reloadSpecifiers(self); });
  objc::guarded([self] { objc::sendSuper<void>(gClass, self, msg::viewDidLoad); });
}

void viewWillAppear(id self, SEL, BOOL animated) noexcept {
  appearAfterReload(gClass, self, animated);
}

// The standard rows' values are stored by the framework, into a seeded file.
void setPreferenceValue(id self, SEL, id value, id specifier) noexcept {
  objc::guarded([&] { setPreferenceAfterSeeding(gClass, self, value, specifier); });
}

// The observer is removed while the object is still whole, since the notification center could
// otherwise message a freed screen. The superclass call must come last because self is gone after
// it, and it has its own guard so that a failure in the removal cannot skip it and leak the
// object.
void dealloc(id self, SEL) noexcept {
  objc::guarded([self] {
    id center = objc::send<id>(classes::NSNotificationCenter, msg::defaultCenter);
    objc::send<void>(center, msg::removeObserver_, self);
  });
  objc::guarded([self] { objc::sendSuper<void>(gClass, self, msg::dealloc); });
}

}  // namespace

// Must run before a screen of this class is created. When the base class is missing, nothing is
// registered and gClass stays Nil.
void registerListController() {
  Class base = classes::PSListController;
  if (!base) return;
  gClass = objc::ClassBuilder("OBSettingsListController", base)
               .method(msg::specifiers, objc::imp(specifiers))
               .method(msg::_returnKeyPressed_, objc::imp(returnKeyPressed))
               .method(msg::viewDidLoad, objc::imp(viewDidLoad))
               .method(msg::viewWillAppear_, objc::imp(viewWillAppear))
               .method(msg::getDataArray_, objc::imp(getDataArray))
               .method(msg::getTitleArray_, objc::imp(getTitleArray))
               .method(msg::scheduleSummary_, objc::imp(scheduleSummary))
               .method(msg::setPreferenceValue_specifier_, objc::imp(setPreferenceValue))
               .method(msg::replyWaitValues_, objc::imp(replyWaitValues))
               .method(msg::replyWaitTitles_, objc::imp(replyWaitTitles))
               .method(msg::dealloc, objc::imp(dealloc))
               .done();
}

}  // namespace pane::screen
