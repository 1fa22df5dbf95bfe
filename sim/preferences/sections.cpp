// The sections a screen's rows fall into, and the table each screen last displayed.
#include <optional>

#include "sim/uikit/cells.h"
#include "sim/preferences/preferences_internal.h"
#include "sim/uikit/uikit.h"

namespace sim::prefs {
namespace {

using app::get;

// The three editable text types share one word. Group, static text and giant cells fall to the
// default, as does the -1 of an object that is not a specifier.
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

// The title whose value is the row's value, for a link-list row.
std::string chosenTitle(id screen, id specifier) {
  // Titles and values are two parallel lists from the row's target, paired by index. With values
  // 5, 10 and titles Five, Ten, a current value of 10 matches at index 1 and gives Ten. The loop
  // stops at the shorter list, and the first match wins.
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

// The colour of the value in the cell that the screen makes for the row.
std::string cellColor(id screen, std::size_t section, std::size_t row) {
  id path =
      objc::send<id>(objc::cls("NSIndexPath"), "indexPathForRow:inSection:", static_cast<long>(row),
                     static_cast<long>(section));
  return uikit::detailTextColor(
      objc::send<id>(screen, "tableView:cellForRowAtIndexPath:", static_cast<id>(nullptr), path));
}

}  // namespace

// The keys are plain pointers without a reference, so an entry does not keep its screen alive.
std::map<id, Table>& tables() {
  static std::map<id, Table> all;
  return all;
}

namespace {

// The groups of each screen being displayed, worked out once for the pass: the pass asks the
// screen for a cell of every row, and each cell would otherwise group the whole list again.
std::map<id, const std::vector<Group>*>& groupsInPass() {
  // The vectors pointed to are local to display, so an entry must not outlive the call that added
  // it.
  static std::map<id, const std::vector<Group>*> all;
  return all;
}

}  // namespace

// During a display pass the stored groups are returned and the list is ignored. Otherwise the
// result is built in scratch, so the caller must keep scratch alive and unchanged while it uses
// the reference.
const std::vector<Group>& groupsFor(id screen, id list, std::vector<Group>& scratch) {
  auto found = groupsInPass().find(screen);
  if (found != groupsInPass().end()) return *found->second;
  scratch = groupsOf(list);
  return scratch;
}

std::vector<Group> groupsOf(id list) {
  std::vector<Group> groups;
  for (id specifier : objc::elements(list)) {
    // A group cell opens a group as its header and is not counted among the rows. Two in
    // succession leave the first group empty but present, so section numbers still follow the
    // group cells.
    if (cellTypeOf(specifier) == kGroupCell) {
      groups.push_back(Group{specifier, {}});
      continue;
    }
    // Rows ahead of the first group cell get a group without a header: A, group G, B becomes a
    // headerless group with A and then G with B.
    if (groups.empty()) groups.emplace_back();
    groups.back().rows.push_back(specifier);
  }
  return groups;
}

bool sameValue(id a, id b) {
  // Nil equals nothing, not even nil, so an unset value selects no title.
  if (!a || !b) return false;
  if (a == b) return true;
  // Distinct objects are compared by their property list values; one that cannot be converted
  // matches nothing but itself.
  std::optional<plist::Value> x = sim::toValue(a), y = sim::toValue(b);
  return x && y && *x == *y;
}

// The value a row shows: its getter's answer, or the stored value.
id rowValue(id screen, id specifier) {
  if (SEL getter = get<SEL>(specifier, "_getter")) {
    // A getter decides alone: when the target does not answer it, the value is nil and the stored
    // preference is not consulted.
    return callWithRow(targetOf(specifier), getter, specifier);
  }
  return objc::send<id>(screen, "readPreferenceValue:", specifier);
}

std::string valueText(id value) {
  return value ? objc::describe(value) : std::string();
}

bool truthOf(id value) {
  if (!value || !objc::responds(value, objc::sel("boolValue"))) return false;
  return objc::send<BOOL>(value, "boolValue") != NO;
}

// The table is built aside and replaces the stored one at the end, so an exception on the way
// leaves the earlier table in place.
void display(id screen) {
  if (!objc::isKindOf(screen, "PSListController")) return;
  const bool chooser = objc::isKindOf(screen, "PSListItemsController");
  id list = objc::send<id>(screen, "specifiers");
  id field = uikit::firstResponder();
  // A field being edited on another screen must not mark a row or replace a value here.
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
  // Counts rows across all sections, headers excluded, to line up with the index in the values
  // list: after a first section of two rows, the next row is 2.
  long position = 0;
  const std::vector<Group> groups = groupsOf(list);
  // This must precede the first cellColor call, since making a cell can ask groupsFor for the
  // groups.
  groupsInPass()[screen] = &groups;
  // The entry is erased however the function is left, exceptions included. As passEnd is declared
  // after groups it is destroyed first, so the map never holds a pointer to a destroyed vector.
  struct PassEnd {
    id screen;
    ~PassEnd() { groupsInPass().erase(screen); }
  } passEnd{screen};
  for (const Group& group : groups) {
    Section section;
    if (group.header) {
      section.header = objc::toString(objc::send<id>(group.header, "name"));
      section.footer = textProperty(group.header, "footerText");
    }
    for (id specifier : group.rows) {
      Row row;
      // The table holds its own reference, so the row's specifier survives if the screen drops its
      // list.
      row.specifier = objc::Owned::retainObject(specifier);
      row.cellType = cellTypeOf(specifier);
      row.kind = kindOf(row.cellType);
      row.label = objc::toString(objc::send<id>(specifier, "name"));
      switch (row.cellType) {
        case kLinkCell:
          // A link with a getter shows its value beside the label.
          if (get<SEL>(specifier, "_getter")) row.value = valueText(rowValue(screen, specifier));
          break;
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
      // Text in the field may not be stored yet, so what has been typed takes the place of the
      // stored value.
      if (field && uikit::fieldSpecifier(field) == specifier) {
        row.focused = true;
        row.value = uikit::fieldText(field);
      }
      // Neither the section nor the row has been added yet, so the two sizes are their indexes: 1
      // and 0 for the first row of the second section.
      row.valueColor = cellColor(screen, table.sections.size(), section.rows.size());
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

// The row is found by pointer identity. The result points into the stored table and is good until
// the next display of that screen replaces it.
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
}  // namespace sim::prefs
