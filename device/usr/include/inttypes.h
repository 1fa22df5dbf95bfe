/* The integer types of given widths. None of the C library's conversions of them is used. */
#ifndef OMBRIX2_INTTYPES_H
#define OMBRIX2_INTTYPES_H

#include <stdint.h>

#endif
