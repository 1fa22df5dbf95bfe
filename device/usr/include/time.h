/* Time types and the local-time conversion of the C library. */
#ifndef OMBRIX2_TIME_H
#define OMBRIX2_TIME_H

#include <sys/types.h>

struct timespec {
  time_t tv_sec;
  long tv_nsec;
};

struct tm {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
  int tm_wday;
  int tm_yday;
  int tm_isdst;
  long tm_gmtoff;
  char* tm_zone;
};

OMBRIX2_ABI_CHECK(sizeof(struct tm) == 44, "struct tm: nine ints, the offset and the zone name");

typedef unsigned long clock_t;

__BEGIN_DECLS
void tzset(void);
time_t time(time_t*);
struct tm* localtime_r(const time_t*, struct tm*);
__END_DECLS

#endif
