// OBSettingsAddAddressController, the address editor: the name and address of one entry of
// the whitelist table.
#include "pane/screens/entry_editor.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {
constexpr EditorFamily kAddressEditor{
    "OBSettingsAddAddressController",                // class
    "Add Address",                                   // add-row name and specifier list
    settings::key::whitelist,                        // table
    {msg::addressName, msg::setAddressName_},        // name
    {msg::addressContent, msg::setAddressContent_},  // content
    {msg::addressContentCarrier, msg::setAddressContentCarrier_},  // carrier
    {msg::addressNameOld, msg::setAddressNameOld_},                // old name
    msg::saveNewAddress,                                           // save
};
}  // namespace

void registerAddAddressController() {
  registerEntryEditor(kAddressEditor);
}

}  // namespace pane::screen
