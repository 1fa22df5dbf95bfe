/* open() and its flags, with the BSD values the phone's kernel uses. */
#ifndef OMBRIX2_FCNTL_H
#define OMBRIX2_FCNTL_H

#include <sys/types.h>

#define O_RDONLY 0x0000

__BEGIN_DECLS
int open(const char*, int, ...);
__END_DECLS

#endif
