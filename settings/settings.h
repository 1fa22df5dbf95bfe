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

#include "plist/plist.h"
#include "plist/value.h"

namespace settings {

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

// Convenience forms of the readings on a loaded dictionary.
bool truthValue(const Loaded& loaded, std::string_view name);
std::int32_t wholeNumber(const Loaded& loaded, std::string_view name);
const std::string* text(const Loaded& loaded, std::string_view name);
const plist::Dictionary* table(const Loaded& loaded, std::string_view name);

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
Schedule schedule(const Loaded& loaded);

// The "%d" text of a number: decimal, minus sign only when negative.
std::string decimalText(std::int32_t number);

// --- Reading a file ----------------------------------------------------------------------

// The largest file that any reader here takes. A settings file stays far below it (each
// sender ever answered adds well under a hundred bytes); anything larger is refused unread.
inline constexpr std::size_t kFileSizeLimit = std::size_t{16} << 20;  // 16 MiB

// The outcome of reading a file whole.
struct FileRead {
  enum Outcome { Read, Missing, NotRegular, TooLarge, Failed };
  Outcome outcome = Failed;
  int error = 0;  // errno, for Missing and Failed
  explicit operator bool() const { return outcome == Read; }
  // What went wrong, for a message: "not a regular file", the system's text for errno, ...
  std::string why() const;
};

// Reads the regular file at `path` whole into `bytes`. The open never blocks (a FIFO or a
// device at the path is refused, not waited on); anything but a regular file, and a file
// larger than kFileSizeLimit, is refused without reading; at most the file's size is read.
FileRead readFile(const std::string& path, std::string& bytes);
// The same into a buffer that is not zero-filled first.
FileRead readFile(const std::string& path, plist::Bytes& bytes);
// The same for a file that may hold exactly `held`: then it is compared piece by piece as it is
// read, `equal` is set and `bytes` stays empty, so that no second copy of it is made.
FileRead readFileUnlessEqual(const std::string& path, std::string_view held, plist::Bytes& bytes,
                             bool& equal);
// Reads an open descriptor (standard input, a pipe) to its end; refused as TooLarge once more
// than kFileSizeLimit bytes came.
FileRead readStream(int fd, std::string& bytes);

// --- Writing a file ------------------------------------------------------------------------

// What a save or a change cycle came to.
struct SaveResult {
  enum Outcome {
    Saved,         // the new content is in place
    NotLoaded,     // the file is missing, unreadable or not a settings dictionary: nothing written
    TooLarge,      // the new content would pass kFileSizeLimit: nothing written
    Failed,        // writing failed (`error` says why): the file keeps its previous content
    LockTimedOut,  // another writer held the writers' lock past the wait: nothing written
    LockNotRegular,  // something other than a regular file is at the lock's path: nothing written
  };
  Outcome outcome = Failed;
  int error = 0;  // errno, for Failed
  // For Saved: the folder could not be flushed after the rename (errno), 0 when it was. The new
  // content is in place all the same; it may not survive a sudden loss of power.
  int folderFlushError = 0;
  explicit operator bool() const { return outcome == Saved; }
};

// Writes `bytes` to a new file in the folder of `path` (".NAME.XXXXXX", locked by this writer
// from its creation to its rename), flushed to disk, then renames it over `path`, so that readers
// see the old file or the new one whole. An existing file keeps its permission bits; a new one
// gets what the process makes new files with (0666 less its umask). Content larger than
// kFileSizeLimit is not written (TooLarge). On any failure the temporary file is removed and `path`
// keeps its content.
SaveResult writeFileAtomically(const std::string& path, std::string_view bytes);

// How long a writer waits for the writers' lock: kLockWaitMicroseconds, and
// kLockWaitPerMiBMicroseconds more for each MiB of the file (counted up to kFileSizeLimit). A
// holder keeps the lock for one change cycle, which on a busy disk takes a few hundred
// milliseconds at the worst; only a holder that was stopped (or is being debugged) keeps it
// longer.
inline constexpr std::int64_t kLockWaitMicroseconds = 5000000;
inline constexpr std::int64_t kLockWaitPerMiBMicroseconds = 250000;
// The wait for a file of `fileSize` bytes, in microseconds.
std::int64_t lockWait(std::int64_t fileSize);

// The lock that our own writers of a file hold for the span of one change cycle: an exclusive
// flock on ".NAME.lock" beside it (never removed, never read). Readers never take it, nor does
// the platform's preference machinery. The threads of one process take their turn on a mutex
// first, so that one at a time waits for the flock, for at most the wait above. A writer
// that cannot have it by then, or that finds something other than a regular file at the lock's
// path, or cannot make the lock file, writes nothing (refusal() says why); where the file system
// has no flock at all, it goes on without it. Once held, it removes what writers that died
// mid-save left beside the file: each of their temporary files that no live writer holds locked.
// No WriterLock may be taken while this thread holds one.
class WriterLock {
 public:
  explicit WriterLock(const std::string& path);
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  // Whether the flock is held.
  bool held() const { return held_; }
  // Whether the writer may go on: the flock is held, or there is no flock to take.
  bool permits() const { return refusal_.outcome == SaveResult::Saved; }
  // Why it may not (LockTimedOut, LockNotRegular, or Failed with errno).
  const SaveResult& refusal() const { return refusal_; }

