// OBSettingsScheduleController, the schedule screen: "Start Automatically" and "End
// Automatically", each with a row showing its date and time while it is on. Tapping a date row
// shows a date-and-time picker for it (tapping it again puts the picker away); every switch and
// every turn of the picker is one change cycle, and one that cannot be stored is told in an
// alert. The footer says what the schedule needs and whether any reply can go out; an end not
// after the start shows its time in red. The settings file is read once each time the rows are
// built.
#include <string>
#include <string_view>

#include "objc/bridge.h"
#include "pane/schedule.h"
#include "pane/screens/save_alert.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {

Class gClass = Nil;

constexpr const char* kListName = "Schedule";
constexpr const char* kKeyProperty = "scheduleKey";  // the bound a date row shows
constexpr const char* kTimeProperty = "scheduleTime";
constexpr const char* kWarningProperty = "scheduleWarning";  // set: the value shows in red
constexpr const char* kPicker = "_picker";                   // the date picker showing, or nil
constexpr const char* kPickerKey = "_pickerKey";             // the bound it sets
constexpr long kDateAndTime = 2;                             // UIDatePickerModeDateAndTime
constexpr unsigned long kValueChanged = 1ul << 12;

void hidePicker(id self) {
  objc::send<void>(objc::ivarValue<id>(self, kPicker), msg::removeFromSuperview);
  objc::setIvarRetained(self, kPicker, nullptr);
  objc::setIvarRetained(self, kPickerKey, nullptr);
}

void showPicker(id self, const std::string& key, double when) {
  hidePicker(self);
  objc::Owned picker = objc::newObject(classes::UIDatePicker);
  if (!picker) return;
  objc::send<void>(picker.get(), msg::setDatePickerMode_, kDateAndTime);
  objc::send<void>(picker.get(), msg::setDate_, objc::dateAt(when));
  objc::send<void>(picker.get(), msg::addTarget_action_forControlEvents_, self,
                   msg::datePicked_.get(), kValueChanged);
  objc::send<void>(objc::send<id>(self, msg::view), msg::addSubview_, picker.get());
  objc::setIvarRetained(self, kPicker, picker.get());
  objc::setIvarRetained(self, kPickerKey, objc::string(key));
}

// Adds the date row of each bound that is set after its switch, and the footer, to the loaded
// list; the result becomes the cached list.
void addScheduleRows(id self) {
  id loaded = cachedSpecifiers(self);
  if (!loaded || objc::send<unsigned long>(loaded, msg::count) < 1) return;
  objc::Owned rows = objc::Owned::adopt(objc::send<id>(loaded, msg::mutableCopy));
  if (!rows) return;
  settings::Store store = deviceStore();
  const settings::Loaded file = store.loadForReading();
  const settings::Schedule bounds = settings::schedule(file);
  const double at = objc::now();
  setTextProperty(objc::send<id>(rows.get(), msg::objectAtIndex_, 0ul), "footerText",
                  scheduleFooter(bounds, settings::truthValue(file, settings::key::dndOverride)));

  struct DateRow {
    const char* label;
    const char* key;
    const std::optional<double>& when;
    const char* afterSwitch;
  };
  const DateRow dateRows[] = {
      {"Starts", settings::key::replyFrom, bounds.from, "Start Automatically"},
      {"Ends", settings::key::replyUntil, bounds.until, "End Automatically"}};
  const int valueCell = cellType("PSTitleValueCell");
  for (const DateRow& d : dateRows) {
    if (!d.when) continue;
    const std::vector<id> items = objc::elements(rows.get());
    for (unsigned long i = 0; i < items.size(); ++i) {
      if (objc::toString(objc::send<id>(items[i], msg::name)) != d.afterSwitch) continue;
      id row = newRow(self, d.label, msg::scheduleTime_, valueCell);
      if (!row) break;
      setTextProperty(row, kKeyProperty, d.key);
      setTextProperty(row, kTimeProperty, scheduleTime(*d.when, at));
      // An end not after the start: no reply goes out, and the end says so in red.
      if (bounds.empty() && std::string_view(d.key) == settings::key::replyUntil) {
        setTextProperty(row, kWarningProperty, "end not after start");
      }
      objc::send<void>(rows.get(), msg::insertObject_atIndex_, row, i + 1);
      break;
    }
  }
  setCachedSpecifiers(self, rows.get());
}

id specifiers(id self, SEL) noexcept {
  return objc::guardedOr<id>(nullptr, [self]() -> id {
    return specifiersWithRows(self, kListName, [self] { addScheduleRows(self); });
  });
}

id scheduleTimeOfRow(id, SEL, id specifier) noexcept {
  return objc::guardedOr<id>(
      nullptr, [specifier] { return objc::propertyForKey(specifier, kTimeProperty); });
}

bool truth(id value) {
  return objc::responds(value, msg::boolValue) && objc::send<BOOL>(value, msg::boolValue);
}

bool isStart(std::string_view key) {
  return key == settings::key::replyFrom;
}

id boundIsSet(const char* key) {
  settings::Store store = deviceStore();
  const settings::Schedule bounds = settings::schedule(store.loadForReading());
  const bool set = isStart(key) ? bounds.from.has_value() : bounds.until.has_value();
  return objc::numberWithBool(set);
}

