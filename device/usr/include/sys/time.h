/* The time of day, in seconds and microseconds. */
#ifndef OMBRIX2_SYS_TIME_H
#define OMBRIX2_SYS_TIME_H

#include <sys/types.h>

struct timeval {
  time_t tv_sec;
  suseconds_t tv_usec;
};

OMBRIX2_ABI_CHECK(sizeof(struct timeval) == 8, "struct timeval: 32-bit seconds and microseconds");

__BEGIN_DECLS
int gettimeofday(struct timeval*, void*);
__END_DECLS

#endif
