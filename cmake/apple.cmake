# How the two deliverables become Mach-O images, in one place: on a Mac and with the phone's
# toolchain file (cmake/ios-armv7.cmake) alike.
#
# - Every static library is built with hidden visibility, so nothing of plist/, settings/,
#   objc/ or the engine leaks out of the images (and nothing binds to a host's copy).
# - Ombrix2.dylib: MH_DYLIB, install name /Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib,
#   exports the initializer _Ombrix2Initialize and nothing else.
# - Ombrix2Settings.bundle/Ombrix2Settings: MH_BUNDLE (a MODULE), exports nothing.
# - Both: -dead_strip; the three host symbols (NSLog and NSOpenStepRootDirectory of the host's
#   Foundation, Substrate's MSHookMessageEx, weak) are left to the loader one by one (-U),
#   never with -undefined dynamic_lookup, which would also let symbols the phone lacks through.
# - For the phone the system libraries are stubs made from device/phone-symbols.txt; a linker
#   that raises the minimum system in the image gets it set back.

set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(OMBRIX2_ENGINE_INSTALL_DIR /Library/MobileSubstrate/DynamicLibraries)
set(OMBRIX2_BUNDLE_KIND MODULE)
set(OMBRIX2_PHONE_SYMBOLS ${PROJECT_SOURCE_DIR}/device/phone-symbols.txt)