 private:
  int fd_ = -1;
  bool queued_ = false;
  bool held_ = false;
  SaveResult refusal_{SaveResult::Saved};
};

// How many waits for a WriterLock's flock ran out in this process (for tests).
long lockWaitsGivenUp();

// --- The settings file ---------------------------------------------------------------------

// Access to one settings file for one event (a message handled, a screen built, an editor's
// save). It keeps the bytes of its last load or save and the dictionary they hold, so a later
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
  // Writes the whole dictionary in the XML form with writeFileAtomically. Callers on the device
  // do not examine the result, except the pane, which tells the owner why a save failed.
  virtual SaveResult save(const plist::Dictionary& dict);

  // The change cycle: take the writers' lock, load for change, apply `change`, save. Without
  // the lock it writes nothing (the lock's refusal is the result); when nothing was loaded it
  // stops there (no file is created). `change` sets only what it changes
  // in the dictionary it is given. No change cycle may start inside `change`.
  SaveResult change(const std::function<void(plist::Dictionary&)>& change);

  // One change of a table: takes the table under `tableKey` in the loaded dictionary (a missing
  // or non-table value starts an empty table), removes `removeName` when given and present, and
  // sets `name` to `value` when given.
  SaveResult changeTable(std::string_view tableKey, const std::optional<std::string>& removeName,
                         const std::optional<std::string>& name,
                         const std::optional<plist::Value>& value);

  // Whether a save of the dictionary last loaded, with one more entry `name` = `text` in the
  // table `tableKey`, would still fit in kFileSizeLimit: a full file would refuse that record.
  // True when nothing is loaded (such a record is dropped anyway).
  bool roomFor(std::string_view tableKey, std::string_view name, std::string_view text) const;

 private:
  // Reads the file; its dictionary, shared with what this store holds, or null.
  Loaded read();

  std::string path_;
  plist::Bytes bytes_;  // of the last load or save
  Loaded tree_;         // what bytes_ hold, when it is known
};

// The number of loaded settings dictionaries alive in this process: none outlives the Store that
// loaded it and the loads taken from it (for tests).
long heldDictionaries();

// Seeding: when no file exists at `settingsFile`, copies `defaultsFile` there byte for byte,
// holding the writers' lock. The copy is made in a temporary file in the same folder and linked
// into place only if nothing has appeared there meanwhile, so no reader sees a half-copied file
// and an existing file is never replaced. Returns whether a copy was made.
bool seed(const std::string& defaultsFile, const std::string& settingsFile);

}  // namespace settings
