#include "sim/settings_app/preferences.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "plist/plist.h"
#include "settings/settings.h"
#include "sim/foundation.h"
#include "sim/settings_app/ivars.h"
#include "sim/settings_app/uikit.h"

namespace sim::prefs {
namespace {

using app::get;
using app::guarded;
using app::put;
using app::putRetained;

const char* const kCellNames[] = {
    "PSGroupCell",          "PSLinkCell",    "PSLinkListCell",     "PSListItemCell",
    "PSTitleValueCell",     "PSSliderCell",  "PSSwitchCell",       "PSStaticTextCell",
    "PSEditTextCell",       "PSSegmentCell", "PSGiantIconCell",    "PSGiantCell",
    "PSSecureEditTextCell", "PSButtonCell",  "PSEditTextViewCell",
};

void logLine(const std::string& text) {
  NSLog(objc::string("%@"), objc::string(text));
}

std::map<id, Table>& tables() {
  static std::map<id, Table> all;
  return all;
}

std::string className(id object) {
  return object ? class_getName(object_getClass(object)) : "nil";
}

// --- Specifier fields -----------------------------------------------------------------------

int cellTypeOf(id specifier) {
  return objc::isKindOf(specifier, "PSSpecifier") ? get<int>(specifier, "_cellType") : -1;
}
id targetOf(id specifier) {
  return get<id>(specifier, "_target");
}
id property(id specifier, const char* key) {
  return objc::send<id>(get<id>(specifier, "_properties"), "objectForKey:", objc::string(key));
}
std::string textProperty(id specifier, const char* key) {
  id value = property(specifier, key);
  return app::isText(value) ? objc::toString(value) : std::string();
}
// A selector named by a property of the row (values and titles sources); null when missing.
SEL selectorProperty(id specifier, const char* key) {
  const std::string name = textProperty(specifier, key);
  return name.empty() ? nullptr : objc::sel(name.c_str());
}

// Calls `selector` on `target` with the row; logs when the target does not answer it.
id callWithRow(id target, SEL selector, id specifier) {
  if (!selector) return nullptr;
  if (!objc::responds(target, selector)) {
    logLine("Preferences: " + className(target) + " does not answer " + sel_getName(selector));
    return nullptr;
  }
  return objc::send<id>(target, selector, specifier);
}

// --- The preference store -------------------------------------------------------------------

bool validIdentifier(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

std::string preferencesFile(const std::string& identifier) {
  return sim::root() + "var/mobile/Library/Preferences/" + identifier + ".plist";
}

enum class FileState { Missing, Read, Unreadable };

FileState readDictionary(const std::string& path, plist::Dictionary& out, std::string& why) {
  std::string bytes;
  const settings::FileRead read = settings::readFile(path, bytes);
  if (read.outcome == settings::FileRead::Missing) return FileState::Missing;
  if (!read) {
    why = read.why();
    return FileState::Unreadable;
  }
  plist::ParseResult parsed = plist::parse(bytes);
  if (!parsed) {
    why = parsed.error;
    return FileState::Unreadable;
  }
  if (!parsed.value.isDictionary()) {
    why = "the root is not a dictionary";
    return FileState::Unreadable;
  }
  out = std::move(*parsed.value.asDictionary());
  return FileState::Read;
}

// Writes the binary form to a new file in the same folder, then renames it over `path`.
bool writeAtomically(const std::string& path, const std::string& bytes, std::string& why) {
  if (settings::writeFileAtomically(path, bytes)) return true;
  why = std::strerror(errno);
  return false;
}

// Stores a standard row's value as the phone's preference store does: the whole file is
// loaded, the key set and the whole file written back; a missing file is created with the key.
void storeValue(id specifier, id value) {
  const std::string key = textProperty(specifier, "key");
  const std::string identifier = textProperty(specifier, "defaults");
  if (key.empty()) return;
  if (!validIdentifier(identifier)) {
    logLine("Preferences: cannot store " + key + ": no valid defaults identifier");
    return;
  }
  const std::string path = preferencesFile(identifier);
  plist::Dictionary dict;
  std::string why;
  if (readDictionary(path, dict, why) == FileState::Unreadable) {
    // Writing now would replace everything stored with this one key.
    logLine("Preferences: cannot store " + key + ": " + path + " is unreadable (" + why + ")");
    return;
  }
  std::optional<plist::Value> converted = value ? sim::toValue(value) : std::nullopt;
  if (value && !converted) {
    logLine("Preferences: cannot store " + key + ": the value is no property-list value");
    return;
  }
  if (converted) {
    dict[key] = std::move(*converted);
  } else {
    dict.erase(key);
  }
  if (!writeAtomically(path, plist::toBinary(plist::Value(std::move(dict))), why)) {
    logLine("Preferences: cannot write " + path + ": " + why);
  }
}

id readValue(id specifier) {
  const std::string key = textProperty(specifier, "key");
  const std::string identifier = textProperty(specifier, "defaults");
  if (!key.empty() && validIdentifier(identifier)) {
    plist::Dictionary dict;
    std::string why;
    if (readDictionary(preferencesFile(identifier), dict, why) == FileState::Read) {
      auto found = dict.find(key);
      if (found != dict.end()) return sim::toObject(found->second);
    }
  }
  return property(specifier, "default");
}

// --- PSSpecifier ----------------------------------------------------------------------------

id newSpecifier(id name, id target, SEL setter, SEL getter, Class detail, int cell, Class edit) {
  id specifier = objc::send<id>(objc::send<id>(objc::cls("PSSpecifier"), "alloc"), "init");
  if (!specifier) return nullptr;
  objc::send<void>(specifier, "setName:", name);
  put<id>(specifier, "_target", target);  // a row does not keep its target alive
  put<SEL>(specifier, "_setter", setter);
  put<SEL>(specifier, "_getter", getter);
  put<Class>(specifier, "_detailControllerClass", detail);
  put<Class>(specifier, "_editPane", edit);
  put<int>(specifier, "_cellType", cell);
  return specifier;
}

id specInit(id self, SEL) {
  putRetained(self, "_properties", objc::send<id>(objc::cls("NSMutableDictionary"), "dictionary"));
  return self;
}
id specNamed(id, SEL, id name, id target, SEL setter, SEL getter, Class detail, int cell,
             Class edit) {
  return objc::autorelease(newSpecifier(name, target, setter, getter, detail, cell, edit));
}
id specIdentifier(id self, SEL) {
  if (id identifier = get<id>(self, "_identifier")) return identifier;
  return get<id>(self, "_name");
}
id specPropertyForKey(id self, SEL, id key) {
  return objc::send<id>(get<id>(self, "_properties"), "objectForKey:", key);
}
void specSetProperty(id self, SEL, id value, id key) {
  id properties = get<id>(self, "_properties");
  if (!key) return;
  if (value) {
    objc::send<void>(properties, "setObject:forKey:", value, key);
  } else {
    objc::send<void>(properties, "removeObjectForKey:", key);
  }
}
id specDescription(id self, SEL) {
  const int type = get<int>(self, "_cellType");
  const std::string cell = type >= 0 && type <= kEditTextViewCell ? kCellNames[type] : "?";
  return objc::string("<PSSpecifier; name = " + objc::toString(get<id>(self, "_name")) +
                      "; cell = " + cell + ">");
}
void specDealloc(id self, SEL) {
  app::clearRetained(self, "_name");
  app::clearRetained(self, "_identifier");
  app::clearRetained(self, "_properties");
  objc::sendSuper<void>(objc::cls("PSSpecifier"), self, "dealloc");
}

int cellTypeFromStringImp(id, SEL, id name) {
  return cellTypeFromName(objc::toString(name));
}

// A row from one item of a specifier list.
id specifierFromItem(const plist::Dictionary& item, id target) {
  auto text = [&](const char* key) -> std::string {
    auto found = item.find(key);
    return found != item.end() && found->second.isString() ? *found->second.asString() : "";
  };
  auto selector = [&](const char* key) -> SEL {
    const std::string name = text(key);
    return name.empty() ? nullptr : objc::sel(name.c_str());
  };
  int cell = cellTypeFromName(text("cell"));
  if (cell < 0) cell = kStaticTextCell;
  const std::string detailName = text("detail");
  Class detail = detailName.empty() ? Nil : objc::cls(detailName.c_str());
  id specifier = newSpecifier(objc::string(text("label")), target, selector("set"), selector("get"),
                              detail, cell, Nil);
  if (!specifier) return nullptr;
  put<SEL>(specifier, "_action", selector("action"));
  if (!text("id").empty()) objc::send<void>(specifier, "setIdentifier:", objc::string(text("id")));
  id properties = get<id>(specifier, "_properties");
  for (const auto& [key, value] : item) {
    objc::send<void>(properties, "setObject:forKey:", sim::toObject(value), objc::string(key));
  }
  return objc::autorelease(specifier);
}

// --- Sections ---------------------------------------------------------------------------------

struct Group {
  id header = nullptr;  // the group row, nil for rows before the first group
  std::vector<id> rows;
};
std::vector<Group> groupsOf(id list) {
  std::vector<Group> groups;
  for (id specifier : objc::elements(list)) {
    if (cellTypeOf(specifier) == kGroupCell) {
      groups.push_back(Group{specifier, {}});
      continue;
    }
    if (groups.empty()) groups.emplace_back();
    groups.back().rows.push_back(specifier);
  }
  return groups;
}

// --- PSListController -----------------------------------------------------------------------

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

// --- Display --------------------------------------------------------------------------------

bool sameValue(id a, id b) {
  if (!a || !b) return false;
  if (a == b) return true;
  std::optional<plist::Value> x = sim::toValue(a), y = sim::toValue(b);
  return x && y && *x == *y;
}

const char* kindOf(int type) {
  switch (type) {
    case kLinkCell:
      return "link";
    case kLinkListCell:
      return "list";
    case kListItemCell:
      return "item";
    case kTitleValueCell:
      return "value";
    case kSliderCell:
      return "slider";
    case kSwitchCell:
      return "switch";
    case kEditTextCell:
    case kSecureEditTextCell:
    case kEditTextViewCell:
      return "text";
    case kSegmentCell:
      return "segment";
    case kButtonCell:
      return "button";
    default:
      return "static";
  }
}

// The value a row shows: its getter's answer, or the stored value.
id rowValue(id screen, id specifier) {
  if (SEL getter = get<SEL>(specifier, "_getter")) {
    return callWithRow(targetOf(specifier), getter, specifier);
  }
  return objc::send<id>(screen, "readPreferenceValue:", specifier);
}

// The title whose value is the row's value, for a link-list row.
std::string chosenTitle(id screen, id specifier) {
  id target = targetOf(specifier);
  const std::vector<id> titles = objc::elements(
      callWithRow(target, selectorProperty(specifier, "titlesDataSource"), specifier));
  const std::vector<id> values = objc::elements(
      callWithRow(target, selectorProperty(specifier, "valuesDataSource"), specifier));
  id current = rowValue(screen, specifier);
  for (std::size_t i = 0; i < values.size() && i < titles.size(); ++i) {
    if (sameValue(values[i], current)) return objc::describe(titles[i]);
  }
  return "";
}

}  // namespace

int cellTypeFromName(const std::string& name) {
  for (int i = 0; i <= kEditTextViewCell; ++i) {
    if (name == kCellNames[i]) return i;
  }
  return -1;
}

bool isTextCell(int type) {
  return type == kEditTextCell || type == kSecureEditTextCell || type == kEditTextViewCell;
}

std::string valueText(id value) {
  return value ? objc::describe(value) : std::string();
}

bool truthOf(id value) {
  if (!value || !objc::responds(value, objc::sel("boolValue"))) return false;
  return objc::send<BOOL>(value, "boolValue") != NO;
}

void setBundlePath(id screen, const std::string& folder) {
  putRetained(screen, "_bundlePath", objc::string(folder));
}

void display(id screen) {
  if (!objc::isKindOf(screen, "PSListController")) return;
  const bool chooser = objc::isKindOf(screen, "PSListItemsController");
  id list = objc::send<id>(screen, "specifiers");
  id field = uikit::firstResponder();
  if (uikit::fieldScreen(field) != screen) field = nullptr;

  // A chooser marks the title whose value is stored for its row.
  long chosen = -1;
  if (chooser) {
    id owner = get<id>(screen, "_specifier");
    const std::vector<id> values = objc::elements(
        callWithRow(targetOf(owner), selectorProperty(owner, "valuesDataSource"), owner));
    id current = rowValue(screen, owner);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (sameValue(values[i], current)) {
        chosen = static_cast<long>(i);
        break;
      }
    }
  }

