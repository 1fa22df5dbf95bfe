// OBSettingsCurrentReplyController, the chooser behind the current-reply row: one row per
// reply name; picking one stores that reply's text under currentReply.
#include "objc/bridge.h"
#include "pane/screen.h"

namespace pane::screen {

void registerCurrentReplyController() {
  Class base = objc::cls("PSListItemsController");
  if (!base) return;
  objc::ClassBuilder("OBSettingsCurrentReplyController", base)
      .method("getDataArray:", objc::imp(getDataArray), objc::enc::kObjectObject)
      .method("getTitleArray:", objc::imp(getTitleArray), objc::enc::kObjectObject)
      .done();
}

}  // namespace pane::screen
