/* The system's scalar types on armv7 iPhoneOS. */
#ifndef OMBRIX2_SYS_TYPES_H
#define OMBRIX2_SYS_TYPES_H

#include <sys/cdefs.h>

#include <stddef.h>
#include <stdint.h>

typedef long ssize_t;
typedef int64_t off_t; /* 64 bits on every iPhoneOS */
typedef uint16_t mode_t;
typedef uint16_t nlink_t;
typedef int32_t pid_t;
typedef uint32_t uid_t;
typedef uint32_t gid_t;
typedef int32_t dev_t;
typedef uint64_t ino_t; /* the 64-bit inode form is the only one on iPhoneOS */
typedef int64_t blkcnt_t;
typedef int32_t blksize_t;
typedef long time_t;
typedef uint32_t useconds_t;
typedef int32_t suseconds_t;

OMBRIX2_ABI_CHECK(sizeof(off_t) == 8, "off_t is 64 bits on iPhoneOS");
OMBRIX2_ABI_CHECK(sizeof(long) == 4 && sizeof(void*) == 4, "armv7 is ILP32");
OMBRIX2_ABI_CHECK(sizeof(size_t) == 4, "size_t is 32 bits on armv7");

#endif
