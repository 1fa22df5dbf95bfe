// The alert that tells the owner a change of the settings file was not stored.
#pragma once

#include "file/file.h"

namespace pane::screen {

// Shows a UIAlertView titled "Could Not Save" with the reason in plain words and one OK
// button; nothing when `result` is a save that stored its change, or when UIKit has no alert
// view. The alert stays on screen until the owner taps OK.
void alertIfNotSaved(const file::SaveResult& result);

}  // namespace pane::screen
