/* assert(), as the phone's C library has it. Read again at every inclusion, as NDEBUG may have
 * changed in between. The deliverables are built with NDEBUG, so nothing calls __assert_rtn. */
#include <sys/cdefs.h>

#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
__BEGIN_DECLS
void __assert_rtn(const char*, const char*, int, const char*) __attribute__((noreturn));
__END_DECLS
#define assert(e) \
  (__builtin_expect(!(e), 0) ? __assert_rtn(__func__, __FILE__, __LINE__, #e) : (void)0)
#endif
