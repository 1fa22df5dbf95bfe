// PSSpecifier (a row of a screen) and PSTableCell (the names of the cell types).
#include <string>

#include "sim/preferences/preferences_internal.h"

namespace sim::prefs {
namespace {

using app::get;
using app::guarded;
using app::put;
using app::putRetained;

// The index of a name is the cell type's number: specDescription reads the table by _cellType, and
// cellTypeFromName returns the index it matched. The order must therefore follow the cell
// constants, and the table needs an entry for each number from 0 to kEditTextViewCell, where both
// readers stop. PSSwitchCell, for one, stands at 6.
const char* const kCellNames[] = {
    "PSGroupCell",          "PSLinkCell",    "PSLinkListCell",     "PSListItemCell",
    "PSTitleValueCell",     "PSSliderCell",  "PSSwitchCell",       "PSStaticTextCell",
    "PSEditTextCell",       "PSSegmentCell", "PSGiantIconCell",    "PSGiantCell",
    "PSSecureEditTextCell", "PSButtonCell",  "PSEditTextViewCell",
};

}  // namespace

// An object that is not a PSSpecifier gives -1, the same answer cellTypeFromName has for an
// unknown name, so it never counts as a group in groupsOf and kindOf calls it static.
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
  // A missing property and one that is not a string both come back as an empty string, so callers
  // need one test for both.
  return app::isText(value) ? objc::toString(value) : std::string();
}
// A selector named by a property of the row (values and titles sources); null when missing.
SEL selectorProperty(id specifier, const char* key) {
  const std::string name = textProperty(specifier, key);
  return name.empty() ? nullptr : objc::sel(name.c_str());
}

// Calls `selector` on `target` with the row; logs when the target does not answer it.
id callWithRow(id target, SEL selector, id specifier) {
  // A row without the property gives a null selector, which is ordinary and stays silent; the log
  // line is kept for a selector that was named but is not answered.
  if (!selector) return nullptr;
  if (!objc::responds(target, selector)) {
    logLine("Preferences: " + className(target) + " does not answer " + sel_getName(selector));
    return nullptr;
  }
  return objc::send<id>(target, selector, specifier);
}

// The caller owns the returned row, from alloc and init, and must release or autorelease it;
// specNamed and specifierFromItem both autorelease.
id newSpecifier(id name, id target, SEL setter, SEL getter, Class detail, int cell, Class edit) {
  id specifier = objc::send<id>(objc::send<id>(objc::cls("PSSpecifier"), "alloc"), "init");
  if (!specifier) return nullptr;
  // specDealloc releases _name, so the name goes through its setter; a plain put would store the
  // pointer without taking a reference.
  objc::send<void>(specifier, "setName:", name);
  put<id>(specifier, "_target", target);  // a row does not keep its target alive
  put<SEL>(specifier, "_setter", setter);
  put<SEL>(specifier, "_getter", getter);
  put<Class>(specifier, "_detailControllerClass", detail);
  put<Class>(specifier, "_editPane", edit);
  put<int>(specifier, "_cellType", cell);
  return specifier;
}

