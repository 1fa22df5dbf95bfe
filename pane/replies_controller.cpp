// OBSettingsRepliesController, the reply editor: the name and text of one entry of the reply
// table.
#include "pane/entry_editor.h"
#include "pane/screen.h"

namespace pane::screen {

namespace {
constexpr EditorFamily kReplyEditor{
    "OBSettingsRepliesController",  // class
    "Add Reply",                    // add-row name and specifier list
    settings::key::replies,         // table
    "replyName",                    // name
    "replyContent",                 // content
    "replyContentCarrier",          // carrier
    "replyNameOld",                 // old name
    "saveNewReply",                 // save
};
}  // namespace

void registerRepliesController() {
  registerEntryEditor(kReplyEditor);
}

}  // namespace pane::screen
