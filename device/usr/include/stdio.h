/* The C library's formatting into memory and its file functions (the deliverables write no
 * stream of their own). */
#ifndef OMBRIX2_STDIO_H
#define OMBRIX2_STDIO_H

#include <stdarg.h>
#include <sys/types.h>

#define EOF (-1)

__BEGIN_DECLS
int snprintf(char*, size_t, const char*, ...) __attribute__((format(printf, 3, 4)));
int remove(const char*);
int rename(const char*, const char*);
__END_DECLS

#endif
