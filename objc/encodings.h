// Type encodings, in one place: BOOL is unsigned char ("C") on GCC's runtime and signed char
// ("c") on the phone's armv7 runtime.
#pragma once

#include <objc/runtime.h>

namespace objc::enc {

#if defined(__GNU_LIBOBJC__)
#define OMBRIX2_ENC_BOOL "C"
#else
#define OMBRIX2_ENC_BOOL "c"
#endif

inline constexpr const char* kBool = OMBRIX2_ENC_BOOL;

// Common method types: return type, then self (@), _cmd (:), then the arguments.
inline constexpr const char* kVoid = "v@:";                         // - (void)m
inline constexpr const char* kVoidObject = "v@:@";                  // - (void)m:(id)a
inline constexpr const char* kVoidObjectObject = "v@:@@";           // - (void)m:(id)a b:(id)b
inline constexpr const char* kVoidBool = "v@:" OMBRIX2_ENC_BOOL;    // - (void)m:(BOOL)a
inline constexpr const char* kObject = "@@:";                       // - (id)m
inline constexpr const char* kObjectObject = "@@:@";                // - (id)m:(id)a
inline constexpr const char* kObjectObjectObject = "@@:@@";         // - (id)m:(id)a b:(id)b
inline constexpr const char* kBoolVoid = OMBRIX2_ENC_BOOL "@:";     // - (BOOL)m
inline constexpr const char* kBoolObject = OMBRIX2_ENC_BOOL "@:@";  // - (BOOL)m:(id)a
inline constexpr const char* kInt = "i@:";                          // - (int)m
inline constexpr const char* kDouble = "d@:";                       // - (double)m

}  // namespace objc::enc
