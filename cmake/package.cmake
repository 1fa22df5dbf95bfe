# The architecture of the package scripts/package.sh makes from this build: the phone's for a
# build for the phone, otherwise this machine's own (a package whose binaries run here, so that
# its layout can be tested).
if(CMAKE_SYSTEM_NAME MATCHES "^(iOS|Darwin)$" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(architecture iphoneos-arm)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT architecture)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" architecture)
  endif()
endif()
set(OMBRIX2_PACKAGE_ARCHITECTURE ${architecture} CACHE INTERNAL "the package's architecture")
# The firmware the package depends on: the minimum the phone's images declare.
include(${CMAKE_CURRENT_LIST_DIR}/phone-minimum.cmake)
set(OMBRIX2_PACKAGE_FIRMWARE ${OMBRIX2_PHONE_MINIMUM} CACHE INTERNAL "the package's firmware")