namespace {

id specInit(id self, SEL) {
  // The dictionary method returns an autoreleased object, so putRetained takes the reference that
  // keeps it until specDealloc. Making it here gives a row its property store before anything is
  // set on it.
  putRetained(self, "_properties", objc::send<id>(objc::cls("NSMutableDictionary"), "dictionary"));
  return self;
}
id specNamed(id, SEL, id name, id target, SEL setter, SEL getter, Class detail, int cell,
             Class edit) {
  return objc::autorelease(newSpecifier(name, target, setter, getter, detail, cell, edit));
}
id specIdentifier(id self, SEL) {
  // A row without an identifier answers with its name: one labelled Sounds with no id is
  // identified as Sounds.
  if (id identifier = get<id>(self, "_identifier")) return identifier;
  return get<id>(self, "_name");
}
id specPropertyForKey(id self, SEL, id key) {
  return objc::send<id>(get<id>(self, "_properties"), "objectForKey:", key);
}
void specSetProperty(id self, SEL, id value, id key) {
  id properties = get<id>(self, "_properties");
  // NSMutableDictionary raises on a nil key or a nil object, so a nil key is ignored and a nil
  // value removes the entry instead.
  if (!key) return;
  if (value) {
    objc::send<void>(properties, "setObject:forKey:", value, key);
  } else {
    objc::send<void>(properties, "removeObjectForKey:", key);
  }
}
id specDescription(id self, SEL) {
  const int type = get<int>(self, "_cellType");
  // setCellType: stores whatever int it is given, so the number is checked against the table
  // before it is used as an index.
  const std::string cell = type >= 0 && type <= kEditTextViewCell ? kCellNames[type] : "?";
  return objc::string("<PSSpecifier; name = " + objc::toString(get<id>(self, "_name")) +
                      "; cell = " + cell + ">");
}
// Just these three hold references of their own. The target is stored without one, so releasing it
// here would over-release it. The superclass's dealloc comes last because it frees the object
// whose variables are being cleared.
void specDealloc(id self, SEL) {
  app::clearRetained(self, "_name");
  app::clearRetained(self, "_identifier");
  app::clearRetained(self, "_properties");
  objc::sendSuper<void>(objc::cls("PSSpecifier"), self, "dealloc");
}

int cellTypeFromStringImp(id, SEL, id name) {
  return cellTypeFromName(objc::toString(name));
}

}  // namespace

// A row from one item of a specifier list.
id specifierFromItem(const plist::Dictionary& item, id target) {
  // A key that is missing or holds something other than a string reads as empty, so a malformed
  // item still yields a row.
  auto text = [&](const char* key) -> std::string {
    auto found = item.find(key);
    return found != item.end() && found->second.isString() ? *found->second.asString() : "";
  };
  auto selector = [&](const char* key) -> SEL {
    const std::string name = text(key);
    return name.empty() ? nullptr : objc::sel(name.c_str());
  };
  int cell = cellTypeFromName(text("cell"));
  // An absent or unknown cell name gives -1 and the row becomes static text, so the item keeps its
  // place on the screen.
  if (cell < 0) cell = kStaticTextCell;
  const std::string detailName = text("detail");
  Class detail = detailName.empty() ? Nil : objc::cls(detailName.c_str());
  id specifier = newSpecifier(objc::string(text("label")), target, selector("set"), selector("get"),
                              detail, cell, Nil);
  if (!specifier) return nullptr;
  put<SEL>(specifier, "_action", selector("action"));
  // An empty identifier is not set: the empty string would be a non-nil object, and specIdentifier
  // would return it instead of falling back to the name.
  if (!text("id").empty()) objc::send<void>(specifier, "setIdentifier:", objc::string(text("id")));
  id properties = get<id>(specifier, "_properties");
  // The whole item is copied, the keys read above included, because later lookups such as
  // footerText, titlesDataSource and valuesDataSource go through the properties.
  for (const auto& [key, value] : item) {
    objc::send<void>(properties, "setObject:forKey:", sim::toObject(value), objc::string(key));
  }
  return objc::autorelease(specifier);
}

int cellTypeFromName(const std::string& name) {
  for (int i = 0; i <= kEditTextViewCell; ++i) {
    // The match is exact and case-sensitive: PSSliderCell returns 5, while psslidercell runs
    // through the table and returns -1.
    if (name == kCellNames[i]) return i;
  }
  return -1;
}

bool isTextCell(int type) {
  return type == kEditTextCell || type == kSecureEditTextCell || type == kEditTextViewCell;
}

// The variable names here must match the strings passed to get, put and putRetained. Those helpers
// do not report an unknown name: get returns a zero value and the others do nothing, so a renamed
// variable fails silently.
void registerSpecifier() {
  using namespace objc::enc;
  Class root = objc::cls("NSObject");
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

  // A cell of the table (UIKit's, registered before), and the names of the cell types.
  objc::ClassBuilder("PSTableCell",
                     objc::cls("UITableViewCell") ? objc::cls("UITableViewCell") : root)
      .classMethod("cellTypeFromString:", guarded<&cellTypeFromStringImp>(), app::kIntObject)
      .done();
}

}  // namespace sim::prefs
