#include "sim/settings_app/screen_picture.h"

#include <string>

#include "objc/bridge.h"
#include "sim/foundation.h"
#include "sim/preferences/preferences.h"
#include "sim/uikit/date_picker.h"
#include "sim/uikit/uikit.h"

namespace sim::app {
namespace {

picture::CellKind cellKind(const std::string& kind) {
  using picture::CellKind;
  if (kind == "switch") return CellKind::toggle;
  if (kind == "text") return CellKind::text;
  if (kind == "link") return CellKind::link;
  if (kind == "list") return CellKind::list;
  if (kind == "item") return CellKind::item;
  if (kind == "button") return CellKind::button;
  if (kind == "static" || kind == "value" || kind == "slider" || kind == "segment") {
    return CellKind::value;
  }
  return CellKind::plain;
}

// A button whose action cannot be undone (Delete, Forget, Forget All), drawn in red as the phone
// draws destructive actions.
bool destroys(const std::string& title) {
  for (const char* verb : {"Delete", "Forget"}) {
    const std::string word = verb;
    if (title.compare(0, word.size(), word) == 0 &&
        (title.size() == word.size() || title[word.size()] == ' ')) {
      return true;
    }
  }
  return false;
}

picture::Cell cellOf(const prefs::Row& row, bool tapped) {
  picture::Cell cell;
  cell.kind = cellKind(row.kind);
  cell.label = row.label;
  cell.value = row.value;
  cell.editing = row.focused;
  cell.chosen = row.chosen;
  cell.selected = row.focused || tapped;
  cell.destructive = cell.kind == picture::CellKind::button && destroys(row.label);
  cell.valueColour = row.valueColor;
  if (cell.kind == picture::CellKind::text) {
    id hint = objc::send<id>(row.specifier.get(), "propertyForKey:", objc::string("placeholder"));
    cell.placeholder = objc::toString(hint);
  }
  return cell;
}

std::string titleOf(id screen) {
  return objc::toString(objc::send<id>(screen, "title"));
}

}  // namespace

picture::Screen screenPicture(id navigation, const TappedRow& tapped) {
  picture::Screen shown;
  id screen = objc::send<id>(navigation, "topViewController");
  id screens = objc::send<id>(navigation, "viewControllers");
  const unsigned long depth = objc::send<unsigned long>(screens, "count");
  shown.title = titleOf(screen);
  // The pane's first screen goes back to the Settings app's own list.
  shown.back = depth >= 2 ? titleOf(objc::send<id>(screens, "objectAtIndex:", depth - 2))
                          : std::string("Settings");
  id item = objc::send<id>(screen, "navigationItem");
  shown.left = uikit::barButtonTitle(objc::send<id>(item, "leftBarButtonItem"));
  shown.right = uikit::barButtonTitle(objc::send<id>(item, "rightBarButtonItem"));
  shown.clock = sim::clockNow();
  if (const prefs::Table* table = prefs::shownTable(screen)) {
    for (std::size_t s = 0; s < table->sections.size(); ++s) {
      const prefs::Section& section = table->sections[s];
      picture::Group group{section.header, section.footer, {}};
      for (std::size_t r = 0; r < section.rows.size(); ++r) {
        const prefs::Row& row = section.rows[r];
        const bool wasTapped = tapped.screen == screen && tapped.label == row.label &&
                               tapped.section == static_cast<long>(s) &&
                               tapped.row == static_cast<long>(r);
        group.cells.push_back(cellOf(row, wasTapped));
        shown.keyboard = shown.keyboard || row.focused;
      }
      shown.groups.push_back(std::move(group));
    }
  }
  if (id picker = uikit::visibleDatePicker(screen)) {
    const std::optional<double> date = uikit::pickerDate(picker);
    shown.pickers.push_back({date.has_value(), date.value_or(0)});
  }
  if (id alert = uikit::visibleAlert()) {
    uikit::AlertContent content = uikit::alertContent(alert);
    shown.alerts.push_back(
        {std::move(content.title), std::move(content.message), std::move(content.buttons)});
  }
  return shown;
}

}  // namespace sim::app