  Table table;
  long position = 0;
  for (const Group& group : groupsOf(list)) {
    Section section;
    if (group.header) {
      section.header = objc::toString(objc::send<id>(group.header, "name"));
      section.footer = textProperty(group.header, "footerText");
    }
    for (id specifier : group.rows) {
      Row row;
      row.specifier = objc::Owned::retainObject(specifier);
      row.cellType = cellTypeOf(specifier);
      row.kind = kindOf(row.cellType);
      row.label = objc::toString(objc::send<id>(specifier, "name"));
      switch (row.cellType) {
        case kLinkCell:
        case kButtonCell:
        case kGroupCell:
          break;
        case kListItemCell:
          row.chosen = chooser && position == chosen;
          break;
        case kLinkListCell:
          row.value = chosenTitle(screen, specifier);
          break;
        case kSwitchCell:
          row.value = truthOf(rowValue(screen, specifier)) ? "on" : "off";
          break;
        default:
          row.value = valueText(rowValue(screen, specifier));
      }
      if (field && uikit::fieldSpecifier(field) == specifier) {
        row.focused = true;
        row.value = uikit::fieldText(field);
      }
      ++position;
      section.rows.push_back(std::move(row));
    }
    table.sections.push_back(std::move(section));
  }
  tables()[screen] = std::move(table);
}

const Table* shownTable(id screen) {
  auto found = tables().find(screen);
  return found == tables().end() ? nullptr : &found->second;
}

Row* shownRow(id screen, id specifier) {
  auto found = tables().find(screen);
  if (found == tables().end()) return nullptr;
  for (Section& section : found->second.sections) {
    for (Row& row : section.rows) {
      if (row.specifier.get() == specifier) return &row;
    }
  }
  return nullptr;
}

void registerPreferences() {
  using namespace objc::enc;
  Class root = objc::cls("NSObject");
  Class viewController = objc::cls("UIViewController");
  if (!root || !viewController || objc::cls("PSListController")) return;

  objc::ClassBuilder("PSSpecifier", root)
      .ivar<id>("_name", "@")
      .ivar<id>("_identifier", "@")
      .ivar<id>("_properties", "@")
      .ivar<id>("_target", "@")
      .ivar<SEL>("_setter", ":")
      .ivar<SEL>("_getter", ":")
      .ivar<SEL>("_action", ":")
      .ivar<Class>("_detailControllerClass", "#")
      .ivar<Class>("_editPane", "#")
      .ivar<int>("_cellType", "i")
      .classMethod("preferenceSpecifierNamed:target:set:get:detail:cell:edit:",
                   guarded<&specNamed>(), "@@:@@::#i#")
      .method("init", guarded<&specInit>(), kObject)
      .method("name", guarded<&app::read<id>>(), kObject)
      .method("setName:", guarded<&app::writeText>(), kVoidObject)
      .method("identifier", guarded<&specIdentifier>(), kObject)
      .method("setIdentifier:", guarded<&app::writeText>(), kVoidObject)
      .method("target", guarded<&app::read<id>>(), kObject)
      .method("setTarget:", guarded<&app::write<id>>(), kVoidObject)
      .method("cellType", guarded<&app::read<int>>(), kInt)
      .method("setCellType:", guarded<&app::write<int>>(), "v@:i")
      .method("detailControllerClass", guarded<&app::read<Class>>(), "#@:")
      .method("setDetailControllerClass:", guarded<&app::write<Class>>(), "v@:#")
      .method("properties", guarded<&app::read<id>>(), kObject)
      .method("propertyForKey:", guarded<&specPropertyForKey>(), kObjectObject)
      .method("setProperty:forKey:", guarded<&specSetProperty>(), kVoidObjectObject)
      .method("description", guarded<&specDescription>(), kObject)
      .method("dealloc", guarded<&specDealloc>(), kVoid)
      .done();

  objc::ClassBuilder("PSTableCell", root)
      .classMethod("cellTypeFromString:", guarded<&cellTypeFromStringImp>(), app::kIntObject)
      .done();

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
