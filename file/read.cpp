// Reading a file whole without ever blocking on what the path names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file/file.h"

namespace file {

namespace {

FileRead outcome(FileRead::Outcome what, int error = 0) {
  FileRead r;
  r.outcome = what;
  r.error = error;
  return r;
}

}  // namespace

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

// One read(2) that is retried when interrupted: the count read, 0 at the end, -1 on an error.
ssize_t readSome(int fd, char* to, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Reads from `fd` into `to` until `n` bytes came or the file ended (it shrank meanwhile: what
// is there is what was read). The count read, or -1 on an error.
ssize_t readUpTo(int fd, char* to, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = readSome(fd, to + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// The body of every readFile form: opens `path` without blocking, checks what it names, and
// hands the open regular file and its size to `body`, which reads it and returns false with
// errno set when a read failed. `Buffer` has size, data and resize (a std::string fills what it
// grows by with zeros first; plist::Bytes leaves it as it is).
template <class Buffer, class Body>
FileRead readWith(const std::string& path, Buffer& bytes, const Body& body) {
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
  } else if (!body(fd, static_cast<std::size_t>(st.st_size))) {
    result = outcome(FileRead::Failed, errno);
    bytes.resize(0);
  } else {
    result = outcome(FileRead::Read);
  }
  ::close(fd);
  return result;
}

// Room for a file of `size` bytes and for what a change adds to it before it is saved from the
// same buffer: a little more, rounded up to a step of about 1/128 of it (a power of two), so
// that the buffers of one event after another have the same size while the file grows by an
// entry at a time.
std::size_t bufferFor(std::size_t size) {
  std::size_t step = 256;
  while (step < size / 128) step *= 2;
  const std::size_t wanted = size + size / 128 + 512;
  return (wanted + step - 1) & ~(step - 1);  // step is a power of two
}

// Reads the rest of a file of `size` bytes into `bytes`, after the `done` bytes already there.
template <class Buffer>
bool readRest(int fd, std::size_t size, std::size_t done, Buffer& bytes) {
  bytes.reserve(bufferFor(size));
  bytes.resize(size);
  const ssize_t got = readUpTo(fd, bytes.data() + done, size - done);
  if (got < 0) return false;
  bytes.resize(done + static_cast<std::size_t>(got));
  return true;
}

template <class Buffer>
FileRead readInto(const std::string& path, Buffer& bytes) {
  return readWith(path, bytes,
                  [&bytes](int fd, std::size_t size) { return readRest(fd, size, 0, bytes); });
}

}  // namespace

FileRead readFile(const std::string& path, std::string& bytes) {
  return readInto(path, bytes);
}

FileRead readFile(const std::string& path, plist::Bytes& bytes) {
  return readInto(path, bytes);
}

FileRead readFileUnlessEqual(const std::string& path, std::string_view held, plist::Bytes& bytes,
                             bool& equal) {
  equal = false;
  return readWith(path, bytes, [&](int fd, std::size_t size) {
    std::size_t done = 0;
    if (size == held.size() && size > 0) {
      // Piece by piece for as long as the file matches, through a small buffer of our own: no
      // second copy of it is made.
      constexpr std::size_t pieceSize = 16384;
      char piece[pieceSize];
      while (done < size) {
        const std::size_t want = size - done < pieceSize ? size - done : pieceSize;
        const ssize_t got = readUpTo(fd, piece, want);
        if (got < 0) return false;
        const auto n = static_cast<std::size_t>(got);
        if (n < want || std::memcmp(piece, held.data() + done, n) != 0) {
          // Another file after all: whole, from the part that matched and the piece read.
          bytes.reserve(bufferFor(size));
          bytes.resize(size);
          std::memcpy(bytes.data(), held.data(), done);
          std::memcpy(bytes.data() + done, piece, n);
          if (n < want) return readRest(fd, done + n, done + n, bytes);
          return readRest(fd, size, done + n, bytes);
        }
        done += n;
      }
      equal = true;
      return true;
    }
    return readRest(fd, size, 0, bytes);
  });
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

}  // namespace file
