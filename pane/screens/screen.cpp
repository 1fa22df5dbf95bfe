/*
 * Gives the pane's screens a common layer between the settings file and the Settings framework's
 * Objective-C objects. Settings access starts from the device root, and changes go through a
 * seeding step first. Specifier lists live in the screen's own `_specifiers` variable, so loading,
 * caching and finding a tapped row all work on the same list. The reply sources read the store,
 * order names by the platform's comparison and return Objective-C arrays.
 */
#include "pane/screens/screen.h"

#include "objc/bridge.h"
#include "pane/entries.h"

namespace pane::screen {

namespace {

std::string deviceRoot() {
  std::string root = objc::toString(NSOpenStepRootDirectory());
  if (root.empty()) root = "/";
  return root;
}

}  // namespace

settings::Store deviceStore() {
  return settings::Store(settings::settingsPath(deviceRoot()));
}

settings::Store deviceStoreForChange() {
  // Read once, so that the settings path and the defaults path share the same root.
  const std::string root = deviceRoot();
  settings::Store store(settings::settingsPath(root));
  settings::seed(settings::defaultsPath(root), store.path());
  return store;
}

void setPreferenceAfterSeeding(Class definingClass, id self, id value, id specifier) {
  // Guarded apart from the base call: if seeding throws, the framework still stores the value.
  objc::guarded([] { deviceStoreForChange(); });
  objc::sendSuper<void>(definingClass, self, msg::setPreferenceValue_specifier_, value, specifier);
}

id cachedSpecifiers(id self) {
  return objc::ivarValue<id>(self, "_specifiers");
}

void setCachedSpecifiers(id self, id list) {
  objc::setIvarRetained(self, "_specifiers", list);
}

id loadCachedSpecifiers(id self, const char* listName) {
  if (id cached = cachedSpecifiers(self)) return cached;
  id loaded =
      objc::send<id>(self, msg::loadSpecifiersFromPlistName_target_, objc::string(listName), self);
  setCachedSpecifiers(self, loaded);
  // Read back rather than returning `loaded`, so a class without the variable yields nil here too.
  return cachedSpecifiers(self);
}

void dismissKeyboard() {
  id app = objc::send<id>(classes::UIApplication, msg::sharedApplication);
  // With a nil target, UIKit sends the action to the first responder, so the focused control need
  // not be known.
  objc::send<BOOL>(app, msg::sendAction_to_from_forEvent_, msg::resignFirstResponder.get(),
                   static_cast<id>(nullptr), static_cast<id>(nullptr), static_cast<id>(nullptr));
}

void appearAfterReload(Class definingClass, id self, BOOL animated) {
  // Guarded separately, so a failed reload does not keep the base class from its viewWillAppear:.
  objc::guarded([&] { objc::reloadSpecifiers(self); });
  objc::guarded(
      [&] { objc::sendSuper<void>(definingClass, self, msg::viewWillAppear_, animated); });
}

std::vector<std::size_t> platformNameOrder(const std::vector<std::string_view>& names) {
  std::vector<id> strings;
  strings.reserve(names.size());
  for (std::string_view name : names) {
    id string = objc::string(name);
    // Skipping the name would shift later positions, and the returned indices must match `names`.
    if (!string) return caseInsensitiveOrder(names);  // a name the platform cannot hold
    strings.push_back(string);
  }
  SEL compare = nullptr;
  if (!strings.empty()) {
    // Listed by preference: the first selector the strings answer wins.
    for (SEL candidate :
         {msg::localizedCaseInsensitiveCompare_.get(), msg::caseInsensitiveCompare_.get()}) {
      if (objc::responds(strings.front(), candidate)) {
        compare = candidate;
        break;
      }
    }
  }
  if (!compare) return caseInsensitiveOrder(names);
  return orderBy(names.size(), [&](std::size_t a, std::size_t b) {
    return static_cast<int>(objc::send<long>(strings[a], compare, strings[b]));
  });
}

std::optional<std::string> optionalText(id object) {
  // An empty NSString still counts as text, distinct from nothing.
  if (!objc::isKindOf(object, classes::NSString)) return std::nullopt;
  return objc::toString(object);
}

id stringArray(const std::vector<std::string>& texts) {
  std::vector<id> objects;
  objects.reserve(texts.size());
  for (const std::string& text : texts) objects.push_back(objc::string(text));
  return objc::array(objects);
}

int cellType(const char* name) {
  return objc::send<int>(classes::PSTableCell, msg::cellTypeFromString_, objc::string(name));
}

id newRow(id self, const std::string& name, SEL getter, int type) {
  // The null setter leaves the row without a way to store a value.
  return objc::send<id>(classes::PSSpecifier,
                        msg::preferenceSpecifierNamed_target_set_get_detail_cell_edit_,
                        objc::string(name), self, static_cast<SEL>(nullptr), getter,
                        static_cast<Class>(Nil), type, static_cast<Class>(Nil));
}

std::optional<std::string> textProperty(id specifier, const char* key) {
  return optionalText(objc::propertyForKey(specifier, key));
}

void setTextProperty(id specifier, const char* key, const std::string& value) {
  objc::setPropertyForKey(specifier, key, objc::string(value));
}

id tappedSpecifier(id self, id indexPath) {
  const objc::TablePosition at = objc::positionOf(indexPath);
  return specifierAt(cachedSpecifiers(self), at.section, at.row);
}

id specifierAt(id list, long section, long row) {
  const int groupCell = cellType("PSGroupCell");
  long s = -1;
  long r = 0;
  for (id specifier : objc::elements(list)) {
    if (objc::send<int>(specifier, msg::cellType) == groupCell) {
      ++s;
      r = 0;
      continue;
    }
    // For the list row A, group, row B, row C: A raises s from -1 to 0 and is (0, 0); the group
    // makes s 1 and r 0, so C is (1, 1).
    if (s < 0) s = 0;
    if (s == section && r == row) return specifier;
    ++r;
  }
  return nullptr;
}

id getDataArray(id, SEL, id) noexcept {
  // An exception leaving a noexcept function would end the process, so a failure gives nil.
  return objc::guardedOr<id>(nullptr, [] {
    settings::Store store = deviceStore();
    return stringArray(replyValues(store, platformNameOrder));
  });
}

id getTitleArray(id, SEL, id) noexcept {
  return objc::guardedOr<id>(nullptr, [] {
    settings::Store store = deviceStore();
    // Takes the same ordering function as getDataArray, since titles and values are paired by
    // position.
    return stringArray(replyTitles(store, platformNameOrder));
  });
}

}  // namespace pane::screen
