// Files that readers may be reading while our writers replace them: reading one whole without
// blocking, writing one atomically, the lock our own writers hold for a change, and the sweep of
// what dead writers left. Plain C++ over POSIX; the names of our own files are in file/names.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plist/plist.h"

namespace file {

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
  // What went wrong, as words that follow `file`, the name the reader knows the file by:
  // "FILE is missing or cannot be read", "FILE's lock is not a regular file", "FILE cannot be
  // written: <the system's text for errno>"...; "FILE was saved" for Saved.
  std::string why(std::string_view file) const;
};

// Writes `bytes` to a new file in the folder of `path` (".NAME.XXXXXX", locked by this writer
// from its creation to its rename), flushed to disk, then renames it over `path`, so that readers
// see the old file or the new one whole. An existing file keeps its permission bits; a new one
// gets what the process makes new files with (0666 less its umask). Content larger than
// kFileSizeLimit is not written (TooLarge). On any failure the temporary file is removed and `path`
// keeps its content.
SaveResult writeFileAtomically(const std::string& path, std::string_view bytes);
// The same for a file made of `parts`, one after the other.
SaveResult writeFileAtomically(const std::string& path, const std::vector<std::string_view>& parts);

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
// has no flock at all, it goes on without it. Its holder sweeps the leftovers next
// (sweepLeftovers). No WriterLock may be taken while this thread holds one.
// Why a flock: it is the one lock that our other processes (the pane, another engine) see, and
// the system lets it go when its holder dies. Why a mutex before it: the threads of one process
// would otherwise all poll the flock, and after a stopped holder each would wait out the whole
// wait again; on the mutex they take turns, and a wait already given up is not repeated.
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

// The leftover sweep, for the holder of the writers' lock of `path`: removes what writers that
// died mid-save left beside the file, each of their temporary files that no live writer holds
// locked. Only regular files with the names of ours (file/names.h) are opened.
void sweepLeftovers(const std::string& path);

// Copies the file `from` to `to` byte for byte when no file exists at `to`, holding the writers'
// lock of `to` (and sweeping its leftovers). The copy is made in a temporary file beside `to`
// and linked into place only if nothing has appeared there meanwhile, so no reader sees a
// half-copied file and an existing file is never replaced. Returns whether a copy was made.
bool copyIfMissing(const std::string& from, const std::string& to);

}  // namespace file