# Reads device/phone-symbols.txt: sets <prefix>_LIBRARIES to the install names of its
# "[/path]" sections, <prefix>_SYMBOLS_<i> to the symbols of the i-th, <prefix>_HOST to those
# of the "[host]" section ("[linker]" needs nothing).
function(ombrix2_read_phone_symbols prefix)
  file(STRINGS ${OMBRIX2_PHONE_SYMBOLS} lines)
  set(libraries)
  set(host)
  set(current "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    elseif(line MATCHES "^\\[(.*)\\]$")
      set(current "${CMAKE_MATCH_1}")
      if(NOT current MATCHES "^(host|linker)$")
        list(APPEND libraries "${current}")
        list(LENGTH libraries n)
        math(EXPR index "${n} - 1")
        set(symbols_${index})
      endif()
    elseif(current STREQUAL "host")
      list(APPEND host "${line}")
    elseif(NOT current MATCHES "^(|linker)$")
      list(APPEND symbols_${index} "${line}")
    endif()
  endforeach()
  set(${prefix}_LIBRARIES "${libraries}" PARENT_SCOPE)
  set(${prefix}_HOST "${host}" PARENT_SCOPE)
  list(LENGTH libraries n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      set(${prefix}_SYMBOLS_${i} "${symbols_${i}}" PARENT_SCOPE)
    endforeach()
  endif()
endfunction()

ombrix2_read_phone_symbols(OMBRIX2_PHONE)
set(OMBRIX2_HOST_SYMBOL_OPTIONS)
foreach(symbol IN LISTS OMBRIX2_PHONE_HOST)
  list(APPEND OMBRIX2_HOST_SYMBOL_OPTIONS "LINKER:-U,${symbol}")
endforeach()

if(OMBRIX2_PHONE)
  # Stub libraries of the phone's, link inputs only (never packaged): armv7 Mach-O dylibs with
  # the phone's install names, compatibility version 1.0 (the phone's loader refuses an image
  # that asks for more than its library's version) and exactly the listed symbols, named so
  # that -lobjc finds its own. This ld64 reads no text stubs.
  set(OMBRIX2_PHONE_STUB_DIR ${CMAKE_BINARY_DIR}/phone-stubs)
  set(OMBRIX2_PHONE_STUBS)
  list(LENGTH OMBRIX2_PHONE_LIBRARIES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    list(GET OMBRIX2_PHONE_LIBRARIES ${i} install_name)
    get_filename_component(name ${install_name} NAME)
    string(REGEX REPLACE "^lib" "" name "${name}")
    string(REGEX REPLACE "(\\.[A-Z0-9])?\\.dylib$" "" name "${name}")
    # Data symbols (type information, vtables, guards, constants) in __DATA, the rest code.
    set(code "")
    set(data "")
    foreach(symbol IN LISTS OMBRIX2_PHONE_SYMBOLS_${i})
      if(symbol MATCHES "^(__ZT[IVS]|___stack_chk_guard$|__ZSt7nothrow$|_k[A-Z])")
        string(APPEND data "\t.globl ${symbol}\n${symbol}:\n\t.long 0\n")
      else()
        string(APPEND code "\t.globl ${symbol}\n\t.p2align 2\n${symbol}:\n\tbx lr\n")
      endif()
    endforeach()
    set(source ${OMBRIX2_PHONE_STUB_DIR}/lib${name}.s)
    set(stub ${OMBRIX2_PHONE_STUB_DIR}/lib${name}.dylib)
    # Rewritten only when the list changes; a change relinks both images (LINK_DEPENDS below).
    file(CONFIGURE OUTPUT ${source} CONTENT
      "\t.section __TEXT,__text,regular,pure_instructions\n\t.arm\n${code}\t.section __DATA,__data\n${data}"
      @ONLY)
    if(OMBRIX2_LD64)
      add_custom_command(OUTPUT ${stub}
        COMMAND ${CMAKE_C_COMPILER} -target ${OMBRIX2_PHONE_TARGET} -c ${source} -o ${stub}.o
        COMMAND ${OMBRIX2_LD64} -dylib -arch armv7 -ios_version_min ${OMBRIX2_PHONE_MINIMUM}
                -sdk_version ${OMBRIX2_PHONE_SDK_VERSION} -Z -install_name ${install_name}
                -compatibility_version 1.0 -current_version 1.0 -o ${stub} ${stub}.o
        DEPENDS ${source}
        COMMENT "Stub library of the phone's ${install_name}"
        VERBATIM)
    endif()
    list(APPEND OMBRIX2_PHONE_STUBS ${stub})
  endforeach()
  add_custom_target(ombrix2_phone_stubs DEPENDS ${OMBRIX2_PHONE_STUBS})
  # The phone's Objective-C runtime: declared in device/, linked from its stub.
  add_library(Ombrix2::objc INTERFACE IMPORTED)
  target_link_libraries(Ombrix2::objc INTERFACE objc)
  # Debug information stays out of the images (it would name the objects by their build
  # paths), so do local symbols; unused stubs are not loaded.
  set(OMBRIX2_SYSTEM_LINK_OPTIONS -nostdlib -Wno-unused-command-line-argument
      "LINKER:-sdk_version,${OMBRIX2_PHONE_SDK_VERSION}"
      "LINKER:-S" "LINKER:-x" "LINKER:-dead_strip_dylibs" "LINKER:-Z"
      -L${OMBRIX2_PHONE_STUB_DIR} ${OMBRIX2_PHONE_STUBS})
  if(OMBRIX2_LD64)
    list(PREPEND OMBRIX2_SYSTEM_LINK_OPTIONS --ld-path=${OMBRIX2_LD64})
    message(STATUS "Phone build: linking with ${OMBRIX2_LD64}")
  else()
    message(STATUS "Phone build: no ld64 found (set OMBRIX2_LD64; scripts/toolchain.sh builds "
                   "one): building the deliverables' objects and static libraries only; "
                   "Ombrix2.dylib and the bundle are not linked")
  endif()
  if(OMBRIX2_LDID)
    message(STATUS "Phone build: signing with ${OMBRIX2_LDID}")
  endif()
  find_package(Python3 COMPONENTS Interpreter)
else()
  set(OMBRIX2_SYSTEM_LINK_OPTIONS)
endif()

# The objects that go into a deliverable (`name`), one per line in phone-objects/<name>.txt,
# for scripts/device-check.sh.
function(ombrix2_list_objects target name)
  get_target_property(sources ${target} SOURCES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  set(objects_target ${target}_phone_objects)
  add_library(${objects_target} OBJECT ${sources})
  target_link_libraries(${objects_target} PRIVATE ${libraries})
  if(OMBRIX2_PHONE_EXTRA_SOURCE)  # the check's own test plants a source in both
    target_sources(${objects_target} PRIVATE ${OMBRIX2_PHONE_EXTRA_SOURCE})
  endif()
  set(content "$<JOIN:$<TARGET_OBJECTS:${objects_target}>,\n>")
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(type ${library} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        string(APPEND content "\n$<JOIN:$<TARGET_OBJECTS:${library}>,\n>")
      endif()
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/phone-objects/${name}.txt CONTENT "${content}\n")
endfunction()

# Links `target` (kind ENGINE or BUNDLE) by the rules above.
function(ombrix2_apple_deliverable target kind)
  target_link_options(${target} PRIVATE "LINKER:-dead_strip" ${OMBRIX2_HOST_SYMBOL_OPTIONS}
                      ${OMBRIX2_SYSTEM_LINK_OPTIONS})
  if(OMBRIX2_PHONE)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OMBRIX2_PHONE_STUBS})
    add_dependencies(${target} ombrix2_phone_stubs)
  endif()
  if(kind STREQUAL "ENGINE")
    set(name Ombrix2.dylib)
    set_target_properties(${target} PROPERTIES
      INSTALL_NAME_DIR ${OMBRIX2_ENGINE_INSTALL_DIR}
      BUILD_WITH_INSTALL_NAME_DIR ON)
    target_link_options(${target} PRIVATE "LINKER:-exported_symbol,_Ombrix2Initialize")
  else()
    set(name Ombrix2Settings.bundle)
    set(none ${CMAKE_BINARY_DIR}/no-exports.txt)
    file(CONFIGURE OUTPUT ${none} CONTENT "")
    target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${none}")
  endif()
  if(NOT OMBRIX2_PHONE)
    return()
  endif()
  # What libc++'s compiled library would hold, for the phone that has none.
  target_sources(${target} PRIVATE ${OMBRIX2_PHONE_ROOT}/libcxx/instantiations.cpp)
  ombrix2_list_objects(${target} ${name})
  if(NOT OMBRIX2_LD64)
    # Built only on request, and then the link stops and says why.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON
      RULE_LAUNCH_LINK "${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/no-ld64.cmake --")
    return()
  endif()
  if(Python3_FOUND)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/macho-minimum.py
              $<TARGET_FILE:${target}> ${OMBRIX2_PHONE_MINIMUM}
      VERBATIM)
  else()
    message(WARNING "python3 not found: the minimum system stamped by the linker is not checked")
  endif()
  # The signature comes last: any later change to the image breaks its page hashes.
  if(OMBRIX2_LDID)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${OMBRIX2_LDID} -Hsha1 -S $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
