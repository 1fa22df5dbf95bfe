#include "settings/settings.h"

#include <cstring>
#include <utility>

#include "plist/plist.h"
#include "settings/testing.h"

namespace settings {

using file::readFileUnlessEqual;
using file::writeFileAtomically;

namespace {

constexpr std::string_view kPreferencesFolder = "var/mobile/Library/Preferences/";
constexpr std::string_view kBundleFolder = "Library/PreferenceBundles/Ombrix2Settings.bundle/";

std::string underRoot(std::string_view root, std::string_view folder) {
  std::string path(root);
  if (path.empty() || path.back() != '/') path += '/';
  path += folder;
  path += kIdentifier;
  path += ".plist";
  return path;
}

// Dictionaries held by loads, counted so that tests can see that none outlives its Store.
long liveDictionaries = 0;

}  // namespace

long heldDictionaries() {
  return __atomic_load_n(&liveDictionaries, __ATOMIC_RELAXED);
}

std::string settingsPath(std::string_view root) {
  return underRoot(root, kPreferencesFolder);
}

std::string defaultsPath(std::string_view root) {
  return underRoot(root, kBundleFolder);
}

Loaded::Loaded(plist::Dictionary dict) : held_(new Held{1, std::move(dict)}) {
  __atomic_add_fetch(&liveDictionaries, 1, __ATOMIC_RELAXED);
}

Loaded::Loaded(const Loaded& o) noexcept : held_(o.held_) {
  if (held_) __atomic_add_fetch(&held_->refs, 1, __ATOMIC_RELAXED);
}

void Loaded::reset() noexcept {
  if (held_ && __atomic_sub_fetch(&held_->refs, 1, __ATOMIC_ACQ_REL) == 0) {
    delete held_;
    __atomic_sub_fetch(&liveDictionaries, 1, __ATOMIC_RELAXED);
  }
  held_ = nullptr;
}

std::optional<plist::Dictionary> Loaded::takeIfSole() {
  if (!held_ || __atomic_load_n(&held_->refs, __ATOMIC_ACQUIRE) != 1) return std::nullopt;
  plist::Dictionary dict = std::move(held_->dict);
  reset();
  return dict;
}

Store::Store(std::string path) : path_(std::move(path)) {}

Loaded Store::read() {
  plist::Bytes bytes;
  bool equal = false;
  const std::string_view held = tree_ ? bytes_.view() : std::string_view();
  if (!readFileUnlessEqual(path_, held, bytes, equal)) {
    forget();
    return nullptr;
  }
  if (equal) return tree_;
  // What was held goes before the new bytes are parsed.
  forget();
  plist::ParseResult parsed = plist::parse(bytes.view(), leave_);
  plist::Dictionary* root = parsed ? parsed.value.asDictionary() : nullptr;
  if (!root) return nullptr;
  bytes_ = std::move(bytes);
  spans_ = std::move(parsed.spans);
  if (parsed.left.count > 0) {
    left_ = plist::LeftTable{*leave_, parsed.left, nullptr};
    return Loaded(std::move(*root));
  }
  tree_ = Loaded(std::move(*root));
  return tree_;
}

void Store::forget() {
  bytes_ = plist::Bytes();
  spans_.clear();
  tree_.reset();
  left_ = plist::LeftTable();
}

Loaded Store::loadForReading() {
  return read();
}

LoadedForChange Store::loadForChange() {
  Loaded tree = read();
  if (!tree) return std::nullopt;
  // Taken over when nothing else holds it; a reading of it still out keeps its own.
  tree_.reset();
  if (LoadedForChange mine = tree.takeIfSole()) return mine;
  return *tree;
}

SaveResult Store::save(const plist::Dictionary& dict) {
  tree_.reset();
  if (!spans_.empty() || left_.span.count > 0) {
    // The tables of the last load that are as it found them, or changed in one entry, and the
    // table it left in the bytes, go out from its bytes as they stand, and only the rest is
    // written anew. Then nothing is held: the bytes saved were never in one place.
    const plist::XmlPieces pieces =
        plist::xmlPieces(dict, bytes_.view(), spans_, left_.span.count > 0 ? &left_ : nullptr);
    const SaveResult saved = writeFileAtomically(path_, pieces.parts());
    forget();
    return saved;
  }
  // What was held goes before the new bytes are made, which are written into the buffer of the
  // last load or save: a load leaves room in it for what a change adds.
  plist::Bytes bytes = plist::xmlBytes(dict, std::move(bytes_));
  forget();
  const SaveResult saved = writeFileAtomically(path_, bytes.view());
  if (saved) bytes_ = std::move(bytes);
  return saved;
}

SaveResult Store::change(const std::function<void(plist::Dictionary&)>& change) {
  return changeIf([&](plist::Dictionary& dict) {
    change(dict);
    return true;
  });
}

SaveResult Store::changeIf(const std::function<bool(plist::Dictionary&)>& change) {
  return cycle(std::nullopt, change);
}

SaveResult Store::changeIf(std::string_view tableKey,
                           const std::function<bool(plist::Dictionary&, Table&)>& change) {
  Table table;
  return cycle(tableKey, [&](plist::Dictionary& dict) {
    table.file_ = &dict;
    table.key_ = tableKey;
    if (left_.span.count > 0) {
      table.source_ = bytes_.view();
      table.span_ = left_.span;
      left_.sets = &table.sets_;
    }
    return change(dict, table);
  });
}

SaveResult Store::cycle(std::optional<std::string_view> leave,
                        const std::function<bool(plist::Dictionary&)>& change) {
  const file::WriterLock lock(path_);
  if (!lock.permits()) return lock.refusal();
  if (lock.held()) file::sweepLeftovers(path_);
  leave_ = leave;
  LoadedForChange loaded = loadForChange();
  leave_.reset();
  if (!loaded) return SaveResult{SaveResult::NotLoaded};
  if (!change(*loaded)) {
    // What the loaded bytes hold, unchanged; unless a table was left in them.
    if (left_.span.count > 0) {
      forget();
    } else {
      tree_ = Loaded(std::move(*loaded));
    }
    return SaveResult{SaveResult::Saved};
  }
  const SaveResult saved = save(*loaded);
  if (saved && bytes_.size() > 0) tree_ = Loaded(std::move(*loaded));  // what the saved bytes hold
  return saved;
}

SaveResult Store::changeTable(std::string_view tableKey,
                              const std::function<void(plist::Dictionary&)>& changeEntries) {
  return change([&](plist::Dictionary& dict) {
    plist::Value& slot = dict[tableKey];
    if (!slot.isDictionary()) slot = plist::Value(plist::Dictionary{});
    changeEntries(*slot.asDictionary());
  });
}

SaveResult Store::setEntry(std::string_view tableKey, const std::string& name,
                           const plist::Value& value) {
  return changeTable(tableKey, [&](plist::Dictionary& entries) { entries[name] = value; });
}

SaveResult Store::renameEntry(std::string_view tableKey, const std::string& oldName,
                              const std::string& name, const plist::Value& value) {
  return changeTable(tableKey, [&](plist::Dictionary& entries) {
    entries.erase(oldName);
    entries[name] = value;
  });
}

SaveResult Store::removeEntry(std::string_view tableKey, const std::string& name) {
  return changeTable(tableKey, [&](plist::Dictionary& entries) { entries.erase(name); });
}

std::optional<plist::Value> Table::find(std::string_view name) const {
  if (left()) {
    if (const auto set = sets_.find(name); set != sets_.end()) return set->second;
    const std::string_view text = plist::leftText(source_, span_, name);
    if (!text.data()) return std::nullopt;
    return plist::Value(std::string(text));
  }
  const plist::Value* entry = lookup(settings::table(file_, key_), name);
  if (!entry) return std::nullopt;
  return *entry;
}

void Table::set(const std::string& name, plist::Value value) {
  if (left()) {
    sets_[name] = std::move(value);
    return;
  }
  plist::Value& slot = (*file_)[key_];
  if (!slot.isDictionary()) slot = plist::Value(plist::Dictionary{});
  (*slot.asDictionary())[name] = std::move(value);
}

bool Store::roomFor(const plist::Dictionary& loaded, std::string_view tableKey,
                    std::string_view name, std::string_view text) const {
  // The file as it would be written now: the bytes read last, unless they are the binary form
  // (the platform's own writer), which is counted from the dictionary.
  const std::string_view held = bytes_.view();
  const bool binary = held.size() >= 6 && held.compare(0, 6, "bplist") == 0;
  const std::size_t now = held.empty() || binary ? plist::xmlSize(loaded) : held.size();
  // What the change adds, as written: the entry's two lines in the table, the table's own lines
  // should it be missing or empty, and the unread count's lines should it be missing or grow.
  const std::size_t entry = 2 * 2 + std::strlen("<key></key>\n") + plist::xmlTextSize(name) +
                            std::strlen("<string></string>\n") + plist::xmlTextSize(text);
  const std::size_t table = 2 * (1 + std::strlen("<key></key>\n") + plist::xmlTextSize(tableKey)) +
                            std::strlen("<dict>\n</dict>\n");
  const std::size_t count = 64;
  return now + entry + table + count <= kFileSizeLimit;
}

bool seed(const std::string& defaultsFile, const std::string& settingsFile) {
  return file::copyIfMissing(defaultsFile, settingsFile);
}

}  // namespace settings
