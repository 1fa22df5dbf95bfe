// OBSettingsWhitelistController: the names of the whitelist table, each opening the address
// editor.
#include "pane/screens/entry_list.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {
constexpr ListFamily kWhitelist{
    "OBSettingsWhitelistController",   // class
    "Whitelist",                       // specifier list
    settings::key::whitelist,          // table
    "OBSettingsAddAddressController",  // editor
    msg::setAddressName_,              // editor's name setter
    false,                             // answers setReply:
};
}  // namespace

void registerWhitelistController() {
  registerEntryList(kWhitelist);
}

}  // namespace pane::screen
