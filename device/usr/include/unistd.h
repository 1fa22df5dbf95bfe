/* POSIX file and process calls. */
#ifndef OMBRIX2_UNISTD_H
#define OMBRIX2_UNISTD_H

#include <sys/types.h>

#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#define F_OK 0
#define X_OK 1
#define W_OK 2
#define R_OK 4

__BEGIN_DECLS
ssize_t read(int, void*, size_t);
ssize_t write(int, const void*, size_t);
int close(int);
off_t lseek(int, off_t, int);
int fsync(int);
int ftruncate(int, off_t);
int unlink(const char*);
int link(const char*, const char*);
int symlink(const char*, const char*);
ssize_t readlink(const char*, char*, size_t);
int rmdir(const char*);
int access(const char*, int);
int fchown(int, uid_t, gid_t);
pid_t getpid(void);
uid_t getuid(void);
uid_t geteuid(void);
int mkstemp(char*);
__END_DECLS

#endif
