// PSListController (a screen of rows read from the bundle's specifier lists, the base row
// handling) and PSListItemsController (the chooser of a link-list row).
#include <string>

#include "sim/preferences/preferences_internal.h"
#include "sim/uikit/uikit.h"

namespace sim::prefs {
namespace {

using app::get;
using app::guarded;
using app::put;
using app::putRetained;

Class listControllerClass() {
  return objc::cls("PSListController");
}

id cachedList(id self) {
  return get<id>(self, "_specifiers");
}
id currentList(id self) {
  if (id list = cachedList(self)) return list;
  return objc::send<id>(self, "specifiers");
}

id lcLoad(id self, SEL, id name, id target) {
  id rows = objc::send<id>(objc::cls("NSMutableArray"), "array");
  const std::string list = objc::toString(name);
  const std::string folder = objc::toString(get<id>(self, "_bundlePath"));
  if (list.empty() || list.find('/') != std::string::npos) {
    logLine("Preferences: \"" + list + "\" is no specifier list name");
    return rows;
  }
  if (folder.empty()) {
    logLine("Preferences: " + className(self) + " has no bundle to load \"" + list + "\" from");
    return rows;
  }
  const std::string path = folder + "/" + list + ".plist";
  plist::Dictionary dict;
  std::string why;
  switch (readDictionary(path, dict, why)) {
    case FileState::Missing:
      logLine("Preferences: no specifier list " + path);
      return rows;
    case FileState::Unreadable:
      logLine("Preferences: cannot read specifier list " + path + ": " + why);
      return rows;
    case FileState::Read:
      break;
  }
  auto title = dict.find("title");
  if (title != dict.end() && title->second.isString()) {
    objc::send<void>(self, "setTitle:", objc::string(*title->second.asString()));
  }
  auto items = dict.find("items");
  if (items == dict.end() || !items->second.isArray()) return rows;
  for (const plist::Value& item : *items->second.asArray()) {
    if (!item.isDictionary()) continue;
    if (id specifier = specifierFromItem(*item.asDictionary(), target)) {
      objc::send<void>(rows, "addObject:", specifier);
    }
  }
  return rows;
}

void lcReload(id self, SEL) {
  app::clearRetained(self, "_specifiers");
  objc::send<id>(self, "specifiers");
  display(self);
}

void lcRemoveSpecifierID(id self, SEL, id identifier, BOOL) {
  const std::string wanted = objc::toString(identifier);
  id list = currentList(self);
  id kept = objc::send<id>(objc::cls("NSMutableArray"), "array");
  bool removed = false;
  for (id specifier : objc::elements(list)) {
    if (objc::toString(objc::send<id>(specifier, "identifier")) == wanted) {
      removed = true;
    } else {
      objc::send<void>(kept, "addObject:", specifier);
    }
  }
  if (!removed) return;
  putRetained(self, "_specifiers", kept);
  auto found = tables().find(self);
  if (found == tables().end()) return;
  for (Section& section : found->second.sections) {
    for (auto row = section.rows.begin(); row != section.rows.end();) {
      if (objc::toString(objc::send<id>(row->specifier.get(), "identifier")) == wanted) {
        row = section.rows.erase(row);
      } else {
        ++row;
      }
    }
  }
}

id lcSpecifierAtIndex(id self, SEL, int index) {
  id list = currentList(self);
  if (index < 0 || static_cast<unsigned long>(index) >= objc::send<unsigned long>(list, "count"))
    return nullptr;
  return objc::send<id>(list, "objectAtIndex:", static_cast<unsigned long>(index));
}

void lcPush(id self, SEL, id screen, BOOL animated) {
  if (!screen) return;
  if (!get<id>(screen, "_bundlePath"))
    putRetained(screen, "_bundlePath", get<id>(self, "_bundlePath"));
  id navigation = objc::send<id>(self, "navigationController");
  if (!navigation) {
    logLine("Preferences: " + className(self) + " is not on screen; cannot show " +
            className(screen));
    return;
  }
  objc::send<void>(navigation, "pushViewController:animated:", screen, animated);
}

void lcSetPreferenceValue(id self, SEL, id value, id specifier) {
  (void)self;
  if (SEL setter = get<SEL>(specifier, "_setter")) {
    id target = targetOf(specifier);
    if (!objc::responds(target, setter)) {
      logLine("Preferences: " + className(target) + " does not answer " + sel_getName(setter));
      return;
    }
    objc::send<void>(target, setter, value, specifier);
    return;
  }
  storeValue(specifier, value);
}

id lcReadPreferenceValue(id, SEL, id specifier) {
  return readValue(specifier);
}

id lcFirstVisibleResponder(id self, SEL) {
  id field = uikit::firstResponder();
  if (!field || uikit::fieldScreen(field) != self) return nullptr;
  id navigation = objc::send<id>(self, "navigationController");
  return objc::send<id>(navigation, "topViewController") == self ? field : nullptr;
}

// The text a text row starts editing with: what it shows.
std::string shownText(id self, id specifier) {
  if (Row* row = shownRow(self, specifier)) return row->value;
  return valueText(nullptr);
}

void openDetail(id self, id specifier, Class detail) {
  if (!detail) {
    logLine("Preferences: the row " + objc::toString(objc::send<id>(specifier, "name")) +
            " has no detail screen class");
    return;
  }
  objc::Owned screen = objc::Owned::adopt(objc::send<id>(objc::send<id>(detail, "alloc"), "init"));
  if (!objc::isKindOf(screen.get(), "UIViewController")) {
    logLine(std::string("Preferences: the detail class ") + class_getName(detail) + " of the row " +
            objc::toString(objc::send<id>(specifier, "name")) + " makes no screen");
    return;
  }
  objc::send<void>(screen.get(), "setSpecifier:", specifier);
  objc::send<void>(self, "pushController:animate:", screen.get(), static_cast<BOOL>(YES));
}

// A new cell for the row at the index path, its text label holding the row's name (the table
// asks for one each time it shows the row; nothing is reused).
id lcCellForRow(id self, SEL, id, id indexPath) {
  const long section = objc::send<long>(indexPath, "section");
  const long rowNumber = objc::send<long>(indexPath, "row");
  std::vector<Group> scratch;
  const std::vector<Group>& groups = groupsFor(self, currentList(self), scratch);
  if (section < 0 || section >= static_cast<long>(groups.size())) return nullptr;
  const std::vector<id>& rows = groups[static_cast<std::size_t>(section)].rows;
  if (rowNumber < 0 || rowNumber >= static_cast<long>(rows.size())) return nullptr;
  id cell =
      objc::autorelease(objc::send<id>(objc::send<id>(objc::cls("PSTableCell"), "alloc"), "init"));
  objc::send<void>(objc::send<id>(cell, "textLabel"),
                   "setText:", objc::send<id>(rows[static_cast<std::size_t>(rowNumber)], "name"));
  return cell;
}

void lcDidSelect(id self, SEL, id, id indexPath) {
  const long section = objc::send<long>(indexPath, "section");
  const long rowNumber = objc::send<long>(indexPath, "row");
  const std::vector<Group> groups = groupsOf(currentList(self));
  if (section < 0 || section >= static_cast<long>(groups.size())) return;
  const std::vector<id>& rows = groups[static_cast<std::size_t>(section)].rows;
  if (rowNumber < 0 || rowNumber >= static_cast<long>(rows.size())) return;
  id specifier = rows[static_cast<std::size_t>(rowNumber)];
  const int type = cellTypeOf(specifier);
  if (type == kLinkCell) {
    openDetail(self, specifier, get<Class>(specifier, "_detailControllerClass"));
  } else if (type == kLinkListCell) {
    Class detail = get<Class>(specifier, "_detailControllerClass");
    openDetail(self, specifier, detail ? detail : objc::cls("PSListItemsController"));
  } else if (type == kButtonCell) {
    if (SEL action = get<SEL>(specifier, "_action")) {
      id target = targetOf(specifier);
      if (objc::responds(target, action)) {
        objc::send<void>(target, action, specifier);
      } else {
        logLine("Preferences: " + className(target) + " does not answer " + sel_getName(action));
      }
    }
  } else if (isTextCell(type)) {
    uikit::focus(self, specifier, shownText(self, specifier));
  }
}

void lcReturnKeyPressed(id self, SEL, id) {
  id field = uikit::firstResponder();
  if (!field || uikit::fieldScreen(field) != self) return;
  objc::Owned specifier = objc::Owned::retainObject(uikit::fieldSpecifier(field));
  objc::send<BOOL>(field, "resignFirstResponder");
  bool after = false;
  for (id candidate : objc::elements(currentList(self))) {
    if (after && isTextCell(cellTypeOf(candidate))) {
      uikit::focus(self, candidate, shownText(self, candidate));
      return;
    }
    if (candidate == specifier.get()) after = true;
  }
}

void lcSetSpecifier(id self, SEL, id specifier) {
  putRetained(self, "_specifier", specifier);
  if (!objc::send<id>(self, "title")) {
    objc::send<void>(self, "setTitle:", objc::send<id>(specifier, "name"));
  }
}

void lcViewDidLoad(id self, SEL) {
  objc::sendSuper<void>(listControllerClass(), self, "viewDidLoad");
  objc::send<id>(self, "specifiers");  // the table asks for its rows as the view loads
}

void lcViewWillAppear(id self, SEL, BOOL animated) {
  objc::sendSuper<void>(listControllerClass(), self, "viewWillAppear:", animated);
}

void lcDealloc(id self, SEL) {
  tables().erase(self);
  uikit::dropFocusOf(self);
  app::clearRetained(self, "_specifiers");
  app::clearRetained(self, "_specifier");
  app::clearRetained(self, "_bundlePath");
  objc::sendSuper<void>(listControllerClass(), self, "dealloc");
}

// --- PSListItemsController: the chooser of a link-list row ----------------------------------

id itemsSpecifiers(id self, SEL) {
  if (id cached = cachedList(self)) return cached;
  id owner = get<id>(self, "_specifier");
  id titles = callWithRow(targetOf(owner), selectorProperty(owner, "titlesDataSource"), owner);
  id rows = objc::send<id>(objc::cls("NSMutableArray"), "array");
  for (id title : objc::elements(titles)) {
    id row = newSpecifier(objc::string(objc::describe(title)), self, nullptr, nullptr, Nil,
                          kListItemCell, Nil);
    objc::send<void>(rows, "addObject:", row);
    objc::release(row);
  }
  putRetained(self, "_specifiers", rows);
  return rows;
}

void itemsDidSelect(id self, SEL, id, id indexPath) {
  const long index = objc::send<long>(indexPath, "row");
  id owner = get<id>(self, "_specifier");
  id target = targetOf(owner);
  id values = callWithRow(target, selectorProperty(owner, "valuesDataSource"), owner);
  const std::vector<id> all = objc::elements(values);
  if (index < 0 || index >= static_cast<long>(all.size())) return;
  objc::send<void>(target, "setPreferenceValue:specifier:", all[static_cast<std::size_t>(index)],
                   owner);
  auto found = tables().find(self);
  if (found == tables().end()) return;
  long position = 0;
  for (Section& section : found->second.sections) {
    for (Row& row : section.rows) row.chosen = position++ == index;
  }
}

}  // namespace

void setBundlePath(id screen, const std::string& folder) {
  putRetained(screen, "_bundlePath", objc::string(folder));
}

void registerPreferences() {
  using namespace objc::enc;
  Class root = objc::cls("NSObject");
  Class viewController = objc::cls("UIViewController");
  if (!root || !viewController || objc::cls("PSListController")) return;

  registerSpecifier();

  objc::ClassBuilder("PSListController", viewController)
      .ivar<id>("_specifiers", "@")
      .ivar<id>("_specifier", "@")
      .ivar<id>("_bundlePath", "@")
      .method("specifiers", guarded<&app::read<id>>(), kObject)
      .method("loadSpecifiersFromPlistName:target:", guarded<&lcLoad>(), kObjectObjectObject)
      .method("reloadSpecifiers", guarded<&lcReload>(), kVoid)
      .method("removeSpecifierID:animated:", guarded<&lcRemoveSpecifierID>(), app::kVoidObjectBool)
      .method("specifierAtIndex:", guarded<&lcSpecifierAtIndex>(), app::kObjectInt)
      .method("pushController:animate:", guarded<&lcPush>(), app::kVoidObjectBool)
      .method("setPreferenceValue:specifier:", guarded<&lcSetPreferenceValue>(), kVoidObjectObject)
      .method("readPreferenceValue:", guarded<&lcReadPreferenceValue>(), kObjectObject)
      .method("findFirstVisibleResponder", guarded<&lcFirstVisibleResponder>(), kObject)
      .method("tableView:didSelectRowAtIndexPath:", guarded<&lcDidSelect>(), kVoidObjectObject)
      .method("tableView:cellForRowAtIndexPath:", guarded<&lcCellForRow>(), kObjectObjectObject)
      .method("_returnKeyPressed:", guarded<&lcReturnKeyPressed>(), kVoidObject)
      .method("specifier", guarded<&app::read<id>>(), kObject)
      .method("setSpecifier:", guarded<&lcSetSpecifier>(), kVoidObject)
      .method("viewDidLoad", guarded<&lcViewDidLoad>(), kVoid)
      .method("viewWillAppear:", guarded<&lcViewWillAppear>(), kVoidBool)
      .method("dealloc", guarded<&lcDealloc>(), kVoid)
      .done();

  objc::ClassBuilder("PSListItemsController", objc::cls("PSListController"))
      .method("specifiers", guarded<&itemsSpecifiers>(), kObject)
      .method("tableView:didSelectRowAtIndexPath:", guarded<&itemsDidSelect>(), kVoidObjectObject)
      .done();

  uikit::Observer observer;
  observer.appeared = [](id screen) { display(screen); };
  observer.editingEnded = [](id screen, id specifier, id text) {
    if (Row* row = shownRow(screen, specifier)) {
      row->value = valueText(text);
      row->focused = false;
    }
  };
  uikit::setObserver(std::move(observer));
}

}  // namespace sim::prefs
