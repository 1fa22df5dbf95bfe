/*
 * Builds the screen, navigation, text field, alert and application classes of a small UIKit at run
 * time, and gives the simulator plain functions to act on them as a finger would. A navigation
 * controller keeps the stack of screens, runs their loading and appearing hooks and then tells the
 * observer. The shared application holds the one text field being edited; when the field resigns,
 * its text goes to its screen as a preference value. Shown alerts wait in a global list until
 * dismissed. registerUIKit comes before the rest, and teardown releases the global objects.
 */
#include "sim/uikit/uikit.h"

#include <algorithm>
#include <cstdarg>
#include <utility>
#include <vector>

#include "sim/foundation.h"
#include "sim/uikit/cells.h"
#include "sim/uikit/date_picker.h"
#include "sim/uikit/ivars.h"

namespace sim::uikit {
namespace {

using app::get;
using app::guarded;
using app::put;
using app::putRetained;

// Either callback may be empty, so callers test it before the call.
Observer& observer() {
  static Observer o;
  return o;
}

// Made by the first sharedApplication and owned here until teardown; it also owns the focused
// field.
id gSharedApplication = nullptr;

unsigned long countOf(id list) {
  return objc::send<unsigned long>(list, "count");
}

// Sends `action` to `target` with as many of (sender, event) as the method takes.
bool perform(id target, SEL action, id sender, id event) {
  if (!target || !action || !objc::responds(target, action)) return false;
  Method m = class_getInstanceMethod(object_getClass(target), action);
  // The count includes self and _cmd: a method named done has 2, done: has 3 and done:event: has
  // 4. Without a Method to ask, the action is sent with no arguments.
  const unsigned arguments = m ? method_getNumberOfArguments(m) : 2;
  if (arguments <= 2) {
    objc::send<void>(target, action);
  } else if (arguments == 3) {
    objc::send<void>(target, action, sender);
  } else {
    objc::send<void>(target, action, sender, event);
  }
  // True means that the action was sent; what the method itself returned is not looked at.
  return true;
}

// --- UIViewController -----------------------------------------------------------------------

Class viewControllerClass() {
  return objc::cls("UIViewController");
}

void vcSetTitle(id self, SEL, id title) {
  putRetained(self, "_title", title ? objc::string(objc::describe(title)) : nullptr);
  // The item keeps its own copy of the title. If it has not been made yet, vcNavigationItem fills
  // in the title when it creates it.
  objc::send<void>(get<id>(self, "_navigationItem"), "setTitle:", title);
}
id vcNavigationItem(id self, SEL) {
  if (id item = get<id>(self, "_navigationItem")) return item;
  // Owned releases the new item should setTitle: throw; take then hands that same reference to the
  // instance variable, so no extra retain is needed.
  objc::Owned item = objc::Owned::adopt(
      objc::send<id>(objc::send<id>(objc::cls("UINavigationItem"), "alloc"), "init"));
  objc::send<void>(item.get(), "setTitle:", get<id>(self, "_title"));
  put<id>(self, "_navigationItem", item.take());
  return get<id>(self, "_navigationItem");
}
// The screen's view, made when first asked for (the pickers a screen shows go into it).
id vcView(id self, SEL) {
  if (id view = get<id>(self, "_view")) return view;
  // Making the view does not send viewDidLoad or set _viewLoaded; both are navPush's work.
  put<id>(self, "_view", objc::send<id>(objc::send<id>(objc::cls("UIView"), "alloc"), "init"));
  return get<id>(self, "_view");
}
// Empty defaults: navPush sends these hooks to every screen it shows, and an overriding screen can
// call super.
void vcNothing(id, SEL) {}
void vcNothingBool(id, SEL, BOOL) {}
BOOL vcIsViewLoaded(id self, SEL) {
  // Reports whether navPush has loaded the screen, not whether _view exists.
  return get<unsigned char>(self, "_viewLoaded") ? YES : NO;
}
// _navigationController is left alone because the screen does not own it; the controller clears
// that pointer on pop and in its own dealloc.
void vcDealloc(id self, SEL) {
  app::clearRetained(self, "_title");
  app::clearRetained(self, "_navigationItem");
  app::clearRetained(self, "_view");
  objc::sendSuper<void>(viewControllerClass(), self, "dealloc");
}

// --- UINavigationItem -----------------------------------------------------------------------

void itemDealloc(id self, SEL) {
  app::clearRetained(self, "_title");
  app::clearRetained(self, "_leftBarButtonItem");
  app::clearRetained(self, "_rightBarButtonItem");
  objc::sendSuper<void>(objc::cls("UINavigationItem"), self, "dealloc");
}

// --- UIBarButtonItem ------------------------------------------------------------------------

// The platform's system items, by their numbers.
const char* systemItemTitle(int item) {
  static const char* const titles[] = {"Done", "Cancel", "Edit", "Save", "Add"};
  // The number is the index: 0 gives "Done" and 4 gives "Add", while 5 or -1 gives an empty title.
  if (item >= 0 && item < static_cast<int>(sizeof titles / sizeof titles[0])) return titles[item];
  return "";
}

id buttonInitSystem(id self, SEL, int systemItem, id target, SEL action) {
  put<int>(self, "_systemItem", systemItem);
  put<id>(self, "_target", target);  // the target is not retained: it holds the item
  put<SEL>(self, "_action", action);
  return self;
}
id buttonTitle(id self, SEL) {
  // A title of the item's own wins over the name of its system number.
  if (id title = get<id>(self, "_title")) return title;
  return objc::string(systemItemTitle(get<int>(self, "_systemItem")));
}
id buttonDescription(id self, SEL) {
  return objc::string("<UIBarButtonItem; title = " + objc::toString(buttonTitle(self, nullptr)) +
                      ">");
}
void buttonDealloc(id self, SEL) {
  app::clearRetained(self, "_title");
  objc::sendSuper<void>(objc::cls("UIBarButtonItem"), self, "dealloc");
}

// --- UINavigationController -----------------------------------------------------------------

id navInit(id self, SEL) {
  // The array comes back autoreleased, so it is retained here to last until navDealloc releases
  // it.
  put<id>(self, "_viewControllers",
          objc::retain(objc::send<id>(objc::cls("NSMutableArray"), "array")));
  return self;
}
id navInitWithRoot(id self, SEL, id root) {
  // The list has to exist first, since navPush gives up without one.
  navInit(self, nullptr);
  objc::send<void>(self, "pushViewController:animated:", root, static_cast<BOOL>(NO));
  return self;
}
id navTop(id self, SEL) {
  id list = get<id>(self, "_viewControllers");
  const unsigned long n = countOf(list);
  // The test for zero also keeps n - 1 from wrapping round to a huge unsigned index.
  return n ? objc::send<id>(list, "objectAtIndex:", n - 1) : nullptr;
}
void appeared(id screen) {
  if (observer().appeared) observer().appeared(screen);
}
// A screen that goes out of view ends its editing: the field resigns and hands its text over.
void endEditingOn(id screen) {
  id field = firstResponder();
  // Other screens' fields keep the focus. Resigning saves the text, unlike dropFocusOf, which
  // discards it.
  if (field && screen && fieldScreen(field) == screen) {
    objc::send<BOOL>(field, "resignFirstResponder");
  }
}
void navPush(id self, SEL, id screen, BOOL animated) {
  id list = get<id>(self, "_viewControllers");
  if (!objc::isKindOf(screen, "UIViewController") || !list) return;
  // Done while the old screen is still on top, so its text is saved before the new screen loads
  // and may read the setting.
  endEditingOn(navTop(self, nullptr));
  objc::send<void>(list, "addObject:", screen);
  // Set before the hooks run, so viewDidLoad can already reach the navigation controller. The
  // pointer is not a reference: the controller owns the screen through its list.
  put<id>(screen, "_navigationController", self);
  if (!get<unsigned char>(screen, "_viewLoaded")) {
    // Marked before the call, so the screen sees itself as loaded inside viewDidLoad. A screen
    // popped and pushed again skips this block and gets just viewWillAppear:.
    put<unsigned char>(screen, "_viewLoaded", 1);
    objc::send<void>(screen, "viewDidLoad");
  }
  objc::send<void>(screen, "viewWillAppear:", animated);
  // The observer hears last, when the screen has finished its own preparation.
  appeared(screen);
}
id navPop(id self, SEL, BOOL animated) {
  id list = get<id>(self, "_viewControllers");
  const unsigned long n = countOf(list);
  if (n < 2) return nullptr;  // the first screen stays
  id top = objc::send<id>(list, "objectAtIndex:", n - 1);
  // The popped screen outlives the call (the caller may be its own method), as on the phone.
  objc::autorelease(objc::retain(top));
  // The text is handed over while the screen is still in the list and can still reach its
  // navigation controller.
  endEditingOn(top);
  put<id>(top, "_navigationController", nullptr);
  objc::send<void>(list, "removeObjectAtIndex:", n - 1);
  // With three screens, n is 3: index 2 was removed and index 1 is the new top. It gets
  // viewWillAppear: again but not viewDidLoad, so that hook is its chance to refresh.
  id below = objc::send<id>(list, "objectAtIndex:", n - 2);
  objc::send<void>(below, "viewWillAppear:", animated);
  appeared(below);
  return top;
}
void navDealloc(id self, SEL) {
  id list = get<id>(self, "_viewControllers");
  for (id screen : objc::elements(list)) {
    // Drops the keyboard without saving: no preference value is sent to screens during the
    // teardown of their controller.
    dropFocusOf(screen);
    // A screen that others still hold would otherwise keep a pointer to the freed controller.
    put<id>(screen, "_navigationController", nullptr);
  }
  app::clearRetained(self, "_viewControllers");
  objc::sendSuper<void>(objc::cls("UINavigationController"), self, "dealloc");
}

// --- UIApplication --------------------------------------------------------------------------

id appShared(id, SEL) {
  if (!gSharedApplication) {
    gSharedApplication =
        objc::send<id>(objc::send<id>(objc::cls("UIApplication"), "alloc"), "init");
  }
  return gSharedApplication;
}
BOOL appSendAction(id, SEL, SEL action, id target, id sender, id event) {
  // No target means the field being edited. Sending resignFirstResponder to nil thus closes the
  // keyboard: perform finds the field, sees a method with 2 arguments and sends it bare.
  if (!target) target = firstResponder();
  return perform(target, action, sender, event) ? YES : NO;
}
void appDealloc(id self, SEL) {
  app::clearRetained(self, "_firstResponder");
  objc::sendSuper<void>(objc::cls("UIApplication"), self, "dealloc");
}

// --- UITextField ----------------------------------------------------------------------------

BOOL fieldIsFirst(id self, SEL) {
  return self && self == firstResponder() ? YES : NO;
}
BOOL fieldResign(id self, SEL) {
  // A field that has already lost the focus answers NO, so its text is not handed over twice.
  if (!self || self != firstResponder()) return NO;
  // The application's reference may be the last one, and the next line gives it up while self is
  // still needed.
  objc::Owned keep = objc::Owned::retainObject(self);
  // The focus is cleared before the screen's code runs. If setPreferenceValue:specifier: moves the
  // focus or asks the field to resign again, this resignation does not start over.
  app::clearRetained(gSharedApplication, "_firstResponder");
  id screen = get<id>(self, "_screen");
  id specifier = get<id>(self, "_specifier");
  // Held separately, so the same text reaches both the screen and the observer even if the
  // screen's method changes the field.
  objc::Owned text = objc::Owned::retainObject(get<id>(self, "_text"));
  objc::send<void>(screen, "setPreferenceValue:specifier:", text.get(), specifier);
  // The observer comes after the screen, so the value has been offered to the screen's setter by
  // then.
  if (screen && observer().editingEnded) observer().editingEnded(screen, specifier, text.get());
  return YES;
}
id fieldDescription(id self, SEL) {
  const std::string label = objc::toString(objc::send<id>(get<id>(self, "_specifier"), "name"));
  return objc::string("<UITextField; label = " + label + "; text = \"" +
                      objc::toString(get<id>(self, "_text")) + "\">");
}
// _screen is not released here, because focus stores it without a reference.
void fieldDealloc(id self, SEL) {
  app::clearRetained(self, "_text");
  app::clearRetained(self, "_specifier");
  objc::sendSuper<void>(objc::cls("UITextField"), self, "dealloc");
}

// --- UIAlertView ----------------------------------------------------------------------------

// The alerts on screen, oldest first: each holds a reference from its show to its dismissal.
id gAlerts = nullptr;

// The cancel button comes first, then the other titles up to the nil that ends them.
id alertInit(id self, SEL, id title, id message, id delegate, id cancelTitle, id otherTitle,
             ...) noexcept {
  // This method takes a variable number of arguments and is registered through objc::imp, not
  // guarded, so it has to catch exceptions itself.
  va_list others;
  va_start(others, otherTitle);
  try {
    putRetained(self, "_title", title ? objc::string(objc::describe(title)) : nullptr);
    putRetained(self, "_message", message ? objc::string(objc::describe(message)) : nullptr);
    put<id>(self, "_delegate", delegate);  // not retained, as on the platform
    put<id>(self, "_buttons", objc::retain(objc::send<id>(objc::cls("NSMutableArray"), "array")));
    id buttons = get<id>(self, "_buttons");
    if (cancelTitle) objc::send<void>(buttons, "addObject:", cancelTitle);
    // Position in the array is the button index. Cancel "No" with others "Yes", nil gives "No" 0
    // and "Yes" 1; with no cancel title, "Yes" is 0. The caller must end the titles with nil, as
    // nothing else stops the reading.
    for (id t = otherTitle; t; t = va_arg(others, id)) objc::send<void>(buttons, "addObject:", t);
  } catch (...) {
  }
  // Reached after an exception too; the alert is then returned with whatever had been set.
  va_end(others);
  return self;
}
long alertButtonCount(id self, SEL) {
  return static_cast<long>(countOf(get<id>(self, "_buttons")));
}
id alertButtonTitle(id self, SEL, long index) {
  id buttons = get<id>(self, "_buttons");
  // The sign is tested first, since a negative index cast to unsigned would turn into a huge
  // number.
  if (index < 0 || static_cast<unsigned long>(index) >= countOf(buttons)) return nullptr;
  return objc::send<id>(buttons, "objectAtIndex:", static_cast<unsigned long>(index));
}
void alertShow(id self, SEL) {
  if (!gAlerts) gAlerts = objc::retain(objc::send<id>(objc::cls("NSMutableArray"), "array"));
  // Showing an alert that is already up changes nothing, so one dismissal is enough to take it
  // down.
  if (!objc::send<BOOL>(gAlerts, "containsObject:", self))
    objc::send<void>(gAlerts, "addObject:", self);
}
// Neither the index nor the animation flag is used. The delegate is told by tapAlertButton, so
// code that dismisses its own alert does not trigger the click method.
void alertDismiss(id self, SEL, long, BOOL) {
  objc::send<void>(gAlerts, "removeObject:", self);  // an alert equals only itself
}
id alertDescription(id self, SEL) {
  return objc::string("<UIAlertView; title = " + objc::toString(get<id>(self, "_title")) + ">");
}
void alertDealloc(id self, SEL) {
  app::clearRetained(self, "_title");
  app::clearRetained(self, "_message");
  app::clearRetained(self, "_buttons");
  objc::sendSuper<void>(objc::cls("UIAlertView"), self, "dealloc");
}

void registerAlertView(Class root) {
  // Left out on request, so that a pane can be run as if the system had no such class.
  if (isLeftUnregistered("UIAlertView")) return;
  objc::ClassBuilder("UIAlertView", root)
      .ivar<id>("_title", "@")
      .ivar<id>("_message", "@")
      .ivar<id>("_delegate", "@")
      .ivar<id>("_buttons", "@")
      .method("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
              objc::imp(alertInit), "@@:@@@@@")
      .method("title", guarded<&app::read<id>>(), objc::enc::kObject)
      .method("message", guarded<&app::read<id>>(), objc::enc::kObject)
      .method("numberOfButtons", guarded<&alertButtonCount>(), app::kLong)
      .method("buttonTitleAtIndex:", guarded<&alertButtonTitle>(), "@@:l")
      .method("show", guarded<&alertShow>(), objc::enc::kVoid)
      .method("dismissWithClickedButtonIndex:animated:", guarded<&alertDismiss>(),
              "v@:l" OMBRIX2_ENC_BOOL)
      .method("description", guarded<&alertDescription>(), objc::enc::kObject)
      .method("dealloc", guarded<&alertDealloc>(), objc::enc::kVoid)
      .done();
}

// --- NSIndexPath ----------------------------------------------------------------------------

id pathFor(id cls, SEL, long row, long section) {
  // Allocates from the receiver, so a subclass gets a path of its own kind. The autorelease on
  // return balances the alloc.
  id path = objc::send<id>(objc::send<id>(cls, "alloc"), "init");
  put<long>(path, "_row", row);
  put<long>(path, "_section", section);
  return objc::autorelease(path);
}
id pathDescription(id self, SEL) {
  return objc::string("<NSIndexPath; section = " + std::to_string(get<long>(self, "_section")) +
                      "; row = " + std::to_string(get<long>(self, "_row")) + ">");
}

}  // namespace

void registerUIKit() {
  using namespace objc::enc;
  Class root = objc::cls("NSObject");
  // The presence of UIViewController stands for the whole set, so a repeated call builds nothing
  // twice.
  if (!root || objc::cls("UIViewController")) return;
  registerViews();
  registerCells();

  objc::ClassBuilder("UIViewController", root)
      .ivar<id>("_title", "@")
      .ivar<id>("_navigationItem", "@")
      .ivar<id>("_navigationController", "@")
      .ivar<unsigned char>("_viewLoaded", "C")
      .ivar<id>("_view", "@")
      .method("view", guarded<&vcView>(), kObject)
      .method("title", guarded<&app::read<id>>(), kObject)
      .method("setTitle:", guarded<&vcSetTitle>(), kVoidObject)
      .method("navigationItem", guarded<&vcNavigationItem>(), kObject)
      .method("navigationController", guarded<&app::read<id>>(), kObject)
      .method("viewDidLoad", guarded<&vcNothing>(), kVoid)
      .method("viewWillAppear:", guarded<&vcNothingBool>(), kVoidBool)
      .method("isViewLoaded", guarded<&vcIsViewLoaded>(), kBoolVoid)
      .method("dealloc", guarded<&vcDealloc>(), kVoid)
      .done();

  // Variable names must match the selectors, because the shared accessors derive one from the
  // other: setLeftBarButtonItem: loses "set" and the colon, its L becomes lower case, and
  // _leftBarButtonItem is written.
  objc::ClassBuilder("UINavigationItem", root)
      .ivar<id>("_title", "@")
      .ivar<id>("_leftBarButtonItem", "@")
      .ivar<id>("_rightBarButtonItem", "@")
      .method("title", guarded<&app::read<id>>(), kObject)
      .method("setTitle:", guarded<&app::writeText>(), kVoidObject)
      .method("leftBarButtonItem", guarded<&app::read<id>>(), kObject)
      .method("rightBarButtonItem", guarded<&app::read<id>>(), kObject)
      .method("setLeftBarButtonItem:", guarded<&app::writeRetained>(), kVoidObject)
      .method("setRightBarButtonItem:", guarded<&app::writeRetained>(), kVoidObject)
      .method("dealloc", guarded<&itemDealloc>(), kVoid)
      .done();

  objc::ClassBuilder("UIBarButtonItem", root)
      .ivar<id>("_title", "@")
      .ivar<id>("_target", "@")
      .ivar<SEL>("_action", ":")
      .ivar<int>("_systemItem", "i")
      .method("initWithBarButtonSystemItem:target:action:", guarded<&buttonInitSystem>(), "@@:i@:")
      .method("title", guarded<&buttonTitle>(), kObject)
      .method("target", guarded<&app::read<id>>(), kObject)
      .method("action", guarded<&app::read<SEL>>(), ":@:")
      .method("description", guarded<&buttonDescription>(), kObject)
      .method("dealloc", guarded<&buttonDealloc>(), kVoid)
      .done();

  // viewControllers returns the stack's own array, not a copy, so a caller that changes it changes
  // the stack without any hooks running.
  objc::ClassBuilder("UINavigationController", root)
      .ivar<id>("_viewControllers", "@")
      .method("init", guarded<&navInit>(), kObject)
      .method("initWithRootViewController:", guarded<&navInitWithRoot>(), kObjectObject)
      .method("viewControllers", guarded<&app::read<id>>(), kObject)
      .method("topViewController", guarded<&navTop>(), kObject)
      .method("pushViewController:animated:", guarded<&navPush>(), app::kVoidObjectBool)
      .method("popViewControllerAnimated:", guarded<&navPop>(), app::kObjectBool)
      .method("dealloc", guarded<&navDealloc>(), kVoid)
      .done();

  // In the encoding of sendAction:, the BOOL result is followed by self, _cmd, the action
  // selector, then target, sender and event.
  objc::ClassBuilder("UIApplication", root)
      .ivar<id>("_firstResponder", "@")
      .classMethod("sharedApplication", guarded<&appShared>(), kObject)
      .method("sendAction:to:from:forEvent:", guarded<&appSendAction>(), OMBRIX2_ENC_BOOL "@::@@@")
      .method("dealloc", guarded<&appDealloc>(), kVoid)
      .done();

  // _specifier and _screen have no Objective-C accessors: focus fills them in, and fieldSpecifier
  // and fieldScreen read them.
  objc::ClassBuilder("UITextField", root)
      .ivar<id>("_text", "@")
      .ivar<id>("_specifier", "@")
      .ivar<id>("_screen", "@")
      .method("text", guarded<&app::read<id>>(), kObject)
      .method("setText:", guarded<&app::writeText>(), kVoidObject)
      .method("isFirstResponder", guarded<&fieldIsFirst>(), kBoolVoid)
      .method("resignFirstResponder", guarded<&fieldResign>(), kBoolVoid)
      .method("description", guarded<&fieldDescription>(), kObject)
      .method("dealloc", guarded<&fieldDealloc>(), kVoid)
      .done();

  objc::ClassBuilder("NSIndexPath", root)
      .ivar<long>("_row", "l")
      .ivar<long>("_section", "l")
      .classMethod("indexPathForRow:inSection:", guarded<&pathFor>(), "@@:ll")
      .method("row", guarded<&app::read<long>>(), app::kLong)
      .method("section", guarded<&app::read<long>>(), app::kLong)
      .method("description", guarded<&pathDescription>(), kObject)
      .done();

  registerAlertView(root);
}

// A name listed here needs a matching isLeftUnregistered test where its class is built, as in
// registerAlertView.
const std::vector<std::string>& optionalClassNames() {
  static const std::vector<std::string> names = {"UIAlertView"};
  return names;
}

void setObserver(Observer o) {
  // Replaces both callbacks at once; an empty Observer silences them.
  observer() = std::move(o);
}

id firstResponder() {
  // The caller gets a borrowed pointer, and must retain the field to use it past a resignation.
  return get<id>(gSharedApplication, "_firstResponder");
}

void focus(id screen, id specifier, const std::string& text) {
  // Sent as a message so that the application is created if this is the first use.
  id application = objc::send<id>(objc::cls("UIApplication"), "sharedApplication");
  if (!application) return;
  // The field losing the focus saves its text to its own screen before the new one exists, so
  // there is a single editor at a time.
  if (id current = firstResponder()) objc::send<BOOL>(current, "resignFirstResponder");
  objc::Owned field =
      objc::Owned::adopt(objc::send<id>(objc::send<id>(objc::cls("UITextField"), "alloc"), "init"));
  if (!field) return;
  putRetained(field.get(), "_specifier", specifier);
  put<id>(field.get(), "_screen", screen);  // the screen drops the keyboard when it goes
  objc::send<void>(field.get(), "setText:", objc::string(text));
  // The application retains the field and the local reference ends with this function. From then
  // on clearing _firstResponder is normally what frees the field.
  putRetained(application, "_firstResponder", field.get());
}

id fieldScreen(id field) {
  // The kind is checked before the variable is read, since other classes have no _screen.
  return objc::isKindOf(field, "UITextField") ? get<id>(field, "_screen") : nullptr;
}
id fieldSpecifier(id field) {
  return objc::isKindOf(field, "UITextField") ? get<id>(field, "_specifier") : nullptr;
}
std::string fieldText(id field) {
  return objc::isKindOf(field, "UITextField") ? objc::toString(get<id>(field, "_text")) : "";
}
void setFieldText(id field, const std::string& text) {
  // This just changes what the field shows; the screen receives the text when the field resigns.
  if (objc::isKindOf(field, "UITextField")) objc::send<void>(field, "setText:", objc::string(text));
}

// For a screen that is going away: the field is released without resigning, so its text is
// discarded. It must run while the screen is still alive, because the field's pointer to it is not
// a reference.
void dropFocusOf(id screen) {
  id field = firstResponder();
  if (field && screen && fieldScreen(field) == screen) {
    app::clearRetained(gSharedApplication, "_firstResponder");
  }
}

std::string barButtonTitle(id item) {
  return item ? objc::toString(objc::send<id>(item, "title")) : std::string();
}

bool pressBarButton(id item) {
  if (!objc::isKindOf(item, "UIBarButtonItem")) return false;
  // There is no touch event to pass on, so an action that takes one receives nil. The result is
  // false when the target does not respond to the action.
  return perform(get<id>(item, "_target"), get<SEL>(item, "_action"), item, nullptr);
}

id visibleAlert() {
  const unsigned long n = countOf(gAlerts);
  // Alerts are appended as they are shown, so the last one lies on top; once it is dismissed, the
  // one below becomes visible.
  return n ? objc::send<id>(gAlerts, "objectAtIndex:", n - 1) : nullptr;
}

AlertContent alertContent(id alert) {
  AlertContent content;
  if (!objc::isKindOf(alert, "UIAlertView")) return content;
  content.title = objc::toString(objc::send<id>(alert, "title"));
  content.message = objc::toString(objc::send<id>(alert, "message"));
  const long n = objc::send<long>(alert, "numberOfButtons");
  // Titles are gathered in index order, which lets tapAlertButton use a position in this vector as
  // the button's index.
  for (long i = 0; i < n; ++i) {
    content.buttons.push_back(objc::toString(objc::send<id>(alert, "buttonTitleAtIndex:", i)));
  }
  return content;
}

bool tapAlertButton(id alert, const std::string& title) {
  const std::vector<std::string> buttons = alertContent(alert).buttons;
  // The first match counts: in "Cancel", "Delete" the title "Delete" gives 1, and of two equal
  // titles the earlier is tapped.
  const auto found = std::find(buttons.begin(), buttons.end(), title);
  if (found == buttons.end()) return false;
  const long index = found - buttons.begin();
  // The list may hold the last reference, which the dismissal releases.
  objc::Owned keep = objc::Owned::retainObject(alert);
  // The delegate is told while the alert is still in the list. If it shows another alert, that one
  // is appended after this one and stays when this one is removed.
  objc::send<void>(get<id>(alert, "_delegate"), "alertView:clickedButtonAtIndex:", alert, index);
  objc::send<void>(alert, "dismissWithClickedButtonIndex:animated:", index, static_cast<BOOL>(YES));
  return true;
}

void teardown() {
  // exchange empties the global before the release, so dealloc methods that run meanwhile find
  // nothing there, and a second teardown does nothing.
  if (gAlerts) objc::release(std::exchange(gAlerts, nullptr));
  // Freeing the application also releases a focused field, without handing its text over. A later
  // sharedApplication would make a new object.
  if (gSharedApplication) objc::release(std::exchange(gSharedApplication, nullptr));
}

}  // namespace sim::uikit
