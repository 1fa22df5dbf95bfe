/* File status: the 108-byte struct stat of armv7 iPhoneOS (64-bit inode numbers, 64-bit
 * members aligned to 4 bytes, the birth time after the three classic times). */
#ifndef OMBRIX2_SYS_STAT_H
#define OMBRIX2_SYS_STAT_H

#include <sys/types.h>
#include <time.h>

struct stat {
  dev_t st_dev;
  mode_t st_mode;
  nlink_t st_nlink;
  ino_t st_ino;
  uid_t st_uid;
  gid_t st_gid;
  dev_t st_rdev;
  struct timespec st_atimespec;
  struct timespec st_mtimespec;
  struct timespec st_ctimespec;
  struct timespec st_birthtimespec;
  off_t st_size;
  blkcnt_t st_blocks;
  blksize_t st_blksize;
  uint32_t st_flags;
  uint32_t st_gen;
  int32_t st_lspare;
  int64_t st_qspare[2];
};

OMBRIX2_ABI_CHECK(sizeof(struct stat) == 108, "struct stat is 108 bytes on armv7 iPhoneOS");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_mode) == 4, "st_mode at 4");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_ino) == 8, "st_ino at 8");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_uid) == 16, "st_uid at 16");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_mtimespec) == 36, "st_mtimespec at 36");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_size) == 60, "st_size at 60");

#define S_IFMT 0170000
#define S_IFREG 0100000
#define S_ISREG(m) (((m)&S_IFMT) == S_IFREG)

__BEGIN_DECLS
int stat(const char*, struct stat*);
int fstat(int, struct stat*);
int lstat(const char*, struct stat*);
int fchmod(int, mode_t);
mode_t umask(mode_t);
__END_DECLS

#endif
