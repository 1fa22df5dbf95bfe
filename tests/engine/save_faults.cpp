// Faults of the system calls that a save makes, for the tests: this program's own write, writev,
// fsync, rename and open stand in front of the C library's, and fail as the test arms them.
#include "tests/engine/save_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace save_faults {
Fault armed = Fault::none;
int error = EIO;
}  // namespace save_faults

namespace {

using save_faults::Fault;

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isFolder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int fail() {
  errno = save_faults::error;
  return -1;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t n) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd > 2 && save_faults::armed == Fault::write) return fail();
  if (fd > 2 && save_faults::armed == Fault::writeNothing) return 0;
  return next(fd, bytes, n);
}

ssize_t writev(int fd, const struct iovec* parts, int n) {
  static const auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (fd > 2 && save_faults::armed == Fault::write) return fail();
  if (fd > 2 && save_faults::armed == Fault::writeNothing) return 0;
  return next(fd, parts, n);
}

int fsync(int fd) {
  static const auto next = real<int (*)(int)>("fsync");
  const Fault want = isFolder(fd) ? Fault::folderFsync : Fault::fsync;
  if (save_faults::armed == want) return fail();
  return next(fd);
}

int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  if (save_faults::armed == Fault::rename) return fail();
  return next(from, to);
}

// With 64-bit file offsets on a 32-bit system the C library's open is named open64.
#ifdef __USE_FILE_OFFSET64
#define OPEN_NAME "open64"
#else
#define OPEN_NAME "open"
#endif

int open(const char* path, int flags, ...) {
  static const auto next = real<int (*)(const char*, int, ...)>(OPEN_NAME);
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  // A new temporary file: created exclusively.
  if (save_faults::armed == Fault::open && (flags & O_EXCL)) return fail();
  return next(path, flags, mode);
}

}  // extern "C"
