/* The C library's formatted output (the deliverables write no stream of their own). */
#ifndef OMBRIX2_STDIO_H
#define OMBRIX2_STDIO_H

#include <stdarg.h>
#include <sys/types.h>

typedef struct __sFILE FILE; /* opaque here */
typedef off_t fpos_t;

#define EOF (-1)
#define BUFSIZ 1024
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

__BEGIN_DECLS
int snprintf(char*, size_t, const char*, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char*, size_t, const char*, va_list) __attribute__((format(printf, 3, 0)));
int sprintf(char*, const char*, ...) __attribute__((format(printf, 2, 3)));
int sscanf(const char*, const char*, ...) __attribute__((format(scanf, 2, 3)));
int remove(const char*);
int rename(const char*, const char*);
__END_DECLS

#endif
