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
#define st_atime st_atimespec.tv_sec
#define st_mtime st_mtimespec.tv_sec
#define st_ctime st_ctimespec.tv_sec

OMBRIX2_ABI_CHECK(sizeof(struct stat) == 108, "struct stat is 108 bytes on armv7 iPhoneOS");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_mode) == 4, "st_mode at 4");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_ino) == 8, "st_ino at 8");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_uid) == 16, "st_uid at 16");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_mtimespec) == 36, "st_mtimespec at 36");
OMBRIX2_ABI_CHECK(__builtin_offsetof(struct stat, st_size) == 60, "st_size at 60");

#define S_IFMT 0170000
#define S_IFIFO 0010000
#define S_IFCHR 0020000
#define S_IFDIR 0040000
#define S_IFBLK 0060000
#define S_IFREG 0100000
#define S_IFLNK 0120000
#define S_IFSOCK 0140000
#define S_ISDIR(m) (((m)&S_IFMT) == S_IFDIR)
#define S_ISREG(m) (((m)&S_IFMT) == S_IFREG)
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#define S_IRWXU 0000700
#define S_IRUSR 0000400
#define S_IWUSR 0000200
#define S_IXUSR 0000100
#define S_IRWXG 0000070
#define S_IRGRP 0000040
#define S_IWGRP 0000020
#define S_IXGRP 0000010
#define S_IRWXO 0000007
#define S_IROTH 0000004
#define S_IWOTH 0000002
#define S_IXOTH 0000001

__BEGIN_DECLS
int stat(const char*, struct stat*);
int fstat(int, struct stat*);
int lstat(const char*, struct stat*);
int chmod(const char*, mode_t);
int fchmod(int, mode_t);
int mkdir(const char*, mode_t);
mode_t umask(mode_t);
__END_DECLS

#endif
