// OBSettingsPresetsController: the names of the reply table, each opening the reply editor;
// it also answers setReply:, which stores one entry of the reply table.
#include "pane/screens/entry_list.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {
constexpr ListFamily kPresets{
    "OBSettingsPresetsController",  // class
    "Manage Presets",               // specifier list
    settings::key::replies,         // table
    "OBSettingsRepliesController",  // editor
    msg::setReplyName_,             // editor's name setter
    true,                           // answers setReply:
};
}  // namespace

void registerPresetsController() {
  registerEntryList(kPresets);
}

}  // namespace pane::screen