// After a change of the schedule: a change that could not be stored is told in an alert; then
// every row, and the picker, shows what the file holds. The picker goes once its bound is gone.
void afterChange(id self, const settings::SaveResult& result) {
  alertIfNotSaved(result);
  objc::reloadSpecifiers(self);
  const std::optional<std::string> key = optionalText(objc::ivarValue<id>(self, kPickerKey));
  if (!key) return;
  settings::Store store = deviceStore();
  const settings::Schedule bounds = settings::schedule(store.loadForReading());
  const std::optional<double> when = isStart(*key) ? bounds.from : bounds.until;
  if (!when) {
    hidePicker(self);
  } else if (!result) {
    objc::send<void>(objc::ivarValue<id>(self, kPicker), msg::setDate_, objc::dateAt(*when));
  }
}

// A switch: on stores its bound, off removes it (and puts its picker away).
void switched(id self, id value, const char* key) {
  settings::Store store = deviceStoreForChange();
  const bool on = truth(value);
  afterChange(self, isStart(key) ? setStartAutomatically(store, on, objc::now())
                                 : setEndAutomatically(store, on, objc::now()));
}

id startAutomatically(id, SEL, id) noexcept {
  return objc::guardedOr<id>(nullptr, [] { return boundIsSet(settings::key::replyFrom); });
}
id endAutomatically(id, SEL, id) noexcept {
  return objc::guardedOr<id>(nullptr, [] { return boundIsSet(settings::key::replyUntil); });
}
void setStart(id self, SEL, id value, id) noexcept {
  objc::guarded([&] { switched(self, value, settings::key::replyFrom); });
}
void setEnd(id self, SEL, id value, id) noexcept {
  objc::guarded([&] { switched(self, value, settings::key::replyUntil); });
}

void didSelectRow(id self, SEL cmd, id tableView, id indexPath) noexcept {
  objc::guarded([&] {
    id specifier = tappedSpecifier(self, indexPath);
    const std::optional<std::string> key = textProperty(specifier, kKeyProperty);
    if (!key) {
      objc::sendSuper<void>(gClass, self, cmd, tableView, indexPath);
      return;
    }
    if (optionalText(objc::ivarValue<id>(self, kPickerKey)) == key) {
      hidePicker(self);  // a second tap puts the picker away
      return;
    }
    settings::Store store = deviceStore();
    const settings::Schedule bounds = settings::schedule(store.loadForReading());
    const std::optional<double> when = isStart(*key) ? bounds.from : bounds.until;
    showPicker(self, *key, when ? *when : objc::now());
  });
}

id cellForRow(id self, SEL cmd, id tableView, id indexPath) noexcept {
  id cell = objc::guardedOr<id>(
      nullptr, [&] { return objc::sendSuper<id>(gClass, self, cmd, tableView, indexPath); });
  objc::guarded([&] {
    id specifier = tappedSpecifier(self, indexPath);
    if (!textProperty(specifier, kWarningProperty)) return;
    objc::send<void>(objc::send<id>(cell, msg::detailTextLabel), msg::setTextColor_,
                     objc::send<id>(classes::UIColor, msg::redColor));
  });
  return cell;
}

void datePicked(id self, SEL, id picker) noexcept {
  objc::guarded([&] {
    const std::optional<std::string> key = optionalText(objc::ivarValue<id>(self, kPickerKey));
    id date = objc::send<id>(picker, msg::date);
    if (!key || !date) return;
    settings::Store store = deviceStoreForChange();
    afterChange(self, setScheduleBound(store, key->c_str(), objc::secondsOf(date)));
  });
}

void dealloc(id self, SEL) noexcept {
  objc::guarded([self] { hidePicker(self); });
  objc::guarded([self] { objc::sendSuper<void>(gClass, self, msg::dealloc); });
}

}  // namespace

id scheduleSummary(id, SEL, id) noexcept {
  return objc::guardedOr<id>(nullptr, [] {
    settings::Store store = deviceStore();
    return objc::string(
        pane::scheduleSummary(settings::schedule(store.loadForReading()), objc::now()));
  });
}

void registerScheduleController() {
  Class base = classes::PSListController;
  if (!base) return;
  gClass = objc::ClassBuilder("OBSettingsScheduleController", base)
               .ivar<id>(kPicker, "@")
               .ivar<id>(kPickerKey, "@")
               .method(msg::specifiers, objc::imp(specifiers))
               .method(msg::scheduleTime_, objc::imp(scheduleTimeOfRow))
               .method(msg::startAutomatically_, objc::imp(startAutomatically))
               .method(msg::endAutomatically_, objc::imp(endAutomatically))
               .method(msg::setStartAutomatically_specifier_, objc::imp(setStart))
               .method(msg::setEndAutomatically_specifier_, objc::imp(setEnd))
               .method(msg::tableView_didSelectRowAtIndexPath_, objc::imp(didSelectRow))
               .method(msg::tableView_cellForRowAtIndexPath_, objc::imp(cellForRow))
               .method(msg::datePicked_, objc::imp(datePicked))
               .method(msg::dealloc, objc::imp(dealloc))
               .done();
}

}  // namespace pane::screen
