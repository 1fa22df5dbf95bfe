// The writers' lock: a flock on the lock file beside the file, after this process's threads
// take their turn on a mutex.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "file/file.h"
#include "file/names.h"
#include "file/posix.h"
#include "file/testing.h"

namespace file {

namespace {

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
  const std::string lockPath = lockPathOf(path);
  const int fd =
      ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0644);
  if (fd < 0) {
    const bool odd = errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EOPNOTSUPP;
    refusal = odd ? refused(SaveResult::LockNotRegular) : posix::failed(errno);
    return -1;
  }
  posix::closeOnExec(fd);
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
    if (posix::noFlock(errno)) return SaveResult{SaveResult::Saved};  // nothing to wait for
    if (errno != EWOULDBLOCK) return posix::failed(errno);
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
}

WriterLock::~WriterLock() {
  if (fd_ >= 0) ::close(fd_);  // closing it lets the lock go
  if (queued_) ::pthread_mutex_unlock(&turn);
}

}  // namespace file
