/*
 * Builds a small view tree at run time, with controls that report events and a date picker on top
 * of them, and converts between picker dates and local time text. A view owns its subviews through
 * an array, while the link back to the superview is a plain pointer that has to be cleared when
 * either side goes. Turning a picker stores the date and then sends the control's action, which is
 * how a screen learns of the change. Dates travel as seconds since NSDate's reference date.
 */
#include "sim/uikit/date_picker.h"
#include "base/calendar.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "sim/uikit/ivars.h"

namespace sim::uikit {
namespace {

using app::get;
using app::guarded;
using app::put;
using app::putRetained;

constexpr unsigned long kValueChanged = 1ul << 12;  // UIControlEventValueChanged

// --- UIView ---------------------------------------------------------------------------------

id subviewsOf(id view) {
  return get<id>(view, "_subviews");
}

void viewAddSubview(id self, SEL, id view) {
  if (!view || view == self) return;
  // Leaving the old superview may drop the last reference, so the view is held until the new array
  // has retained it.
  objc::Owned keep = objc::Owned::retainObject(view);
  objc::send<void>(view, "removeFromSuperview");
  if (!subviewsOf(self)) {
    put<id>(self, "_subviews",
            objc::send<id>(objc::send<id>(objc::cls("NSMutableArray"), "alloc"), "init"));
  }
  objc::send<void>(subviewsOf(self), "addObject:", view);
  put<id>(view, "_superview", self);  // a view does not own its superview
}

void viewRemoveFromSuperview(id self, SEL) {
  id superview = get<id>(self, "_superview");
  id list = subviewsOf(superview);
  if (!list) return;
  // Cleared before the array lets go, since that release may free self.
  put<id>(self, "_superview", nullptr);
  const std::vector<id> views = objc::elements(list);
  // Compares pointers from the end and removes by index, so a single entry goes; with three views
  // the indices tried are 2, 1, 0.
  for (std::size_t i = views.size(); i-- > 0;) {
    if (views[i] == self) {
      objc::send<void>(list, "removeObjectAtIndex:", static_cast<unsigned long>(i));
      break;
    }
  }
}

id viewSubviews(id self, SEL) {
  return subviewsOf(self) ? subviewsOf(self) : objc::array({});
}

void viewDealloc(id self, SEL) {
  // A subview that someone else holds outlives this view, so its unowned pointer back is cleared
  // first.
  for (id view : objc::elements(subviewsOf(self))) put<id>(view, "_superview", nullptr);
  app::clearRetained(self, "_subviews");
  objc::sendSuper<void>(objc::cls("UIView"), self, "dealloc");
}

// --- UIControl ------------------------------------------------------------------------------

// One target (not owned, as UIKit keeps it) with one action for a set of events.
void controlAddTarget(id self, SEL, id target, SEL action, unsigned long events) {
  // There is one slot, so a second call replaces the earlier target, action and events.
  put<id>(self, "_target", target);
  put<SEL>(self, "_action", action);
  put<unsigned long>(self, "_events", events);
}

void controlSendActions(id self, SEL, unsigned long events) {
  id target = get<id>(self, "_target");
  SEL action = get<SEL>(self, "_action");
  // The masks need one bit in common: an action added for 1 << 12 (4096) runs when 4096 is sent,
  // and stays quiet for 1.
  if (!(get<unsigned long>(self, "_events") & events) || !target || !action) return;
  if (objc::responds(target, action)) objc::send<void>(target, action, self);
}

// --- UIDatePicker ---------------------------------------------------------------------------

void pickerSetDate(id self, SEL, id date) {
  putRetained(self, "_date", date);
}
void pickerSetDateAnimated(id self, SEL, id date, BOOL) {
  putRetained(self, "_date", date);
}
void pickerDealloc(id self, SEL) {
  app::clearRetained(self, "_date");
  objc::sendSuper<void>(objc::cls("UIDatePicker"), self, "dealloc");
}

}  // namespace

void registerViews() {
  using namespace objc::enc;
  Class root = objc::cls("NSObject");
  if (!root || objc::cls("UIView")) return;
  Class view = objc::ClassBuilder("UIView", root)
                   .ivar<id>("_subviews", "@")
                   .ivar<id>("_superview", "@")
                   .method("addSubview:", guarded<&viewAddSubview>(), kVoidObject)
                   .method("removeFromSuperview", guarded<&viewRemoveFromSuperview>(), kVoid)
                   .method("subviews", guarded<&viewSubviews>(), kObject)
                   .method("superview", guarded<&app::read<id>>(), kObject)
                   .method("dealloc", guarded<&viewDealloc>(), kVoid)
                   .done();
  Class control =
      objc::ClassBuilder("UIControl", view)
          .ivar<id>("_target", "@")
          .ivar<SEL>("_action", ":")
          .ivar<unsigned long>("_events", "Q")
          .method("addTarget:action:forControlEvents:", guarded<&controlAddTarget>(), "v@:@:Q")
          .method("sendActionsForControlEvents:", guarded<&controlSendActions>(), "v@:Q")
          .done();
  // UIControl adds no dealloc of its own, so the picker's call to super reaches viewDealloc, which
  // lets the subviews go.
  objc::ClassBuilder("UIDatePicker", control)
      .ivar<id>("_date", "@")
      .ivar<long>("_datePickerMode", "l")
      .method("date", guarded<&app::read<id>>(), kObject)
      .method("setDate:", guarded<&pickerSetDate>(), kVoidObject)
      .method("setDate:animated:", guarded<&pickerSetDateAnimated>(), app::kVoidObjectBool)
      .method("datePickerMode", guarded<&app::read<long>>(), app::kLong)
      .method("setDatePickerMode:", guarded<&app::write<long>>(), "v@:l")
      .method("dealloc", guarded<&pickerDealloc>(), kVoid)
      .done();
}

id visibleDatePicker(id screen) {
  if (!objc::responds(screen, objc::sel("isViewLoaded"))) return nullptr;
  // Reads the variable instead of sending view, which would create an empty view just by looking.
  id view = get<id>(screen, "_view");
  id found = nullptr;
  for (id subview : objc::elements(subviewsOf(view))) {
    if (objc::isKindOf(subview, "UIDatePicker")) found = subview;
  }
  return found;
}

std::optional<double> pickerDate(id picker) {
  id date = get<id>(picker, "_date");
  if (!date) return std::nullopt;
  return objc::send<double>(date, "timeIntervalSinceReferenceDate");
}

void turnPicker(id picker, double seconds) {
  id date = objc::send<id>(objc::cls("NSDate"), "dateWithTimeIntervalSinceReferenceDate:", seconds);
  // The date goes in before the event, because the action usually reads it from the picker;
  // setDate: alone sends nothing.
  objc::send<void>(picker, "setDate:", date);
  objc::send<void>(picker, "sendActionsForControlEvents:", kValueChanged);
}

std::optional<double> parseLocalTime(const std::string& text) {
  std::tm t{};
  char rest = 0;
  // The final %c catches trailing text: "2026-12-20 18:00" fills five fields and passes,
  // "2026-12-20 18:00x" fills six and is refused, as is "2026-12-20" with three.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &rest) != 5) {
    return std::nullopt;
  }
  if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
      t.tm_hour < 0 || t.tm_min < 0 || t.tm_min > 59) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  const std::time_t epoch = std::mktime(&t);
  if (epoch == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(epoch - base::kReferenceFromEpoch);
}

std::string localTimeText(double seconds) {
  // floor rounds down before the reference date too: -0.5 becomes -1, where a bare cast would give
  // 0 and show the next minute.
  const std::time_t epoch =
      static_cast<std::time_t>(std::floor(seconds)) + base::kReferenceFromEpoch;
  std::tm t{};
  if (!localtime_r(&epoch, &t)) return "?";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  return buffer;
}

}  // namespace sim::uikit
