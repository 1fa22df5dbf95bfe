/* The Objective-C 2.0 runtime's C functions that the deliverables call (present since
 * iPhoneOS 2.0). */
#ifndef OMBRIX2_OBJC_RUNTIME_H
#define OMBRIX2_OBJC_RUNTIME_H

#include <objc/objc.h>
#include <stddef.h>
#include <stdint.h>

typedef struct objc_method* Method;
typedef struct objc_ivar* Ivar;

__BEGIN_DECLS
Class objc_getClass(const char*);
Class objc_allocateClassPair(Class, const char*, size_t);
void objc_registerClassPair(Class);
Class object_getClass(id);
Class class_getSuperclass(Class);
BOOL class_respondsToSelector(Class, SEL);
IMP class_getMethodImplementation(Class, SEL);
BOOL class_addMethod(Class, SEL, IMP, const char*);
BOOL class_addIvar(Class, const char*, size_t, uint8_t, const char*);
Ivar class_getInstanceVariable(Class, const char*);
ptrdiff_t ivar_getOffset(Ivar);
__END_DECLS

#endif
