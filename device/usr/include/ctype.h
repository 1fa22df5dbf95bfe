/* Character classes of the C library ("C" locale). */
#ifndef OMBRIX2_CTYPE_H
#define OMBRIX2_CTYPE_H

#include <sys/cdefs.h>

__BEGIN_DECLS
int tolower(int);
int toupper(int);
__END_DECLS

#endif
