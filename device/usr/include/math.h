/* The C library's mathematics that libc++'s <cmath> refers to (in their double, float and long
 * double forms), and the classification macros over the compiler's builtins. On armv7
 * iPhoneOS long double is double. */
#ifndef OMBRIX2_MATH_H
#define OMBRIX2_MATH_H

#include <sys/cdefs.h>

#define FP_NAN 1
#define FP_INFINITE 2
#define FP_ZERO 3
#define FP_NORMAL 4
#define FP_SUBNORMAL 5

#define fpclassify(x) \
  __builtin_fpclassify(FP_NAN, FP_INFINITE, FP_NORMAL, FP_SUBNORMAL, FP_ZERO, (x))
#define isnan(x) __builtin_isnan(x)
#define isinf(x) __builtin_isinf(x)
#define isfinite(x) __builtin_isfinite(x)

#define OMBRIX2_MATH_1(name) \
  double name(double);       \
  float name##f(float);      \
  long double name##l(long double);
#define OMBRIX2_MATH_2(name)   \
  double name(double, double); \
  float name##f(float, float); \
  long double name##l(long double, long double);

__BEGIN_DECLS
OMBRIX2_MATH_1(acos)
OMBRIX2_MATH_1(asin)
OMBRIX2_MATH_1(atan)
OMBRIX2_MATH_2(atan2)
OMBRIX2_MATH_1(cos)
OMBRIX2_MATH_1(sin)
OMBRIX2_MATH_1(tan)
OMBRIX2_MATH_1(acosh)
OMBRIX2_MATH_1(asinh)
OMBRIX2_MATH_1(atanh)
OMBRIX2_MATH_1(cosh)
OMBRIX2_MATH_1(sinh)
OMBRIX2_MATH_1(tanh)
OMBRIX2_MATH_1(exp)
OMBRIX2_MATH_1(exp2)
OMBRIX2_MATH_1(expm1)
OMBRIX2_MATH_1(log)
OMBRIX2_MATH_1(log10)
OMBRIX2_MATH_1(log2)
OMBRIX2_MATH_1(log1p)
OMBRIX2_MATH_1(logb)
OMBRIX2_MATH_1(fabs)
OMBRIX2_MATH_1(cbrt)
OMBRIX2_MATH_2(hypot)
OMBRIX2_MATH_2(pow)
OMBRIX2_MATH_1(sqrt)
OMBRIX2_MATH_1(erf)
OMBRIX2_MATH_1(erfc)
OMBRIX2_MATH_1(lgamma)
OMBRIX2_MATH_1(tgamma)
OMBRIX2_MATH_1(ceil)
OMBRIX2_MATH_1(floor)
OMBRIX2_MATH_1(nearbyint)
OMBRIX2_MATH_2(fmod)
OMBRIX2_MATH_2(remainder)
OMBRIX2_MATH_2(nextafter)
OMBRIX2_MATH_2(fdim)
OMBRIX2_MATH_2(fmax)
OMBRIX2_MATH_2(fmin)
double frexp(double, int*);
float frexpf(float, int*);
long double frexpl(long double, int*);
double ldexp(double, int);
float ldexpf(float, int);
long double ldexpl(long double, int);
float modff(float, float*);
long double modfl(long double, long double*);
double scalbn(double, int);
float scalbnf(float, int);
long double scalbnl(long double, int);
double scalbln(double, long);
float scalblnf(float, long);
long double scalblnl(long double, long);
int ilogb(double);
int ilogbf(float);
int ilogbl(long double);
float remquof(float, float, int*);
long double remquol(long double, long double, int*);
double nexttoward(double, long double);
float nexttowardf(float, long double);
long double nexttowardl(long double, long double);
__END_DECLS

#undef OMBRIX2_MATH_1
#undef OMBRIX2_MATH_2

#endif
