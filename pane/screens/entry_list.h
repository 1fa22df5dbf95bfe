// The entry list screens, one design for both families: the fixed rows of a specifier list,
// then one link row per key of a settings table, each opening the family's editor.
#pragma once

namespace objc {
class Selector;
}

namespace pane::screen {

struct ListFamily {
  const char* className;             // the screen class to register
  const char* listName;              // its specifier property list
  const char* tableKey;              // the settings table it lists
  const char* editorClass;           // detail class of the entry rows, and the editor a tap opens
  const objc::Selector& nameSetter;  // the editor's name property setter
  bool storesReplies;                // whether the screen answers setReply:
};

// Registers the family's screen class (a PSListController); nothing when the base is missing.
// `family` must outlive the process (a constant of static storage).
void registerEntryList(const ListFamily& family);

}  // namespace pane::screen
