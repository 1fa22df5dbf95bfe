// What the parts of the stand-in Preferences framework share: the specifier's fields, the
// preference store, the grouping of rows into sections and the tables last displayed.
#pragma once

#include <objc/runtime.h>

#include <map>
#include <string>
#include <vector>

#include "plist/plist.h"
#include "sim/foundation.h"
#include "sim/uikit/ivars.h"
#include "sim/preferences/preferences.h"

namespace sim::prefs {

inline void logLine(const std::string& text) {
  NSLog(objc::string("%@"), objc::string(text));
}

inline std::string className(id object) {
  return object ? class_getName(object_getClass(object)) : "nil";
}

// --- Specifier fields (ps_specifier.cpp) ------------------------------------------------------

int cellTypeOf(id specifier);
id targetOf(id specifier);
id property(id specifier, const char* key);
std::string textProperty(id specifier, const char* key);
// A selector named by a property of the row (values and titles sources); null when missing.
SEL selectorProperty(id specifier, const char* key);
// Calls `selector` on `target` with the row; logs when the target does not answer it.
id callWithRow(id target, SEL selector, id specifier);
id newSpecifier(id name, id target, SEL setter, SEL getter, Class detail, int cell, Class edit);
// A row from one item of a specifier list.
id specifierFromItem(const plist::Dictionary& item, id target);
// Registers PSSpecifier and PSTableCell.
void registerSpecifier();

// --- The preference store (preference_store.cpp) ----------------------------------------------

enum class FileState { Missing, Read, Unreadable };
FileState readDictionary(const std::string& path, plist::Dictionary& out, std::string& why);
// Stores a standard row's value under its key in its defaults domain and synchronizes it.
void storeValue(id specifier, id value);
// A standard row's stored value, or its default.
id readValue(id specifier);

// --- Sections and the displayed tables (sections.cpp) -----------------------------------------

struct Group {
  id header = nullptr;  // the group row, nil for rows before the first group
  std::vector<id> rows;
};
std::vector<Group> groupsOf(id list);
// The groups of `screen`'s rows in `list`: those of the display pass under way for the screen,
// or else worked out into `scratch`.
const std::vector<Group>& groupsFor(id screen, id list, std::vector<Group>& scratch);
std::map<id, Table>& tables();
bool sameValue(id a, id b);
// The value a row shows: its getter's answer, or the stored value.
id rowValue(id screen, id specifier);

}  // namespace sim::prefs
