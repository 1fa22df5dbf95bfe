/* mbstate_t, which libc++ needs even without wide characters (std::fpos). */
#ifndef OMBRIX2_SYS_TYPES_MBSTATE_T_H
#define OMBRIX2_SYS_TYPES_MBSTATE_T_H

typedef union {
  char __mbstate8[128];
  long long _mbstateL;
} __mbstate_t;
typedef __mbstate_t mbstate_t;

#endif
