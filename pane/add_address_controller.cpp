// OBSettingsAddAddressController, the address editor: the name and address of one entry of
// the whitelist table.
#include "pane/entry_editor.h"
#include "pane/screen.h"

namespace pane::screen {

namespace {
constexpr EditorFamily kAddressEditor{
    "OBSettingsAddAddressController",  // class
    "Add Address",                     // add-row name and specifier list
    settings::key::whitelist,          // table
    "addressName",                     // name
    "addressContent",                  // content
    "addressContentCarrier",           // carrier
    "addressNameOld",                  // old name
    "saveNewAddress",                  // save
};
}  // namespace

void registerAddAddressController() {
  registerEntryEditor(kAddressEditor);
}

}  // namespace pane::screen
