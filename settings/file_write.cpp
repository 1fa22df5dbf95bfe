// Writing a file that readers may be reading: a temporary file beside it, renamed over it; the
// lock our own writers hold for a change cycle; the removal of what dead writers left.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "settings/settings.h"

namespace settings {

namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Our temporary files beside `path` are named this and six more characters.
std::string temporaryPrefix(const std::string& path) {
  return "." + baseOf(path) + ".";
}

// The file system has no flock: then there is nothing to wait for.
bool noFlock(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

// A descriptor that a program started from this process does not inherit (with it, a lock).
void closeOnExec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

SaveResult failed(int error) {
  return SaveResult{SaveResult::Failed, error};
}

bool writeWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // a write that takes nothing never counts as done
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The letters of a temporary file's last six characters.
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Whether `name` is one that openTemporary makes for `prefix`: the prefix and six letters.
bool isTemporaryName(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    if (!std::memchr(kNameLetters, c, sizeof kNameLetters - 1)) return false;
  }
  return true;
}

// Six letters that differ from one call to the next, within a process and between processes.
std::string temporarySuffix() {
  static unsigned long calls = 0;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::uint64_t x = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
  x = x * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::getpid()) << 32 ^
      static_cast<std::uint64_t>(now.tv_usec) << 12 ^ static_cast<std::uint64_t>(now.tv_sec);
  std::string suffix;
  for (int i = 0; i < 6; ++i, x /= 62) suffix += kNameLetters[x % 62];
  return suffix;
}

// A new temporary file beside `path`, open and locked by this writer until it is closed; made
// with 0666 less the process's umask, as any new file. A writer removing leftovers may take it
// in the instant between its creation and its lock: then another one is made. -1 with errno
// when none can be made.
int openTemporary(const std::string& path, std::string& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = folderOf(path) + "/" + temporaryPrefix(path) + temporarySuffix();
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    closeOnExec(fd);
    struct stat st {};
    const bool mine = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || noFlock(errno);
    if (mine && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// The temporary file with `bytes`, flushed, with `mode` when given (else as made): its
// descriptor (still locked), or -1 with errno, and then the file is gone.
int writeTemporary(const std::string& path, std::string_view bytes, std::optional<mode_t> mode,
                   std::string& temp) {
  const int fd = openTemporary(path, temp);
  if (fd < 0) return -1;
  if (writeWhole(fd, bytes) && (!mode || ::fchmod(fd, *mode) == 0) && ::fsync(fd) == 0) return fd;
  const int why = errno;
  ::unlink(temp.c_str());
  ::close(fd);
  errno = why;
  return -1;
}

// Flushes the folder, so that the rename survives a loss of power: 0, or errno when it could
// not be flushed. EINVAL: a folder that cannot be flushed at all, which is no failure.
int flushFolder(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY);
  if (fd < 0) return errno;
  const int flushed = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return flushed;
}

// The permission bits of the file at `path`; nothing when there is none (a new file then gets
// what the process makes new files with).
std::optional<mode_t> modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<mode_t>(st.st_mode & 07777);
}

