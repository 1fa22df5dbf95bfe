/*
 * Registers the Objective-C classes behind a table row's looks and reads back the colour a screen
 * gave the row's value. A cell owns two labels from its init on, and a label owns its text and
 * colour. A screen reaches the detail label through the cell and sets its colour; detailTextColor
 * later follows cell, label and colour to the name. registerCells has to run first, because the
 * functions here find their classes by name.
 */
#include "sim/uikit/cells.h"

#include <utility>
#include <vector>

#include "sim/uikit/ivars.h"

namespace sim::uikit {
namespace {

using app::get;
using app::guarded;

// One shared object per named colour, kept for the life of the process.
id namedColor(const char* name) {
  static auto* colors = new std::vector<std::pair<std::string, id>>;  // never destroyed
  for (const auto& [n, color] : *colors) {
    if (n == name) return color;
  }
  id color = objc::send<id>(objc::send<id>(objc::cls("UIColor"), "alloc"), "init");
  app::putRetained(color, "_name", objc::string(name));
  // The reference from alloc passes to this list and is not given back, so labels can retain and
  // release the colour without ending it.
  colors->emplace_back(name, color);
  return color;
}

id redColor(id, SEL) {
  return namedColor("red");
}
id blackColor(id, SEL) {
  return namedColor("black");
}
id colorDescription(id self, SEL) {
  return objc::string("<UIColor " + objc::toString(get<id>(self, "_name")) + ">");
}

void labelDealloc(id self, SEL) {
  app::clearRetained(self, "_text");
  app::clearRetained(self, "_textColor");
  // The class is named here, not taken from self: for an instance of a subclass, self's own class
  // would lead back to this method.
  objc::sendSuper<void>(objc::cls("UILabel"), self, "dealloc");
}

id newLabel() {
  return objc::send<id>(objc::send<id>(objc::cls("UILabel"), "alloc"), "init");
}

id cellInit(id self, SEL) {
  // put adds no reference, so the cell takes over the one from alloc, and cellDealloc releases it.
  app::put<id>(self, "_textLabel", newLabel());
  app::put<id>(self, "_detailTextLabel", newLabel());
  return self;
}
void cellDealloc(id self, SEL) {
  app::clearRetained(self, "_textLabel");
  app::clearRetained(self, "_detailTextLabel");
  objc::sendSuper<void>(objc::cls("UITableViewCell"), self, "dealloc");
}

}  // namespace

void registerCells() {
  using namespace objc::enc;
  Class root = objc::cls("NSObject");
  // UITableViewCell is built last, so finding it means that all three classes exist.
  if (!root || objc::cls("UITableViewCell")) return;
  objc::ClassBuilder("UIColor", root)
      .ivar<id>("_name", "@")
      .classMethod("redColor", guarded<&redColor>(), kObject)
      .classMethod("blackColor", guarded<&blackColor>(), kObject)
      .method("description", guarded<&colorDescription>(), kObject)
      .done();
  objc::ClassBuilder("UILabel", root)
      .ivar<id>("_text", "@")
      .ivar<id>("_textColor", "@")
      .method("text", guarded<&app::read<id>>(), kObject)
      .method("setText:", guarded<&app::writeText>(), kVoidObject)
      .method("textColor", guarded<&app::read<id>>(), kObject)
      .method("setTextColor:", guarded<&app::writeRetained>(), kVoidObject)
      .method("dealloc", guarded<&labelDealloc>(), kVoid)
      .done();
  objc::ClassBuilder("UITableViewCell", root)
      .ivar<id>("_textLabel", "@")
      .ivar<id>("_detailTextLabel", "@")
      .method("init", guarded<&cellInit>(), kObject)
      .method("textLabel", guarded<&app::read<id>>(), kObject)
      .method("detailTextLabel", guarded<&app::read<id>>(), kObject)
      .method("dealloc", guarded<&cellDealloc>(), kVoid)
      .done();
}

std::string detailTextColor(id cell) {
  if (!objc::isKindOf(cell, "UITableViewCell")) return "";
  id color = get<id>(get<id>(cell, "_detailTextLabel"), "_textColor");
  return color ? objc::toString(get<id>(color, "_name")) : "";
}

}  // namespace sim::uikit
