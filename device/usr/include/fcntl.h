/* open() and its flags, with the BSD values the phone's kernel uses. */
#ifndef OMBRIX2_FCNTL_H
#define OMBRIX2_FCNTL_H

#include <sys/types.h>

#define O_RDONLY 0x0000
#define O_NONBLOCK 0x0004
#define O_NOCTTY 0x20000

__BEGIN_DECLS
int open(const char*, int, ...);
__END_DECLS

#endif
