// OBSettingsRecentRepliesController, the recent-replies screen: one row per address that the
// engine answered, with the local time of its last automatic reply, newest first. Tapping an
// address offers "Forget" beneath it; "Forget All" empties the table; a forget that cannot be
// stored is told in an alert. The settings file is read once each time the rows are built.
#include <string>
#include <vector>

#include "objc/bridge.h"
#include "pane/recent_replies.h"
#include "pane/screens/save_alert.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {

Class gClass = Nil;

constexpr const char* kListName = "Recent Replies";
// Properties of the rows this screen makes: the time an address row shows, the address of an
// address row, and the address a "Forget" row forgets.
constexpr const char* kTimeProperty = "recentReplyTime";
constexpr const char* kAddressProperty = "recentAddress";
constexpr const char* kForgetProperty = "forgetAddress";
constexpr const char* kOffered = "_offeredAddress";  // the address whose "Forget" row shows

std::optional<std::string> offered(id self) {
  return optionalText(objc::ivarValue<id>(self, kOffered));
}

void setOffered(id self, const std::optional<std::string>& address) {
  objc::setIvarRetained(self, kOffered, address ? objc::string(*address) : nullptr);
}

// Inserts the address rows (and the "Forget" row of the offered address) after the first
// group header of the loaded list, and makes the result the cached list.
void addRecentRows(id self) {
  id loaded = cachedSpecifiers(self);
  if (!loaded || objc::send<unsigned long>(loaded, msg::count) < 1) return;
  objc::Owned rows = objc::Owned::adopt(objc::send<id>(loaded, msg::mutableCopy));
  if (!rows) return;

  settings::Store store = deviceStore();
  const std::vector<RecentReply> recent = recentReplies(store);
  const std::optional<std::string> offer = offered(self);
  const int valueCell = cellType("PSTitleValueCell");
  const int buttonCell = cellType("PSButtonCell");
  SEL getter = msg::recentReplyTime_;
  unsigned long index = 1;
  auto insert = [&](id row) {
    if (row) objc::send<void>(rows.get(), msg::insertObject_atIndex_, row, index++);
    return row;
  };
  for (const RecentReply& entry : recent) {
    if (id row = insert(newRow(self, entry.address, getter, valueCell))) {
      setTextProperty(row, kTimeProperty, entry.shown);
      setTextProperty(row, kAddressProperty, entry.address);
    }
    if (offer && *offer == entry.address) {
      if (id forget = insert(newRow(self, "Forget", nullptr, buttonCell))) {
        setTextProperty(forget, kForgetProperty, entry.address);
      }
    }
  }
  if (recent.empty())
    insert(newRow(self, "No automatic replies yet", nullptr, cellType("PSStaticTextCell")));
  setCachedSpecifiers(self, rows.get());
}

void rebuild(id self) {
  objc::reloadSpecifiers(self);
}

// After Forget or Forget All: the rows are built anew from the file. A change that could not
// be stored leaves the screen as it was (an offered Forget stays) beneath an alert that says
// why.
void forgotten(id self, const settings::SaveResult& result) {
  if (!result) {
    alertIfNotSaved(result);
    return;
  }
  setOffered(self, std::nullopt);
  rebuild(self);
}

id specifiers(id self, SEL) noexcept {
  return objc::guardedOr<id>(nullptr, [self]() -> id {
    return specifiersWithRows(self, kListName, [self] { addRecentRows(self); });
  });
}

id recentReplyTime(id, SEL, id specifier) noexcept {
  return objc::guardedOr<id>(
      nullptr, [specifier] { return objc::propertyForKey(specifier, kTimeProperty); });
}

void didSelectRow(id self, SEL cmd, id tableView, id indexPath) noexcept {
  objc::guarded([&] {
    id specifier = tappedSpecifier(self, indexPath);
    if (const std::optional<std::string> address = textProperty(specifier, kAddressProperty)) {
      // A second tap on the same address withdraws the offer.
      setOffered(self, offered(self) == address ? std::nullopt : address);
      rebuild(self);
    } else if (const std::optional<std::string> forget = textProperty(specifier, kForgetProperty)) {
      settings::Store store = deviceStoreForChange();
      forgotten(self, forgetRecent(store, *forget));
    } else {
      objc::sendSuper<void>(gClass, self, cmd, tableView, indexPath);
    }
  });
}

void forgetAll(id self, SEL, id) noexcept {
  objc::guarded([self] {
    settings::Store store = deviceStoreForChange();
    forgotten(self, forgetAllRecent(store));
  });
}

void dealloc(id self, SEL) noexcept {
  objc::guarded([self] { setOffered(self, std::nullopt); });
  objc::guarded([self] { objc::sendSuper<void>(gClass, self, msg::dealloc); });
}

}  // namespace

void registerRecentRepliesController() {
  Class base = classes::PSListController;
  if (!base) return;
  gClass = objc::ClassBuilder("OBSettingsRecentRepliesController", base)
               .ivar<id>(kOffered, "@")
               .method(msg::specifiers, objc::imp(specifiers))
               .method(msg::recentReplyTime_, objc::imp(recentReplyTime))
               .method(msg::tableView_didSelectRowAtIndexPath_, objc::imp(didSelectRow))
               .method(msg::forgetAll_, objc::imp(forgetAll))
               .method(msg::dealloc, objc::imp(dealloc))
               .done();
}

}  // namespace pane::screen
