// What the pane's screen classes share: the settings file of the device, the cached specifier
// list, keyboard dismissal, text conversions and the class registrations.
//
// Every function here runs inside a method implementation that the Settings app calls, so
// none may let an exception out; the callers wrap them in objc::guarded.
#pragma once

#include <objc/runtime.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "objc/frameworks.h"
#include "objc/platform.h"
#include "settings/settings.h"

namespace pane::screen {

namespace classes = objc::classes;
namespace msg = objc::msg;

// The screen classes registered for each family of one design: a method implementation shared
// by the family finds its family (and the class whose base it calls) from the receiver.
template <typename Family>
class FamilyRegistry {
 public:
  struct Entry {
    Class cls;
    const Family* family;
  };

  // The one registry of the family type.
  static FamilyRegistry& shared() {
    static FamilyRegistry registry;
    return registry;
  }

  void add(Class cls, const Family& family) {
    if (cls && !find(cls)) entries_.push_back({cls, &family});
  }
  const Entry* find(Class cls) const {
    for (const Entry& e : entries_) {
      if (e.cls == cls) return &e;
    }
    return nullptr;
  }
  // The entry of the receiver's class or of the nearest registered class above it.
  const Entry* of(id self) const {
    for (Class c = self ? object_getClass(self) : Nil; c; c = class_getSuperclass(c)) {
      if (const Entry* e = find(c)) return e;
    }
    return nullptr;
  }

 private:
  std::vector<Entry> entries_;
};

// The settings file under the device's root (NSOpenStepRootDirectory()).
settings::Store deviceStore();
// The same for a change: when there is no settings file yet (the Settings app opened before
// SpringBoard ever ran), it is first seeded from the defaults copy in the bundle, as SpringBoard's
// launch seeds it, so that the change lands in a whole file.
settings::Store deviceStoreForChange();
// setPreferenceValue:specifier: of `definingClass`'s base after the same seeding: the
// framework's store of a standard row then changes the seeded file.
void setPreferenceAfterSeeding(Class definingClass, id self, id value, id specifier);

// The screen's cached specifier list (`_specifiers`); nil when unset or when the base class
// has no such instance variable.
id cachedSpecifiers(id self);
// Makes `list` the cached specifier list: the screen holds one reference to it and gives up
// the one it held to the previous list.
void setCachedSpecifiers(id self, id list);
// The cached list when set; otherwise loads the specifier property list `listName` with the
// screen as target and caches it.
id loadCachedSpecifiers(id self, const char* listName);
// The same for a screen that adds rows of its own: `addRows()` runs once on the loaded list.
template <typename AddRows>
id specifiersWithRows(id self, const char* listName, AddRows&& addRows) {
  if (id cached = cachedSpecifiers(self)) return cached;
  loadCachedSpecifiers(self, listName);
  addRows();
  return cachedSpecifiers(self);
}

// Keyboard dismissal: the focused control resigns; a text row being edited hands over its
// text before this returns.
void dismissKeyboard();

// reloadSpecifiers first, then `definingClass`'s base viewWillAppear: with the same flag.
void appearAfterReload(Class definingClass, id self, BOOL animated);

// The order of the phone's Settings lists: NSString's localizedCaseInsensitiveCompare: (the
// order of the phone's language), or caseInsensitiveCompare: on a system without it, or
// caseInsensitiveOrder without either.
std::vector<std::size_t> platformNameOrder(const std::vector<std::string_view>& names);

// The text of an NSString; nothing for nil or any other object.
std::optional<std::string> optionalText(id object);
// An autoreleased NSArray of autoreleased NSStrings.
id stringArray(const std::vector<std::string>& texts);

// --- Rows that a screen makes itself -------------------------------------------------------

// PSTableCell's number for a cell type ("PSTitleValueCell", ...).
int cellType(const char* name);
// A new row (autoreleased) named `name`, with the screen as target and `getter` (may be null).
id newRow(id self, const std::string& name, SEL getter, int type);
// A text property of a row; nothing when it is missing or not a text.
std::optional<std::string> textProperty(id specifier, const char* key);
void setTextProperty(id specifier, const char* key, const std::string& value);
// The row at a section and row of the table: group headers start the sections; rows before
// the first header form section 0. Nil when there is no such row.
id specifierAt(id list, long section, long row);
// The row of the screen's cached list that an NSIndexPath of its table points at.
id tappedSpecifier(id self, id indexPath);

// The values and titles sources of the current-reply row (root pane and chooser).
id getDataArray(id self, SEL cmd, id specifier) noexcept;
id getTitleArray(id self, SEL cmd, id specifier) noexcept;

// The registrations of the eight screen classes, run by the bundle's load-time initializer.
// Each does nothing when the framework's base class is missing.
void registerListController();
void registerCurrentReplyController();
void registerPresetsController();
void registerWhitelistController();
void registerRepliesController();
void registerAddAddressController();
void registerRecentRepliesController();
void registerScheduleController();

// The root screen's "Schedule" value ("Always", "Until 3 Jan, 08:00", ...).
id scheduleSummary(id self, SEL cmd, id specifier) noexcept;
// The values and titles sources of the root screen's "Wait Before Replying" row.
id replyWaitValues(id self, SEL cmd, id specifier) noexcept;
id replyWaitTitles(id self, SEL cmd, id specifier) noexcept;

}  // namespace pane::screen