// Removes each temporary file of ours beside `path` that no live writer holds locked: a writer
// that died mid-save left it. Only regular files with names of ours are opened, and the file
// opened must be the one that was looked at.
void removeLeftovers(const std::string& path) {
  const std::string folder = folderOf(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = temporaryPrefix(path);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name, prefix)) continue;
    const std::string leftover = folder + "/" + entry->d_name;
    struct stat seen {};
    struct stat opened {};
    if (::lstat(leftover.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
    const int fd = ::open(leftover.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) continue;
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_ino == seen.st_ino &&
                      opened.st_dev == seen.st_dev && S_ISREG(opened.st_mode);
    if (same && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(leftover.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

std::int64_t microsecondsNow() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_usec;
}

// The wait for the lock on the file at `path`.
std::int64_t lockWaitLimit(const std::string& path) {
  struct stat st {};
  return lockWait(::stat(path.c_str(), &st) == 0 ? st.st_size : 0);
}

// Time spent waiting, by the clock; a step of the clock (set back, or far ahead) counts as no
// more than `most` microseconds.
class Stopwatch {
 public:
  explicit Stopwatch(std::int64_t most) : most_(most) {}
  std::int64_t spent() {
    const std::int64_t now = microsecondsNow();
    const std::int64_t step = now - last_;
    last_ = now;
    spent_ += step < 0 ? 0 : step > most_ ? most_ : step;
    return spent_;
  }

 private:
  std::int64_t most_;
  std::int64_t last_ = microsecondsNow();
  std::int64_t spent_ = 0;
};

// The threads of this process take their turn here before the file lock, so that only one of
// them at a time waits for it. `timeouts` counts the waits for the file lock that ran out: a
// thread that queued before one ran out does not wait for the same stopped holder again. (One
// turn and one count for every file: a process here writes one settings file.)
pthread_mutex_t turn = PTHREAD_MUTEX_INITIALIZER;
long timeouts = 0;

SaveResult refused(SaveResult::Outcome why, int error = 0) {
  return SaveResult{why, error};
}

// Opens the lock file, or says why it may not be used: it cannot be made, or it is not a
// regular file (a FIFO, a device, a folder, a symbolic link), which is never waited on.
int openLockFile(const std::string& path, SaveResult& refusal) {
  const std::string lockPath = folderOf(path) + "/" + temporaryPrefix(path) + "lock";
  const int fd =
      ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0644);
  if (fd < 0) {
    const bool odd = errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EOPNOTSUPP;
    refusal = odd ? refused(SaveResult::LockNotRegular) : failed(errno);
    return -1;
  }
  closeOnExec(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = refused(SaveResult::LockNotRegular);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits for the file lock on `fd`: Saved once it is held (`held` set) or where the file system
// has no flock at all, LockTimedOut when the holder kept it past the limit, Failed on another
// error. Short pauses: a holder lets go between two of its cycles only for an instant, and a
// waiter that looks seldom would lose to it again and again.
SaveResult waitForFileLock(int fd, std::int64_t limit, bool& held) {
  constexpr useconds_t kPause = 50;
  Stopwatch waited(1000000);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      held = true;
      return SaveResult{SaveResult::Saved};
    }
    if (errno == EINTR) continue;
    if (noFlock(errno)) return SaveResult{SaveResult::Saved};  // nothing to wait for
    if (errno != EWOULDBLOCK) return failed(errno);
    if (waited.spent() >= limit) {
      __atomic_add_fetch(&timeouts, 1, __ATOMIC_RELAXED);
      return refused(SaveResult::LockTimedOut);
    }
    ::usleep(kPause);
  }
}

}  // namespace

std::int64_t lockWait(std::int64_t fileSize) {
  const std::int64_t limit = static_cast<std::int64_t>(kFileSizeLimit);
  const std::int64_t size = fileSize < 0 ? 0 : fileSize > limit ? limit : fileSize;
  return kLockWaitMicroseconds + kLockWaitPerMiBMicroseconds * size / (1 << 20);
}

long lockWaitsGivenUp() {
  return __atomic_load_n(&timeouts, __ATOMIC_RELAXED);
}

SaveResult writeFileAtomically(const std::string& path, std::string_view bytes) {
  if (bytes.size() > kFileSizeLimit) return SaveResult{SaveResult::TooLarge};
  std::string temp;
  const int fd = writeTemporary(path, bytes, modeOf(path), temp);
  if (fd < 0) return failed(errno);
  const bool renamed = ::rename(temp.c_str(), path.c_str()) == 0;
  const int why = errno;
  if (!renamed) ::unlink(temp.c_str());
  ::close(fd);  // its lock goes with it, once the file is in place
  if (!renamed) return failed(why);
  return SaveResult{SaveResult::Saved, 0, flushFolder(path)};
}

WriterLock::WriterLock(const std::string& path) {
  const long timeoutsBefore = lockWaitsGivenUp();
  ::pthread_mutex_lock(&turn);
  queued_ = true;
  if (lockWaitsGivenUp() != timeoutsBefore) {  // a stopped holder, already waited for
    refusal_ = refused(SaveResult::LockTimedOut);
    return;
  }
  fd_ = openLockFile(path, refusal_);
  if (fd_ < 0) return;
  refusal_ = waitForFileLock(fd_, lockWaitLimit(path), held_);
  if (held_) removeLeftovers(path);
}

WriterLock::~WriterLock() {
  if (fd_ >= 0) ::close(fd_);  // closing it lets the lock go
  if (queued_) ::pthread_mutex_unlock(&turn);
}

bool seed(const std::string& defaultsFile, const std::string& settingsFile) {
  const WriterLock lock(settingsFile);
  if (!lock.permits()) return false;
  struct stat st {};
  if (::stat(settingsFile.c_str(), &st) == 0) return false;
  std::string bytes;
  if (!readFile(defaultsFile, bytes)) return false;
  std::string temp;
  const int fd = writeTemporary(settingsFile, bytes, modeOf(defaultsFile), temp);
  if (fd < 0) return false;
  // link(2) fails when a file has appeared at the settings path meanwhile: that file stays.
  const bool linked = ::link(temp.c_str(), settingsFile.c_str()) == 0;
  ::unlink(temp.c_str());
  ::close(fd);
  if (linked) flushFolder(settingsFile);
  return linked;
}

}  // namespace settings
