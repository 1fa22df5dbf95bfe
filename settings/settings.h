// The settings file that the reply engine and the settings pane share.
//
// Every reader loads the whole file again whenever it needs a value; every writer changes it by
// one change cycle: load, change one key or one table, save the whole file atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file/file.h"
#include "plist/plist.h"
#include "plist/value.h"

namespace settings {

// What a save or a change cycle came to (file/file.h), and the largest file read.
using file::kFileSizeLimit;
using file::SaveResult;

// The preferences identifier, shared by both deliverables.
inline constexpr std::string_view kIdentifier = "com.ombrix.ombrix2";

// The keys.
namespace key {
inline constexpr const char* enabled = "enabled";
inline constexpr const char* dndOverride = "dndOverride";
inline constexpr const char* sigEnabled = "sigEnabled";
inline constexpr const char* delayValue = "delayValue";
inline constexpr const char* currentReply = "currentReply";
inline constexpr const char* signature = "signature";
inline constexpr const char* replies = "replies";
inline constexpr const char* whitelist = "whitelist";
inline constexpr const char* recentNumbers = "recentNumbers";
inline constexpr const char* unreadCount = "unreadCount";
// The guards: missing reads as false, so a file without them answers every sender.
inline constexpr const char* skipShortCodes = "skipShortCodes";
inline constexpr const char* skipGroupChats = "skipGroupChats";
// Who gets a reply and when: missing reads as false (everyone) and as no bound (always).
inline constexpr const char* contactsOnly = "contactsOnly";
inline constexpr const char* replyFrom = "replyFrom";
inline constexpr const char* replyUntil = "replyUntil";
// The wait before an automatic reply, in seconds: missing reads as no wait.
inline constexpr const char* replyWait = "replyWait";
}  // namespace key

// Paths built from a filesystem root ("/" on the device; the simulated device's folder here).
// root + "var/mobile/Library/Preferences/com.ombrix.ombrix2.plist"
std::string settingsPath(std::string_view root);
// root + "Library/PreferenceBundles/Ombrix2Settings.bundle/com.ombrix.ombrix2.plist"
std::string defaultsPath(std::string_view root);

// --- The platform's readings of NSString ---------------------------------------------------

// NSString intValue: leading whitespace, optional sign, decimal digits; saturates.
std::int32_t textIntValue(std::string_view text);
// NSString boolValue: leading whitespace; Y/y/T/t, or an optional sign, zeros and a digit 1-9.
bool textBoolValue(std::string_view text);

// A number of seconds or a real cut toward zero to 32 bits: saturates at the ends, NaN gives 0.
std::int32_t cutToInt32(double number);

// --- The four readings, applied to a value found in a loaded dictionary (nullptr: missing) ---

// Truth-value reading: boolean, number (true when not zero) or text (boolValue); else false.
bool truthValue(const plist::Value* value);
// Whole-number reading: number cut toward zero and saturated to 32 bits, or text (intValue);
// else 0.
std::int32_t wholeNumber(const plist::Value* value);
// Text reading: the text, or nothing when missing or not a text.
const std::string* text(const plist::Value* value);
// Table reading: the dictionary, or nullptr (an empty table) when missing or not a dictionary.
const plist::Dictionary* table(const plist::Value* value);

// A loaded settings dictionary, for reading; null when the file is missing, unreadable, or has
// no dictionary root. Every lookup in null reads as missing. Copies share one dictionary (a
// counted reference): the loads of one event that find the same bytes share what they hold.
// Why a count of our own and not std::shared_ptr: a Loaded never crosses threads, so the count
// needs no atomics, and a change may take the dictionary out when it is the only holder.
class Loaded {
 public:
  Loaded() noexcept = default;
  Loaded(std::nullptr_t) noexcept {}
  explicit Loaded(plist::Dictionary dict);
  Loaded(const Loaded& o) noexcept;
  Loaded(Loaded&& o) noexcept : held_(o.held_) { o.held_ = nullptr; }
  Loaded& operator=(Loaded o) noexcept {
    std::swap(held_, o.held_);
    return *this;
  }
  ~Loaded() { reset(); }
  void reset() noexcept;

  explicit operator bool() const noexcept { return held_ != nullptr; }
  const plist::Dictionary& operator*() const noexcept { return held_->dict; }
  const plist::Dictionary* operator->() const noexcept { return &held_->dict; }
  const plist::Dictionary* get() const noexcept { return held_ ? &held_->dict : nullptr; }
  // Whether the two share one dictionary.
  bool operator==(const Loaded& o) const noexcept { return held_ == o.held_; }
  bool operator!=(const Loaded& o) const noexcept { return held_ != o.held_; }

