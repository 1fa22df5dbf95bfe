// The entry editor screens, one design for both families: the name and the text of one entry
// of a settings table, saved, cancelled or deleted from the editor.
#pragma once

namespace objc {
class Selector;
}

namespace pane::screen {

// A text property of an editor: its getter, after whose name (with a leading '_') its instance
// variable is named, and its setter.
struct TextProperty {
  const objc::Selector& getter;
  const objc::Selector& setter;
};

struct EditorFamily {
  const char* className;   // the screen class to register
  const char* addRowName;  // marker of a new entry, and the specifier list loaded
  const char* tableKey;    // the settings table edited
  // The four text properties, in the order declared.
  TextProperty nameProperty;
  TextProperty contentProperty;
  TextProperty carrierProperty;  // has its accessors and nothing else
  TextProperty oldNameProperty;
  const objc::Selector& saveSelector;  // action of the Save button
};

// Registers the family's editor class (a PSListController); nothing when the base is missing.
// `family` must outlive the process (a constant of static storage).
void registerEntryEditor(const EditorFamily& family);

}  // namespace pane::screen
