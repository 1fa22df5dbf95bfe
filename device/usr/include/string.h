/* The C library's string and memory functions. */
#ifndef OMBRIX2_STRING_H
#define OMBRIX2_STRING_H

#include <sys/types.h>

__BEGIN_DECLS
void* memcpy(void*, const void*, size_t);
void* memmove(void*, const void*, size_t);
void* memset(void*, int, size_t);
int memcmp(const void*, const void*, size_t);
void* memchr(const void*, int, size_t);
size_t strlen(const char*);
char* strchr(const char*, int);
char* strrchr(const char*, int);
char* strstr(const char*, const char*);
char* strpbrk(const char*, const char*);
char* strerror(int);
__END_DECLS

#endif
