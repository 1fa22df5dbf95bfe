// What the file library's units share: the calls on descriptors they all make.
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "file/file.h"

namespace file::posix {

// The file system has no flock: then there is nothing to wait for.
inline bool noFlock(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

// A descriptor that a program started from this process does not inherit (with it, a lock).
inline void closeOnExec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

inline SaveResult failed(int error) {
  return SaveResult{SaveResult::Failed, error};
}

}  // namespace file::posix
