// The stand-in UIKit subset of the Settings app, registered at run time as real Objective-C
// classes: UIViewController (title, navigation item and controller, view lifecycle),
// UINavigationItem, UIBarButtonItem, UINavigationController (a stack that keeps its screens
// alive), UIApplication (sharedApplication, sendAction:to:from:forEvent:), UITextField (the
// keyboard model), NSIndexPath and UIAlertView (shown until one of its buttons is tapped).
#pragma once

#include <objc/runtime.h>

#include <functional>
#include <string>
#include <vector>

namespace sim::uikit {

// Registers the classes (idempotent), but for those left unregistered. Needs the Foundation
// subset.
void registerUIKit();
// The classes that may be left unregistered: the Settings app runs without them.
const std::vector<std::string>& optionalClassNames();

// What the Settings app learns from UIKit.
struct Observer {
  // A screen has come into view (pushed, or uncovered by a pop), after its viewWillAppear:.
  std::function<void(id screen)> appeared;
  // A text field has ended editing and handed `text` to its screen.
  std::function<void(id screen, id specifier, id text)> editingEnded;
};
void setObserver(Observer observer);

// --- The keyboard ---------------------------------------------------------------------------

// The text field holding the keyboard, or nil.
id firstResponder();
// A text field for `specifier`'s row of `screen` takes the keyboard with `text`; a field that
// held it before resigns first and hands its text over.
void focus(id screen, id specifier, const std::string& text);
// The screen, row and text of a text field (nil / "" for anything else).
id fieldScreen(id field);
id fieldSpecifier(id field);
std::string fieldText(id field);
void setFieldText(id field, const std::string& text);
// The keyboard goes away with `screen` without handing anything over (the screen is closing).
void dropFocusOf(id screen);

// --- Screens --------------------------------------------------------------------------------

// The bar button's title ("Cancel", "Save", ... or its own title); "" for nil.
std::string barButtonTitle(id item);
// Sends a bar button's action to its target; false when it has no target answering it.
bool pressBarButton(id item);

// --- Alerts -------------------------------------------------------------------------------

// The alert on top (the last shown of those still showing), or nil.
id visibleAlert();
// What an alert shows: its title, its message and its buttons' titles, cancel button first.
struct AlertContent {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};
AlertContent alertContent(id alert);
// Taps the alert's button titled `title`: the delegate hears of it
// (alertView:clickedButtonAtIndex:) and the alert goes away. False when it has no such button.
bool tapAlertButton(id alert, const std::string& title);

// Releases the shared application and the alerts still showing (the end of the Settings app).
void teardown();

}  // namespace sim::uikit
