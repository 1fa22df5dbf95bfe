# The phone's C++ library rules on this host (scripts/phone-rules.sh): the two deliverables
# alone, compiled by clang against libc++'s headers used header-only as the phone build uses them
# (device/libcxx/header_only.h), so that whatever they would need of libc++'s compiled library,
# which the phone does not have, is left undefined in namespace std::__1.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "OMBRIX2_PHONE_RULES needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
string(REGEX MATCH "^[0-9]+" llvm_version "${CMAKE_CXX_COMPILER_VERSION}")
find_path(OMBRIX2_RULES_LIBCXX_INCLUDE __config
  PATHS /usr/lib/llvm-${llvm_version}/include/c++/v1 NO_DEFAULT_PATH
  DOC "libc++'s headers for the clang in use")
if(NOT OMBRIX2_RULES_LIBCXX_INCLUDE)
  message(FATAL_ERROR "libc++'s headers for clang ${llvm_version} are missing "
                      "(Debian: libc++-${llvm_version}-dev, or set OMBRIX2_RULES_LIBCXX_INCLUDE)")
endif()
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-nostdinc++>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${OMBRIX2_RULES_LIBCXX_INCLUDE}>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/device/libcxx/header_only.h>")

# Both deliverables, once they are defined, take what libc++'s compiled library would hold, as
# the phone build gives them (libc++ 15 and later declare std::string's members external), and
# the check's own test plants a source in both.
function(ombrix2_phone_rules_sources)
  foreach(target ombrix2_engine Ombrix2Settings)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/device/libcxx/instantiations.cpp
                   ${OMBRIX2_PHONE_EXTRA_SOURCE})
  endforeach()
endfunction()
cmake_language(DEFER CALL ombrix2_phone_rules_sources)

# The runtime's headers sit in GCC's private include folder, whose stddef.h and the like would
# come before libc++'s own: only the objc/ folder of it goes on the path.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/objc-headers)
file(CREATE_LINK ${OMBRIX2_OBJC_INCLUDE_DIR}/objc ${CMAKE_BINARY_DIR}/objc-headers/objc SYMBOLIC)
set_property(TARGET Ombrix2::objc PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  ${CMAKE_BINARY_DIR}/objc-headers)
set_property(TARGET Ombrix2::objc PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
  ${CMAKE_BINARY_DIR}/objc-headers)
