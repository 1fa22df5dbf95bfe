// The stand-in UIKit's table cells: UIColor (a few named colours), UILabel (text and colour) and
// UITableViewCell (its text label and detail text label), which PSTableCell extends. A screen
// may colour a row's value in tableView:cellForRowAtIndexPath:; the Settings app shows the
// colour that the cell's detail label ends up with.
#pragma once

#include <objc/runtime.h>

#include <string>

namespace sim::uikit {

// Registers UIColor, UILabel and UITableViewCell (idempotent). Needs the Foundation subset.
void registerCells();

// The name of the colour of the cell's detail text label ("red", ...); "" for the default.
std::string detailTextColor(id cell);

}  // namespace sim::uikit
