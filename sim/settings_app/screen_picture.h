// What the Settings app shows of its screen on top, as the drawing takes it.
#pragma once

#include <objc/runtime.h>

#include <string>

#include "sim/picture/picture.h"

namespace sim::app {

// The screen on top of `navigation` as it was last displayed: its bars, its groups of rows, and
// the keyboard, the date picker and the alert over it when they show. The row being edited and
// the row tapped are drawn selected.
struct TappedRow {
  id screen = nullptr;  // nil: none
  long section = -1, row = -1;
  std::string label;  // the row is still the one tapped while its place shows this label
};
picture::Screen screenPicture(id navigation, const TappedRow& tapped);

}  // namespace sim::app