 private:
  friend class Store;
  struct Held {
    long refs = 1;
    plist::Dictionary dict;
  };
  // The dictionary to change, taken out, when this is its only holder; nothing otherwise.
  std::optional<plist::Dictionary> takeIfSole();

  Held* held_ = nullptr;
};

// A settings dictionary loaded for change: the caller's own; nothing as for Loaded.
using LoadedForChange = std::optional<plist::Dictionary>;

// Looks a key up in a loaded dictionary; nullptr when nothing was loaded or the key is missing.
const plist::Value* lookup(const plist::Dictionary* dict, std::string_view name);
inline const plist::Value* lookup(const Loaded& loaded, std::string_view name) {
  return lookup(loaded.get(), name);
}

// Convenience forms of the readings on a loaded dictionary (nullptr: nothing loaded).
bool truthValue(const plist::Dictionary* dict, std::string_view name);
std::int32_t wholeNumber(const plist::Dictionary* dict, std::string_view name);
const std::string* text(const plist::Dictionary* dict, std::string_view name);
const plist::Dictionary* table(const plist::Dictionary* dict, std::string_view name);
inline bool truthValue(const Loaded& loaded, std::string_view name) {
  return truthValue(loaded.get(), name);
}
inline std::int32_t wholeNumber(const Loaded& loaded, std::string_view name) {
  return wholeNumber(loaded.get(), name);
}
inline const std::string* text(const Loaded& loaded, std::string_view name) {
  return text(loaded.get(), name);
}
inline const plist::Dictionary* table(const Loaded& loaded, std::string_view name) {
  return table(loaded.get(), name);
}

// Date reading: a date's seconds since the reference date; nothing when missing, not a date, or
// not finite.
std::optional<double> dateSeconds(const plist::Value* value);

// The reply schedule as stored: `replyFrom` and `replyUntil`, each a date reading (a missing
// bound is no bound).
struct Schedule {
  std::optional<double> from;
  std::optional<double> until;

  bool bounded() const { return from || until; }
  // from <= now < until, each bound only where there is one.
  bool holds(double now) const { return (!from || *from <= now) && (!until || now < *until); }
  // Both bounds are set and the end is not after the start: no reply goes out.
  bool empty() const { return from && until && *until <= *from; }
};
Schedule schedule(const plist::Dictionary* dict);
inline Schedule schedule(const Loaded& loaded) {
  return schedule(loaded.get());
}

// The longest wait before a reply: a day.
inline constexpr std::int32_t kLongestReplyWait = 86400;
// The wait before a reply as stored under `replyWait`: an integer number of seconds, a larger one
// than kLongestReplyWait taken as that; missing, not an integer (a text, a real...), zero or
// negative read as 0, no wait.
std::int32_t replyWaitSeconds(const plist::Value* value);
inline std::int32_t replyWaitSeconds(const plist::Dictionary* dict) {
  return replyWaitSeconds(lookup(dict, key::replyWait));
}

// The "%d" text of a number: decimal, minus sign only when negative.
std::string decimalText(std::int32_t number);

// --- The settings file ---------------------------------------------------------------------

// One table of the file in a change cycle (Store::changeIf with the table's key), read and set
// an entry at a time. Where the load finds it laid out as the writer lays it out, it is left in
// the bytes read: a lookup is a search over them, and the save writes it from them but for the
// entries set, so that a large table costs the cycle one pass over its bytes and no dictionary.
// Otherwise it is the loaded dictionary's value.
class Table {
 public:
  // The entry `name`; nothing when there is none, or no table.
  std::optional<plist::Value> find(std::string_view name) const;
  // Sets the entry `name`; a missing table, or a value that is not a table, becomes a table.
  void set(const std::string& name, plist::Value value);

 private:
  friend class Store;
  Table() = default;
  bool left() const { return span_.count > 0; }

