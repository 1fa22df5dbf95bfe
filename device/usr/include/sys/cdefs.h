/* The phone's C declarations: what the deliverables and libc++'s headers use, written for
 * armv7 iPhoneOS (ILP32, Mach-O, symbols with a leading underscore and no variant suffixes).
 * This folder stands in for an SDK in the phone build and is never used for the host. */
#ifndef OMBRIX2_SYS_CDEFS_H
#define OMBRIX2_SYS_CDEFS_H

#ifdef __cplusplus
#define __BEGIN_DECLS extern "C" {
#define __END_DECLS }
#define OMBRIX2_ABI_CHECK(cond, what) static_assert(cond, what)
#else
#define __BEGIN_DECLS
#define __END_DECLS
#define OMBRIX2_ABI_CHECK(cond, what) _Static_assert(cond, what)
#endif

#if !defined(__APPLE__) || !defined(__arm__) || defined(__LP64__)
#error "these declarations describe armv7 iPhoneOS only"
#endif

#endif
