# The Windows resources of a program or DLL: the version resource that Explorer's Details tab and
# installers read, and for a program the manifest the system reads before it starts it.
#
#   qv_windows_resources(TARGET FILE_DESCRIPTION "text" [WINDOW])
#
# The version resource gives the product name and the copyright holder of dist/copyright, the
# project's version as file and product version, FILE_DESCRIPTION, and the target's file name. The
# manifest (executables only) runs the program as the user who started it (asInvoker), for Windows
# 10 and 11, with paths past MAX_PATH where the system allows them (longPathAware) and UTF-8 as its
# code page (activeCodePage); WINDOW adds what a program with a window needs: version 6 of the
# common controls, for the current look of its controls, and per-monitor DPI awareness (v2), so
# that the system does not blur the window by scaling its pixels on a scaled screen, and redraws it
# sharp when it moves to a screen of another scale. A target may list further .rc files in its sources
# (wxWidgets' wx/msw/wx.rc, say, built with wxUSE_NO_MANIFEST so that this manifest is the only
# one): the linker merges their resources with these.
#
# The .rc file is written from dist/windows/resources.rc.in, the manifest from
# dist/windows/program.manifest.in; tests/windows/check-resources.sh reads both back from the
# built files.

# Product name and copyright holder, read once from the package's copyright file.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/copyright QV_PRODUCT_NAME REGEX "^Upstream-Name: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Upstream-Name: " "" QV_PRODUCT_NAME "${QV_PRODUCT_NAME}")
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/copyright QV_COPYRIGHT REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright " QV_COPYRIGHT "${QV_COPYRIGHT}")

function(qv_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "FILE_DESCRIPTION" "")
  if(NOT arg_FILE_DESCRIPTION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qv_windows_resources(${target}): give FILE_DESCRIPTION \"text\" [WINDOW], nothing else")
  endif()
  # The version as the four numbers of a version resource, 1.32 -> 1,32,0,0.
  set(QV_RC_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR})
  foreach(part MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
      string(APPEND QV_RC_VERSION_NUMBERS ",0")
    else()
      string(APPEND QV_RC_VERSION_NUMBERS ",${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  set(QV_RC_FILE_DESCRIPTION "${arg_FILE_DESCRIPTION}")
  set(QV_RC_INTERNAL_NAME ${target})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(QV_RC_FILE_TYPE VFT_APP)
    set(QV_MANIFEST_DEPENDENCIES "")
    set(QV_MANIFEST_WINDOW_SETTINGS "")
    if(arg_WINDOW)
      file(READ ${PROJECT_SOURCE_DIR}/dist/windows/common-controls.manifest-part QV_MANIFEST_DEPENDENCIES)
      file(READ ${PROJECT_SOURCE_DIR}/dist/windows/window-settings.manifest-part QV_MANIFEST_WINDOW_SETTINGS)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/dist/windows/program.manifest.in ${dir}/${target}.manifest @ONLY)
    set(QV_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${dir}/${target}.manifest\"")
    # Rebuilt when the manifest changes, which the resource compiler reads by name.
    set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${dir}/${target}.manifest)
  elseif(type STREQUAL "SHARED_LIBRARY" AND NOT arg_WINDOW)
    set(QV_RC_FILE_TYPE VFT_DLL)
    set(QV_RC_MANIFEST "")
  else()
    message(FATAL_ERROR "qv_windows_resources(${target}): for a program, or a DLL without WINDOW")
  endif()
  # The file name ($<TARGET_FILE_NAME:...>) is known only when the build files are generated.
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/resources.rc.in ${dir}/${target}.rc.in @ONLY)
  file(GENERATE OUTPUT ${dir}/${target}.rc INPUT ${dir}/${target}.rc.in)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
