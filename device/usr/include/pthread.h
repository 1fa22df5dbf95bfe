/* The process's mutexes, as the phone's C library lays them out on armv7 (32-bit). */
#ifndef OMBRIX2_PTHREAD_H
#define OMBRIX2_PTHREAD_H

#include <sys/types.h>

typedef struct {
  long __sig;
  char __opaque[40];
} pthread_mutex_t;

OMBRIX2_ABI_CHECK(sizeof(pthread_mutex_t) == 44, "pthread_mutex_t is 44 bytes on armv7");

/* A mutex made statically: the signature of an initialised one, the rest zero. */
#define PTHREAD_MUTEX_INITIALIZER \
  {                               \
    0x32AAABA7, {                 \
      0                           \
    }                             \
  }

__BEGIN_DECLS
int pthread_mutex_lock(pthread_mutex_t*);
int pthread_mutex_unlock(pthread_mutex_t*);
__END_DECLS

#endif
