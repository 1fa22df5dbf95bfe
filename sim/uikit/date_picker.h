// The stand-in UIKit's views and its date picker: UIView (subviews, addSubview:,
// removeFromSuperview), UIControl (one target and action for its control events) and
// UIDatePicker (mode, date), and what the Settings app needs to show a picker and to set it as
// the owner's fingers would.
#pragma once

#include <objc/runtime.h>

#include <optional>
#include <string>

namespace sim::uikit {

// Registers UIView, UIControl and UIDatePicker (idempotent). Needs the Foundation subset.
void registerViews();

// The date picker showing in the screen's view (the last one added), or nil.
id visibleDatePicker(id screen);
// The picker's date in seconds since the reference date; nothing when it holds none.
std::optional<double> pickerDate(id picker);
// The picker turns to `seconds`: it takes the date and sends its value-changed action.
void turnPicker(id picker, double seconds);

// Local wall-clock times as the picker shows them and scripts write them, "2026-12-20 18:00",
// in the C library's time zone; nothing for a text of another form.
std::optional<double> parseLocalTime(const std::string& text);
std::string localTimeText(double seconds);

}  // namespace sim::uikit
