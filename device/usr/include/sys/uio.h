/* writev(), one write of several buffers in order. */
#ifndef OMBRIX2_SYS_UIO_H
#define OMBRIX2_SYS_UIO_H

#include <sys/types.h>

struct iovec {
  void* iov_base;
  size_t iov_len;
};

__BEGIN_DECLS
ssize_t writev(int, const struct iovec*, int);
__END_DECLS

#endif
