/* Reading a folder's entries. iPhoneOS knows only the 64-bit inode form of struct dirent. */
#ifndef OMBRIX2_DIRENT_H
#define OMBRIX2_DIRENT_H

#include <sys/types.h>

typedef struct OMBRIX2_DIR DIR;

struct dirent {
  uint64_t d_ino;
  uint64_t d_seekoff;
  uint16_t d_reclen;
  uint16_t d_namlen;
  uint8_t d_type;
  char d_name[1024];
};

OMBRIX2_ABI_CHECK(__builtin_offsetof(struct dirent, d_name) == 21,
                  "struct dirent: d_name after the inode, offset, lengths and type");

__BEGIN_DECLS
DIR* opendir(const char*);
struct dirent* readdir(DIR*);
int closedir(DIR*);
__END_DECLS

#endif