  plist::Dictionary* file_ = nullptr;  // the dictionary loaded, and the table's key in it
  std::string_view key_;
  std::string_view source_;  // the bytes read, and where the table left lies in them
  plist::TableSpan span_;
  plist::Dictionary sets_;  // the entries set in the table left
};

// Access to one settings file for one event (a message handled, a screen built, an editor's
// save). It keeps the bytes of its last load or save and the dictionary they hold (not after a
// save made in pieces, see save, nor after a cycle that left a table in the bytes), so a later
// load of the same event that reads exactly those bytes shares that dictionary instead of
// parsing them again; every load still reads the file. Nothing of it outlives the Store, and a
// Store is never shared between threads. The operations are virtual so that tests can count
// them.
class Store {
 public:
  explicit Store(std::string path);
  virtual ~Store() = default;
  Store(Store&&) = default;

  const std::string& path() const { return path_; }

  // Reads the whole file (XML or binary).
  virtual Loaded loadForReading();
  // The same, as the caller's own dictionary to change.
  virtual LoadedForChange loadForChange();
  // Writes the whole dictionary in the XML form with writeFileAtomically. The tables that the
  // last load found as the writer writes them, and that are unchanged or changed in one entry,
  // are written from the bytes loaded. Callers on the device do not examine the result, except
  // the pane, which tells the owner why a save failed.
  virtual SaveResult save(const plist::Dictionary& dict);

  // The change cycle: take the writers' lock, load for change, apply `change`, save. Without
  // the lock it writes nothing (the lock's refusal is the result); when nothing was loaded it
  // stops there (no file is created). `change` sets only what it changes
  // in the dictionary it is given. No change cycle may start inside `change`.
  SaveResult change(const std::function<void(plist::Dictionary&)>& change);
  // The same for a writer that decides on the file as loaded, under the lock, whether to change
  // it: `change` returns false when it changed nothing, and then nothing is written (Saved: the
  // file holds what it should). One event that reads the file once and saves it at most once is
  // one such cycle, and no other writer of ours comes between its reading and its save.
  SaveResult changeIf(const std::function<bool(plist::Dictionary&)>& change);
  // The same, with the table under `tableKey` reached through `table` alone: the dictionary
  // `change` is given lacks it when it was left in the bytes, and the save writes it in its
  // place. A writer that looks up and sets an entry or two of a large table uses this one.
  SaveResult changeIf(std::string_view tableKey,
                      const std::function<bool(plist::Dictionary&, Table&)>& change);

  // Change cycles of one entry of the table under `tableKey` in the loaded dictionary (a missing
  // or non-table value starts an empty table): set `name` to `value`; the same in place of the
  // entry `oldName` (a rename when the names differ); remove `name` when present.
  SaveResult setEntry(std::string_view tableKey, const std::string& name,
                      const plist::Value& value);
  SaveResult renameEntry(std::string_view tableKey, const std::string& oldName,
                         const std::string& name, const plist::Value& value);
  SaveResult removeEntry(std::string_view tableKey, const std::string& name);

  // Whether a save of `loaded`, the dictionary of this store's last load, with one more entry
  // `name` = `text` in the table `tableKey`, would still fit in kFileSizeLimit: a full file
  // would refuse that record. Counted from the bytes of that load, and from the dictionary only
  // when those were in the binary form.
  bool roomFor(const plist::Dictionary& loaded, std::string_view tableKey, std::string_view name,
               std::string_view text) const;

 private:
  // Reads the file; its dictionary, shared with what this store holds, or null. Within a cycle
  // of a table, the table is left in the bytes where it can be (left_), and then nothing is
  // held: the dictionary lacks it.
  Loaded read();
  // A change cycle, its load leaving the table under `leave` in the bytes where it can.
  SaveResult cycle(std::optional<std::string_view> leave,
                   const std::function<bool(plist::Dictionary&)>& change);
  // A change cycle of the table under `tableKey`, started empty when missing or not a table.
  SaveResult changeTable(std::string_view tableKey,
                         const std::function<void(plist::Dictionary&)>& change);

  // Drops what is held.
  void forget();

  std::string path_;
  plist::Bytes bytes_;                     // of the last load or save
  std::vector<plist::TableSpan> spans_;    // of the tables found as written in the bytes loaded
  Loaded tree_;                            // what bytes_ hold, when it is known
  std::optional<std::string_view> leave_;  // the table to leave in the bytes, in a load
  plist::LeftTable left_;                  // the table left there (no entries: none)
};

// Seeding: when no file exists at `settingsFile`, copies `defaultsFile` there byte for byte
// (file::copyIfMissing). Returns whether a copy was made.
bool seed(const std::string& defaultsFile, const std::string& settingsFile);

}  // namespace settings
