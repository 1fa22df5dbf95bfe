#include "pane/screens/entry_editor.h"

#include <cctype>
#include <string>

#include "objc/bridge.h"
#include "pane/entries.h"
#include "pane/screens/save_alert.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {

using Registered = FamilyRegistry<EditorFamily>::Entry;

FamilyRegistry<EditorFamily>& registry() {
  return FamilyRegistry<EditorFamily>::shared();
}

// UIBarButtonSystemItem values.
constexpr int kBarButtonCancel = 1;
constexpr int kBarButtonSave = 3;

std::string ivarName(std::string_view property) {
  return "_" + std::string(property);
}

// "setReplyName:" -> "replyName"; empty when the selector is not a setter.
std::string propertyOfSetter(std::string_view setter) {
  if (setter.size() < 5 || setter.substr(0, 3) != "set" || setter.back() != ':') return {};
  std::string property(setter.substr(3, setter.size() - 4));
  property[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(property[0])));
  return property;
}

id property(id self, std::string_view name) {
  return objc::ivarValue<id>(self, ivarName(name).c_str());
}

id property(id self, const TextProperty& p) {
  return property(self, p.getter.name());
}

// Replaces a text property: the editor keeps its own copy and gives up the previous one.
void setProperty(id self, std::string_view name, id value) {
  objc::setIvarCopied(self, ivarName(name).c_str(), value);
}
void setProperty(id self, const TextProperty& p, id value) {
  setProperty(self, p.getter.name(), value);
}

// The editor's view of itself: its family and its four texts.
struct Editor {
  id self;
  const Registered& reg;

  const EditorFamily& family() const { return *reg.family; }
  std::optional<std::string> text(const TextProperty& p) const {
    return optionalText(property(self, p));
  }
  std::optional<std::string> name() const { return text(family().nameProperty); }
  std::optional<std::string> content() const { return text(family().contentProperty); }
  std::optional<std::string> oldName() const { return text(family().oldNameProperty); }
  bool isNewEntry() const { return name() == family().addRowName; }
};

// Runs `fn` with the editor that `self` is, when it is one of the registered families.
template <typename Fn>
void withEditor(id self, Fn&& fn) noexcept {
  objc::guarded([&] {
    if (const Registered* reg = registry().of(self)) fn(Editor{self, *reg});
  });
}
template <typename Fn>
id withEditorOr(id self, Fn&& fn) noexcept {
  return objc::guardedOr<id>(nullptr, [&]() -> id {
    const Registered* reg = registry().of(self);
    return reg ? fn(Editor{self, *reg}) : nullptr;
  });
}

void closeEditor(id self) {
  id navigation = objc::send<id>(self, msg::navigationController);
  objc::send<id>(navigation, msg::popViewControllerAnimated_, static_cast<BOOL>(YES));
}

// After a save or a delete: a change that could not be stored keeps the editor open, with
// what the owner typed, beneath an alert that says why; otherwise the editor closes.
void closeUnlessFailed(id self, const EditResult& result) {
  if (result.failed()) {
    alertIfNotSaved(result.saved);
  } else {
    closeEditor(self);
  }
}

void addBarButton(id self, id navigationItem, int systemItem, const objc::Selector& action,
                  const objc::Selector& setter) {
  objc::Owned button = objc::Owned::adopt(objc::send<id>(
      objc::send<id>(classes::UIBarButtonItem, msg::alloc),
      msg::initWithBarButtonSystemItem_target_action_, systemItem, self, action.get()));
  if (button) objc::send<void>(navigationItem, setter, button.get());
}

// --- The four properties -------------------------------------------------------------------

id getText(id self, SEL cmd) noexcept {
  return objc::guardedOr<id>(nullptr, [&] { return property(self, sel_getName(cmd)); });
}

void setText(id self, SEL cmd, id value) noexcept {
  objc::guarded([&] {
    const std::string name = propertyOfSetter(sel_getName(cmd));
    if (!name.empty()) setProperty(self, name, value);
  });
}

// --- The screen ----------------------------------------------------------------------------

void viewDidLoad(id self, SEL) noexcept {
  withEditor(self, [](const Editor& e) {
    objc::guarded([&] { objc::sendSuper<void>(e.reg.cls, e.self, msg::viewDidLoad); });
    if (objc::responds(e.self, msg::navigationItem)) {
      id item = objc::send<id>(e.self, msg::navigationItem);
      addBarButton(e.self, item, kBarButtonCancel, msg::goBack, msg::setLeftBarButtonItem_);
      addBarButton(e.self, item, kBarButtonSave, e.family().saveSelector,
                   msg::setRightBarButtonItem_);
    }
    dismissKeyboard();
    const std::optional<std::string> content = e.content();
    if (e.isNewEntry() && (!content || content->empty())) {
      objc::send<void>(e.self, msg::removeSpecifierID_animated_, objc::string("delete"),
                       static_cast<BOOL>(NO));
    }
    objc::send<void>(e.self, msg::setTitle_, property(e.self, e.family().nameProperty));
  });
}

