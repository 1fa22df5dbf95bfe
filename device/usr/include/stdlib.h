/* The C library's general functions. */
#ifndef OMBRIX2_STDLIB_H
#define OMBRIX2_STDLIB_H

#include <sys/types.h>

typedef struct {
  int quot, rem;
} div_t;
typedef struct {
  long quot, rem;
} ldiv_t;
typedef struct {
  long long quot, rem;
} lldiv_t;

__BEGIN_DECLS
void free(void*);
void abort(void) __attribute__((noreturn));
ldiv_t ldiv(long, long);
lldiv_t lldiv(long long, long long);
int posix_memalign(void**, size_t, size_t);
__END_DECLS

#endif
