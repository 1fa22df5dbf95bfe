# The phone's file layout, described once. Every piece of the package is placed here with
# ombrix2_place_target or ombrix2_place_files: the build stages it in build/device (the simulated
# phone's file system) and `cmake --install` lays it out under the install prefix, so the staged
# device and the package can never disagree.

set(OMBRIX2_ENGINE_DIR Library/MobileSubstrate/DynamicLibraries)
set(OMBRIX2_BUNDLE_DIR Library/PreferenceBundles/Ombrix2Settings.bundle)
set(OMBRIX2_LOADER_DIR Library/PreferenceLoader/Preferences)
# Where the settings file lives. It belongs to the phone's user, so it is staged (empty) in the
# simulated device but never installed.
set(OMBRIX2_PREFERENCES_DIR var/mobile/Library/Preferences)

# Puts a library target's file in DIR of the layout.
function(ombrix2_place_target target dir)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${OMBRIX2_DEVICE_DIR}/${dir})
  # Executable code is 0755 on the phone, whatever the packager's platform does for libraries.
  install(TARGETS ${target} LIBRARY DESTINATION ${dir}
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
endfunction()

# Puts source files (paths relative to the calling folder) in DIR of the layout, under their own
# names. NAME names the staging target (custom commands must live beside their target).
function(ombrix2_place_files name dir)
  set(outputs)
  foreach(file IN LISTS ARGN)
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(base ${file} NAME)
    set(staged ${OMBRIX2_DEVICE_DIR}/${dir}/${base})
    add_custom_command(OUTPUT ${staged}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${staged}
      DEPENDS ${source}
      COMMENT "Staging ${dir}/${base}"
      VERBATIM)
    list(APPEND outputs ${staged})
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY OMBRIX2_STAGING_TARGETS ${name})
  install(FILES ${ARGN} DESTINATION ${dir} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# After every piece is placed: one target that stages the files and the empty preferences folder.
function(ombrix2_stage_device)
  get_property(staging GLOBAL PROPERTY OMBRIX2_STAGING_TARGETS)
  add_custom_target(ombrix2_device ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OMBRIX2_DEVICE_DIR}/${OMBRIX2_PREFERENCES_DIR}
    VERBATIM)
  add_dependencies(ombrix2_device ${staging})
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      add_dependencies(${target} ombrix2_device)
    endif()
  endforeach()
endfunction()

# The Settings row's icon, in the bundle under the name the preference loader's entry gives
# (drawn by scripts/draw-icon.py), at 1x and 2x.
ombrix2_place_files(ombrix2_pane_icon ${OMBRIX2_BUNDLE_DIR}
  ${PROJECT_SOURCE_DIR}/pane/resources/Ombrix2Icon.png
  ${PROJECT_SOURCE_DIR}/pane/resources/Ombrix2Icon@2x.png)
