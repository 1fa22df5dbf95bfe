/* The Objective-C runtime's basic types on armv7 iPhoneOS: objects, classes, selectors and
 * BOOL, which is signed char there (type encoding "c"). */
#ifndef OMBRIX2_OBJC_OBJC_H
#define OMBRIX2_OBJC_OBJC_H

#include <sys/cdefs.h>

typedef struct objc_class* Class;
struct objc_object {
  Class isa;
};
typedef struct objc_object* id;
typedef struct objc_selector* SEL;
typedef id (*IMP)(id, SEL, ...);
typedef signed char BOOL;

#define YES ((BOOL)1)
#define NO ((BOOL)0)
#ifndef Nil
#define Nil 0
#endif

OMBRIX2_ABI_CHECK(sizeof(BOOL) == 1 && (BOOL)-1 < 0, "BOOL is signed char on armv7 iPhoneOS");

__BEGIN_DECLS
const char* sel_getName(SEL);
SEL sel_registerName(const char*);
__END_DECLS

#endif
