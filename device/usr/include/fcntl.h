/* open() and its flags, with the BSD values the phone's kernel uses. */
#ifndef OMBRIX2_FCNTL_H
#define OMBRIX2_FCNTL_H

#include <sys/types.h>

#define O_RDONLY 0x0000
#define O_WRONLY 0x0001
#define O_RDWR 0x0002
#define O_ACCMODE 0x0003
#define O_NONBLOCK 0x0004
#define O_APPEND 0x0008
#define O_NOFOLLOW 0x0100
#define O_CREAT 0x0200
#define O_TRUNC 0x0400
#define O_EXCL 0x0800
/* O_CLOEXEC (0x1000000) is missing before iOS 5: nothing here may rely on it. */

#define F_GETFD 1
#define F_SETFD 2
#define F_GETFL 3
#define F_SETFL 4
#define FD_CLOEXEC 1

__BEGIN_DECLS
int open(const char*, int, ...);
int fcntl(int, int, ...);
__END_DECLS

#endif
