// The leftover sweep: the temporary files that writers which died mid-save left beside a file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file.h"
#include "file/names.h"

namespace file {

// The file opened must be the one that was looked at.
void sweepLeftovers(const std::string& path) {
  const std::string folder = folderOf(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryNameOf(entry->d_name, path)) continue;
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

}  // namespace file
