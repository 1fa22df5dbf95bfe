// OBSettingsRepliesController, the reply editor: the name and text of one entry of the reply
// table.
#include "pane/screens/entry_editor.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {
constexpr EditorFamily kReplyEditor{
    "OBSettingsRepliesController",                             // class
    "Add Reply",                                               // add-row name and specifier list
    settings::key::replies,                                    // table
    {msg::replyName, msg::setReplyName_},                      // name
    {msg::replyContent, msg::setReplyContent_},                // content
    {msg::replyContentCarrier, msg::setReplyContentCarrier_},  // carrier
    {msg::replyNameOld, msg::setReplyNameOld_},                // old name
    msg::saveNewReply,                                         // save
};
}  // namespace

void registerRepliesController() {
  registerEntryEditor(kReplyEditor);
}

}  // namespace pane::screen
