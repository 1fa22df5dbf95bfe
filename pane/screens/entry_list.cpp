/*
 * Builds table-driven list screens in which each tap opens an editor. One set of handlers serves
 * every registered family, and each handler finds its own by looking up the receiver in the shared
 * registry, doing nothing when there is none. When the framework asks for the specifiers, the
 * fixed list is loaded and a row per table key is inserted into a copy that replaces the cached
 * list. A tap reads the name back from the row's specifier and hands it to a new editor before
 * pushing it.
 */
#include "pane/screens/entry_list.h"

#include <vector>

#include "objc/bridge.h"
#include "pane/entries.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {

using Registered = FamilyRegistry<ListFamily>::Entry;

const Registered* registeredFor(id self) {
  return FamilyRegistry<ListFamily>::shared().of(self);
}

// Inserts one link row per entry, from index kFirstEntryIndex on, into a copy of the loaded
// list, and makes the copy the cached list.
void addEntryRows(id self, const ListFamily& family) {
  Class specifierClass = classes::PSSpecifier;
  id loaded = cachedSpecifiers(self);
  if (!specifierClass || !loaded) return;
  // The insertions start at kFirstEntryIndex, and NSMutableArray raises an exception for an index
  // above its count, so a shorter list must stop here.
  if (objc::send<unsigned long>(loaded, msg::count) < static_cast<unsigned long>(kFirstEntryIndex))
    return;  // not the add-row layout: leave the list as loaded
  // mutableCopy returns an object the caller owns, hence adopt: the copy is released on every way
  // out, including the early return.
  objc::Owned rows = objc::Owned::adopt(objc::send<id>(loaded, msg::mutableCopy));
  if (!rows) return;

  settings::Store store = deviceStore();
  const EntryRows names = entryRowNames(store, family.tableKey, platformNameOrder);
  Class detail = objc::cls(family.editorClass);
  const int cellType =
      objc::send<int>(classes::PSTableCell, msg::cellTypeFromString_, objc::string("PSLinkCell"));
  // The index advances only for a row that was inserted, so a row that could not be made leaves no
  // gap. With three names and the second failing, the first lands at kFirstEntryIndex and the
  // third at kFirstEntryIndex + 1.
  unsigned long index = kFirstEntryIndex;
  for (const std::string& name : names) {
    // The row's name is the table key itself, which didSelectRow later passes to the editor. With
    // null set and get selectors the row has no value of its own.
    id row = objc::send<id>(specifierClass,
                            msg::preferenceSpecifierNamed_target_set_get_detail_cell_edit_,
                            objc::string(name), self, static_cast<SEL>(nullptr),
                            static_cast<SEL>(nullptr), detail, cellType, static_cast<Class>(Nil));
    if (!row) continue;
    objc::send<void>(rows.get(), msg::insertObject_atIndex_, row, index++);
  }
  setCachedSpecifiers(self, rows.get());
}

id specifiers(id self, SEL) noexcept {
  return objc::guardedOr<id>(nullptr, [self]() -> id {
    const Registered* r = registeredFor(self);
    if (!r) return nullptr;
    return specifiersWithRows(self, r->family->listName,
                              [self, r] { addEntryRows(self, *r->family); });
  });
}

void viewWillAppear(id self, SEL, BOOL animated) noexcept {
  objc::guarded([&] {
    if (const Registered* r = registeredFor(self)) appearAfterReload(r->cls, self, animated);
  });
}

void didSelectRow(id self, SEL, id, id indexPath) noexcept {
  objc::guarded([&] {
    const Registered* r = registeredFor(self);
    if (!r) return;
    Class editorClass = objc::cls(r->family->editorClass);
    if (!editorClass) return;
    const long row = objc::positionOf(indexPath).row;
    id specifier =
        objc::send<id>(self, msg::specifierAtIndex_, static_cast<int>(specifierIndexForRow(row)));
    if (!specifier) return;  // no row there: nothing to open
    objc::Owned editor = objc::newObject(editorClass);
    if (!editor) return;
    // The editor gets the name before the push, so it is there when its view first appears. The
    // fixed rows take this path too, passing their own label as the name.
    id name = objc::string(objc::describe(objc::send<id>(specifier, msg::name)));
    objc::send<void>(editor.get(), r->family->nameSetter, name);
    objc::send<void>(self, msg::pushController_animate_, editor.get(), static_cast<BOOL>(YES));
  });
}

void setPreferenceValue(id self, SEL, id value, id specifier) noexcept {
  objc::guarded([&] {
    if (const Registered* r = registeredFor(self))
      setPreferenceAfterSeeding(r->cls, self, value, specifier);
  });
}

void setReplyImp(id, SEL, id list) noexcept {
  objc::guarded([list] {
    std::vector<std::optional<std::string>> texts;
    // Each element adds one slot, even when it yields no text, so later texts keep their
    // positions: three elements always give three slots.
    for (id element : objc::elements(list)) texts.push_back(optionalText(element));
    settings::Store store = deviceStoreForChange();
    setReply(store, texts);
  });
}

}  // namespace

void registerEntryList(const ListFamily& family) {
  Class base = classes::PSListController;
  if (!base) return;
  objc::ClassBuilder builder(family.className, base);
  builder.method(msg::specifiers, objc::imp(specifiers))
      .method(msg::viewWillAppear_, objc::imp(viewWillAppear))
      .method(msg::tableView_didSelectRowAtIndexPath_, objc::imp(didSelectRow))
      .method(msg::setPreferenceValue_specifier_, objc::imp(setPreferenceValue));
  // Families without the flag never gain the method, so respondsToSelector: tells the two kinds of
  // screen apart.
  if (family.storesReplies) builder.method(msg::setReply_, objc::imp(setReplyImp));
  FamilyRegistry<ListFamily>::shared().add(builder.done(), family);
}

}  // namespace pane::screen
