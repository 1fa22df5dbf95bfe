// The stand-in Preferences framework of the Settings app, registered at run time as real
// Objective-C classes: PSSpecifier (a row), PSTableCell (cell types), PSListController (a
// screen of rows read from the bundle's specifier lists, the preference value store, the base
// row handling) and PSListItemsController (the chooser of a link-list row).
//
// The framework also keeps, per screen, the table that was last displayed: the Settings app
// displays a screen's rows whenever it comes into view or reloads them, calling each row's
// getter then, and prints only what was last displayed.
#pragma once

#include <objc/runtime.h>

#include <string>
#include <vector>

#include "objc/bridge.h"

namespace sim::prefs {

// Registers the classes (idempotent). Needs the Foundation subset and the UIKit subset.
void registerPreferences();

// Cell types, as PSTableCell's cellTypeFromString: answers them.
enum CellType {
  kGroupCell = 0,
  kLinkCell = 1,
  kLinkListCell = 2,
  kListItemCell = 3,
  kTitleValueCell = 4,
  kSliderCell = 5,
  kSwitchCell = 6,
  kStaticTextCell = 7,
  kEditTextCell = 8,
  kSegmentCell = 9,
  kGiantIconCell = 10,
  kGiantCell = 11,
  kSecureEditTextCell = 12,
  kButtonCell = 13,
  kEditTextViewCell = 14,
};
// -1 for a name that is no cell type.
int cellTypeFromName(const std::string& name);
bool isTextCell(int cellType);

// The bundle folder whose specifier lists `screen` loads; a pushed screen inherits its pusher's.
void setBundlePath(id screen, const std::string& folder);

// --- What was displayed ---------------------------------------------------------------------

struct Row {
  objc::Owned specifier;
  int cellType = -1;
  std::string kind;  // "switch", "text", "link", "list", "button", "static", "value", "item", ...
  std::string label;
  std::string value;
  bool focused = false;    // holds the keyboard
  bool chosen = false;     // a chooser row whose value is the stored one
  std::string valueColor;  // the colour the screen gave the value in its cell ("" by default)
};
struct Section {
  std::string header;
  std::string footer;
  std::vector<Row> rows;
};
struct Table {
  std::vector<Section> sections;
};

// Displays the screen's rows now: asks it for `specifiers`, calls each row's getter (or reads
// its stored value) in row order.
void display(id screen);
// The table last displayed for the screen; nullptr when it was never displayed.
const Table* shownTable(id screen);
// The row of the shown table that shows `specifier`.
Row* shownRow(id screen, id specifier);

// The text a row's value is shown as (a switch's on/off aside): "%@" of the value, "" for nil.
std::string valueText(id value);
// Whether a value reads as true (boolValue); false for nil.
bool truthOf(id value);

}  // namespace sim::prefs