id specifiers(id self, SEL) noexcept {
  return withEditorOr(
      self, [](const Editor& e) { return loadCachedSpecifiers(e.self, e.family().addRowName); });
}

id getNameForSpecifier(id self, SEL, id) noexcept {
  return withEditorOr(self, [](const Editor& e) -> id {
    if (e.isNewEntry()) return objc::string("");
    id name = property(e.self, e.family().nameProperty);
    setProperty(e.self, e.family().oldNameProperty, name);
    return name;
  });
}

void setNameForSpecifier(id self, SEL, id value, id) noexcept {
  withEditor(self, [value](const Editor& e) {
    setProperty(e.self, e.family().nameProperty, objc::string(objc::describe(value)));
  });
}

id getDetailForSpecifier(id self, SEL, id) noexcept {
  return withEditorOr(self, [](const Editor& e) -> id {
    if (e.isNewEntry()) return objc::string("");
    settings::Store store = deviceStore();
    const std::optional<std::string> name = e.name();
    const std::optional<std::string> stored =
        name ? entryText(store, e.family().tableKey, *name) : std::nullopt;
    setProperty(e.self, e.family().contentProperty, stored ? objc::string(*stored) : nullptr);
    return property(e.self, e.family().contentProperty);
  });
}

void setNewItemForSpecifier(id self, SEL, id value, id) noexcept {
  withEditor(self, [value](const Editor& e) {
    setProperty(e.self, e.family().contentProperty, objc::string(objc::describe(value)));
  });
}

void save(id self, SEL) noexcept {
  withEditor(self, [](const Editor& e) {
    objc::guarded(
        [&] { NSLog(objc::string("%@"), objc::send<id>(e.self, msg::findFirstVisibleResponder)); });
    objc::guarded(dismissKeyboard);
    // Read after the dismissal: a row still being edited has handed its text over by now.
    EditResult result;
    objc::guarded([&] {
      settings::Store store = deviceStoreForChange();
      result = saveEntry(store, e.family().tableKey, e.oldName(), e.name(), e.content());
    });
    closeUnlessFailed(e.self, result);
  });
}

void goBack(id self, SEL) noexcept {
  objc::guarded([self] { closeEditor(self); });
}

void deleteButtonPressed(id self, SEL, id) noexcept {
  withEditor(self, [](const Editor& e) {
    EditResult result;
    objc::guarded([&] {
      settings::Store store = deviceStoreForChange();
      result = deleteEntry(store, e.family().tableKey, e.name());
    });
    closeUnlessFailed(e.self, result);
  });
}

void setPreferenceValue(id self, SEL, id value, id specifier) noexcept {
  withEditor(self, [&](const Editor& e) {
    setPreferenceAfterSeeding(e.reg.cls, e.self, value, specifier);
  });
}

void dealloc(id self, SEL) noexcept {
  const Registered* reg =
      objc::guardedOr<const Registered*>(nullptr, [self] { return registry().of(self); });
  if (!reg) return;
  objc::guarded([&] {
    const EditorFamily& f = *reg->family;
    for (const TextProperty* p :
         {&f.nameProperty, &f.contentProperty, &f.oldNameProperty, &f.carrierProperty}) {
      setProperty(self, *p, nullptr);
    }
  });
  objc::guarded([&] { objc::sendSuper<void>(reg->cls, self, msg::dealloc); });
}

}  // namespace

void registerEntryEditor(const EditorFamily& family) {
  Class base = classes::PSListController;
  if (!base) return;
  objc::ClassBuilder builder(family.className, base);
  // Stored in the order name, content, old name, carrier.
  for (const TextProperty* p : {&family.nameProperty, &family.contentProperty,
                                &family.oldNameProperty, &family.carrierProperty}) {
    builder.ivar<id>(ivarName(p->getter.name()).c_str(), "@");
  }
  // Accessors in the order the properties are declared: name, content, carrier, old name.
  for (const TextProperty* p : {&family.nameProperty, &family.contentProperty,
                                &family.carrierProperty, &family.oldNameProperty}) {
    builder.method(p->getter, objc::imp(getText)).method(p->setter, objc::imp(setText));
  }
  builder.method(msg::viewDidLoad, objc::imp(viewDidLoad))
      .method(msg::specifiers, objc::imp(specifiers))
      .method(msg::getNameForSpecifier_, objc::imp(getNameForSpecifier))
      .method(msg::setName_forSpecifier_, objc::imp(setNameForSpecifier))
      .method(msg::getDetailForSpecifier_, objc::imp(getDetailForSpecifier))
      .method(msg::setNewItem_forSpecifier_, objc::imp(setNewItemForSpecifier))
      .method(family.saveSelector, objc::imp(save))
      .method(msg::goBack, objc::imp(goBack))
      .method(msg::deleteButtonPressed_, objc::imp(deleteButtonPressed))
      .method(msg::setPreferenceValue_specifier_, objc::imp(setPreferenceValue))
      .method(msg::dealloc, objc::imp(dealloc));
  registry().add(builder.done(), family);
}

}  // namespace pane::screen
