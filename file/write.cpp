// Writing a file that readers may be reading: a temporary file beside it, renamed over it; and
// the copy of a file to where none is yet.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "file/file.h"
#include "file/names.h"
#include "file/posix.h"

namespace file {

namespace {

// A new temporary file beside `path`, open and locked by this writer until it is closed; made
// with 0666 less the process's umask, as any new file. A writer removing leftovers may take it
// in the instant between its creation and its lock: then another one is made. -1 with errno
// when none can be made.
int openTemporary(const std::string& path, std::string& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = newTemporaryPathOf(path);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    posix::closeOnExec(fd);
    struct stat st {};
    const bool mine = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || posix::noFlock(errno);
    if (mine && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// The parts in order, as few calls as it takes: one, unless a call takes part of them (then the
// rest is written on from where it stopped).
bool writeWhole(int fd, const std::vector<std::string_view>& parts) {
  constexpr std::size_t kAtOnce = 16;  // well under any system's limit of buffers a call
  std::size_t next = 0, done = 0;      // the part written on, and how much of it is written
  while (next < parts.size()) {
    iovec io[kAtOnce];
    int n = 0;
    std::size_t asked = 0;
    for (std::size_t i = next; i < parts.size() && n < static_cast<int>(kAtOnce); ++i, ++n) {
      const std::size_t skip = i == next ? done : 0;
      io[n].iov_base = const_cast<char*>(parts[i].data() + skip);
      io[n].iov_len = parts[i].size() - skip;
      asked += io[n].iov_len;
    }
    const ssize_t wrote = ::writev(fd, io, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    if (wrote == 0 && asked > 0) {
      errno = EIO;  // a write that takes nothing never counts as done
      return false;
    }
    for (auto left = static_cast<std::size_t>(wrote); next < parts.size();) {
      const std::size_t inPart = parts[next].size() - done;
      if (left < inPart) {
        done += left;
        break;
      }
      left -= inPart;
      ++next;
      done = 0;
    }
  }
  return true;
}

// The temporary file with `parts` one after the other, flushed, with `mode` when given (else as
// made): its descriptor (still locked), or -1 with errno, and then the file is gone.
int writeTemporary(const std::string& path, const std::vector<std::string_view>& parts,
                   std::optional<mode_t> mode, std::string& temp) {
  const int fd = openTemporary(path, temp);
  if (fd < 0) return -1;
  if (writeWhole(fd, parts) && (!mode || ::fchmod(fd, *mode) == 0) && ::fsync(fd) == 0) return fd;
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

}  // namespace

SaveResult writeFileAtomically(const std::string& path, std::string_view bytes) {
  return writeFileAtomically(path, std::vector<std::string_view>{bytes});
}

SaveResult writeFileAtomically(const std::string& path,
                               const std::vector<std::string_view>& parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  if (size > kFileSizeLimit) return SaveResult{SaveResult::TooLarge};
  std::string temp;
  const int fd = writeTemporary(path, parts, modeOf(path), temp);
  if (fd < 0) return posix::failed(errno);
  const bool renamed = ::rename(temp.c_str(), path.c_str()) == 0;
  const int why = errno;
  if (!renamed) ::unlink(temp.c_str());
  ::close(fd);  // its lock goes with it, once the file is in place
  if (!renamed) return posix::failed(why);
  return SaveResult{SaveResult::Saved, 0, flushFolder(path)};
}

std::string SaveResult::why(std::string_view file) const {
  std::string out(file);
  switch (outcome) {
    case Saved:
      return out + " was saved";
    case NotLoaded:
      return out + " is missing or cannot be read";
    case TooLarge:
      static_assert(kFileSizeLimit == std::size_t{16} << 20, "the message names the limit");
      return out + " would grow past its size limit of 16 MB";
    case LockTimedOut:
      return out + "'s lock was held too long by another program: the lock timed out";
    case LockNotRegular:
      return out + "'s lock is not a regular file";
    case Failed:
      break;
  }
  if (error == 0) return out + " cannot be written";
  return out + " cannot be written: " + std::strerror(error);
}

bool copyIfMissing(const std::string& from, const std::string& to) {
  const WriterLock lock(to);
  if (!lock.permits()) return false;
  if (lock.held()) sweepLeftovers(to);
  struct stat st {};
  if (::stat(to.c_str(), &st) == 0) return false;
  std::string bytes;
  if (!readFile(from, bytes)) return false;
  std::string temp;
  const int fd = writeTemporary(to, {bytes}, modeOf(from), temp);
  if (fd < 0) return false;
  // link(2) fails when a file has appeared at `to` meanwhile: that file stays.
  const bool linked = ::link(temp.c_str(), to.c_str()) == 0;
  ::unlink(temp.c_str());
  ::close(fd);
  if (linked) flushFolder(to);
  return linked;
}

}  // namespace file
