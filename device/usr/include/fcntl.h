/* open() and fcntl() with the BSD values the phone's kernel uses. */
#ifndef OMBRIX2_FCNTL_H
#define OMBRIX2_FCNTL_H

#include <sys/types.h>

#define O_RDONLY 0x0000
#define O_RDWR 0x0002
#define O_NONBLOCK 0x0004
#define O_NOFOLLOW 0x0100
#define O_CREAT 0x0200
#define O_EXCL 0x0800
#define O_NOCTTY 0x20000

#define F_SETFD 2
#define FD_CLOEXEC 1

__BEGIN_DECLS
int open(const char*, int, ...);
int fcntl(int, int, ...);
__END_DECLS

#endif
