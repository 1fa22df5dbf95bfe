// Reading a file whole without ever blocking on what the path names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "settings/settings.h"

namespace settings {

namespace {

FileRead outcome(FileRead::Outcome what, int error = 0) {
  FileRead r;
  r.outcome = what;
  r.error = error;
  return r;
}

FileIdentity identityOf(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
#ifdef __APPLE__
  id.modifiedSeconds = static_cast<std::int64_t>(st.st_mtimespec.tv_sec);
  id.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtimespec.tv_nsec);
#else
  id.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
#endif
  return id;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedSeconds == other.modifiedSeconds &&
         modifiedNanoseconds == other.modifiedNanoseconds;
}

std::string FileRead::why() const {
  switch (outcome) {
    case Read:
      return "read";
    case NotRegular:
      return "not a regular file";
    case TooLarge:
      static_assert(kFileSizeLimit == std::size_t{16} << 20, "the message names the limit");
      return "larger than 16 MiB";
    case Missing:
    case Failed:
      break;
  }
  return std::strerror(error);
}

namespace {

// The body of both readFile forms: `Buffer` has size, data and resize (a std::string fills what
// it grows by with zeros first; plist::Bytes leaves it as it is).
template <class Buffer>
FileRead readInto(const std::string& path, Buffer& bytes) {
  bytes.resize(0);
  // O_NONBLOCK: opening a FIFO without a writer, or a device, returns at once. It does not
  // change how a regular file reads.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return outcome(errno == ENOENT ? FileRead::Missing : FileRead::Failed, errno);
  struct stat st {};
  FileRead result;
  if (::fstat(fd, &st) != 0) {
    result = outcome(FileRead::Failed, errno);
  } else if (!S_ISREG(st.st_mode)) {
    result = outcome(FileRead::NotRegular);
  } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kFileSizeLimit) {
    result = outcome(FileRead::TooLarge);
  } else {
    result = outcome(FileRead::Read);
    result.identity = identityOf(st);
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = outcome(FileRead::Failed, errno);
        break;
      }
      if (n == 0) break;  // the file shrank meanwhile: what is there is what was read
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(result ? done : 0);
  }
  ::close(fd);
  return result;
}

}  // namespace

FileRead readFile(const std::string& path, std::string& bytes) {
  return readInto(path, bytes);
}

FileRead readFile(const std::string& path, plist::Bytes& bytes) {
  return readInto(path, bytes);
}

std::optional<FileIdentity> identityAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return identityOf(st);
}

FileRead readStream(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return outcome(FileRead::Failed, errno);
    if (n == 0) return outcome(FileRead::Read);
    if (static_cast<std::size_t>(n) > kFileSizeLimit - bytes.size()) {
      bytes.clear();
      return outcome(FileRead::TooLarge);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace settings
