# Toolchain for the phone: armv7 iPhoneOS, iOS 3.1 as the minimum (the first whose loader binds
# lazily through dyld_stub_binder, the only lazy binding ld64-450.3 makes without the SDK's
# start-up objects), built against the
# project's own platform declarations in device/ (no SDK). Debian's clang compiles;
# libc++'s headers are used header-only, with the C++ runtime ABI, the SjLj unwinder and the
# C library coming from the phone's libstdc++.6, libgcc_s.1 and libSystem.
#
#   cmake -S . -B build-phone -DCMAKE_TOOLCHAIN_FILE=cmake/ios-armv7.cmake
#
# builds the deliverables' objects and static libraries. The link needs Apple's open-source
# ld64 (scripts/toolchain.sh builds ld64-450.3 and ldid from their public sources): set
# OMBRIX2_LD64 to it, or have it on PATH as ld64 or arm-apple-darwin*-ld; without one, the build
# stops before the link and says so. With OMBRIX2_LDID (or ldid on PATH) the linked images are
# pseudo-signed with a SHA-1 code directory, as the last change made to them.
include(${CMAKE_CURRENT_LIST_DIR}/phone-minimum.cmake)
set(CMAKE_SYSTEM_NAME Darwin)  # not "iOS": CMake would insist on an Apple SDK
set(CMAKE_SYSTEM_VERSION ${OMBRIX2_PHONE_MINIMUM})
set(CMAKE_SYSTEM_PROCESSOR armv7)

set(OMBRIX2_PHONE ON)
set(OMBRIX2_PHONE_TARGET armv7-apple-ios${OMBRIX2_PHONE_MINIMUM})
set(OMBRIX2_PHONE_SDK_VERSION 6.1)
get_filename_component(OMBRIX2_PHONE_ROOT "${CMAKE_CURRENT_LIST_DIR}/../device" ABSOLUTE)

# The default clang (or the one OMBRIX2_CLANG names), and the LLVM tools and libc++ headers of
# its own release: Debian keeps each LLVM release in /usr/lib/llvm-N, which the clang command
# links into.
find_program(OMBRIX2_CLANG NAMES clang REQUIRED DOC "clang for the phone build")
get_filename_component(llvm_bin ${OMBRIX2_CLANG} REALPATH)
get_filename_component(llvm_bin ${llvm_bin} DIRECTORY)
get_filename_component(llvm_root ${llvm_bin} DIRECTORY)
execute_process(COMMAND ${OMBRIX2_CLANG} -dumpversion OUTPUT_VARIABLE llvm_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[0-9]+" llvm_version "${llvm_version}")
function(ombrix2_llvm_tool variable tool)
  find_program(${variable} NAMES ${tool} HINTS ${llvm_bin} NO_DEFAULT_PATH)
  if(NOT ${variable})
    message(FATAL_ERROR "${tool} of LLVM ${llvm_version} is not in ${llvm_bin} "
                        "(Debian: llvm-${llvm_version}, or set OMBRIX2_CLANG to another clang)")
  endif()
endfunction()
ombrix2_llvm_tool(OMBRIX2_CLANGXX clang++)
ombrix2_llvm_tool(OMBRIX2_LLVM_AR llvm-ar)
ombrix2_llvm_tool(OMBRIX2_LLVM_RANLIB llvm-ranlib)
ombrix2_llvm_tool(OMBRIX2_LLVM_STRIP llvm-strip)
# For scripts/device-check.sh, which reads them from the cache.
ombrix2_llvm_tool(OMBRIX2_LLVM_NM llvm-nm)
ombrix2_llvm_tool(OMBRIX2_LLVM_OBJDUMP llvm-objdump)
ombrix2_llvm_tool(OMBRIX2_LLVM_CXXFILT llvm-cxxfilt)
set(CMAKE_C_COMPILER ${OMBRIX2_CLANG})
set(CMAKE_CXX_COMPILER ${OMBRIX2_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${OMBRIX2_PHONE_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${OMBRIX2_PHONE_TARGET})
set(CMAKE_AR ${OMBRIX2_LLVM_AR} CACHE FILEPATH "")
set(CMAKE_RANLIB ${OMBRIX2_LLVM_RANLIB} CACHE FILEPATH "")
set(CMAKE_STRIP ${OMBRIX2_LLVM_STRIP} CACHE FILEPATH "")  # Mach-O aware, for cmake --install --strip

# The declarations in device/ are the sysroot: without -isysroot clang would silently take the
# host's glibc headers. No SDK, no architecture list of CMake's own, the minimum comes from
# the target triple.
set(CMAKE_OSX_SYSROOT ${OMBRIX2_PHONE_ROOT} CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH ${OMBRIX2_PHONE_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# libc++ header-only: clang refuses -stdlib=libc++ below iOS 5, so its headers go on the path
# by hand, and device/libcxx/header_only.h, included first in every source, keeps out what it
# would take from its compiled library: no wide characters, no locales, no threads, no extern
# templates, and range errors abort instead of throwing (so no substr/at in the deliverables may
# go out of range).
set(OMBRIX2_LIBCXX_INCLUDE ${llvm_root}/include/c++/v1 CACHE PATH "libc++'s headers")
if(NOT EXISTS ${OMBRIX2_LIBCXX_INCLUDE}/__config)
  message(FATAL_ERROR "libc++'s headers are not in ${OMBRIX2_LIBCXX_INCLUDE} "
                      "(Debian: libc++-${llvm_version}-dev, or set OMBRIX2_LIBCXX_INCLUDE)")
endif()
set(OMBRIX2_PHONE_CXX_FLAGS
    "-nostdinc++ -isystem ${OMBRIX2_LIBCXX_INCLUDE}"
    "-include ${OMBRIX2_PHONE_ROOT}/libcxx/header_only.h")
list(JOIN OMBRIX2_PHONE_CXX_FLAGS " " OMBRIX2_PHONE_CXX_FLAGS)
# No build path in what the images keep (assertion texts name their files).
get_filename_component(source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(OMBRIX2_PHONE_PATH_FLAGS "-ffile-prefix-map=${source_root}/=")
set(CMAKE_CXX_FLAGS_INIT
    "${OMBRIX2_PHONE_CXX_FLAGS} ${OMBRIX2_PHONE_PATH_FLAGS} -fvisibility=hidden -fvisibility-inlines-hidden")
set(CMAKE_C_FLAGS_INIT "${OMBRIX2_PHONE_PATH_FLAGS} -fvisibility=hidden")

# Nothing can link here, so the compiler checks build a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Apple's open-source ld64, when there is one.
find_program(OMBRIX2_LD64 NAMES ld64 arm-apple-darwin11-ld arm-apple-darwin10-ld
             arm-apple-darwin9-ld armv7-apple-darwin11-ld
             DOC "Apple's ld64 for armv7 (the iOS cross toolchain's ld)")
find_program(OMBRIX2_LDID NAMES ldid DOC "ldid, to pseudo-sign the linked images")
