/* POSIX file calls. */
#ifndef OMBRIX2_UNISTD_H
#define OMBRIX2_UNISTD_H

#include <sys/types.h>

__BEGIN_DECLS
ssize_t read(int, void*, size_t);
ssize_t write(int, const void*, size_t);
int close(int);
int fsync(int);
int unlink(const char*);
int link(const char*, const char*);
int mkstemp(char*);
pid_t getpid(void);
int usleep(useconds_t);
__END_DECLS

#endif
