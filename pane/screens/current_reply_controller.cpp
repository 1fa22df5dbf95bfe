// OBSettingsCurrentReplyController, the chooser behind the current-reply row: one row per
// reply name; picking one stores that reply's text under currentReply.
#include "objc/bridge.h"
#include "pane/screens/screen.h"

namespace pane::screen {

void registerCurrentReplyController() {
  Class base = classes::PSListItemsController;
  if (!base) return;
  objc::ClassBuilder("OBSettingsCurrentReplyController", base)
      .method(msg::getDataArray_, objc::imp(getDataArray))
      .method(msg::getTitleArray_, objc::imp(getTitleArray))
      .done();
}

}  // namespace pane::screen
