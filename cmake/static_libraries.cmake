# What each program carries of other people's code must be named, with its licence, in
# dist/THIRD-PARTY-NOTICES, which ships with every package. The linker writes a map of each such
# link, and after the link the build compares the libraries that went in statically with the line
# "built in: LABEL:" of the notices (scripts/static-libraries.sh): a change fails the build until
# the notices name it. The label says the program and the build: its platform and, on Linux,
# whether the C++ runtime and libcrypto are built in (QV_STATIC_RUNTIME) or shared (the packages).
#
#   qv_check_static_libraries(TARGET)
#
# The sanitizer and fuzzer builds link their own runtimes and are no release: they are not checked.
if(WIN32)
  set(QV_STATIC_LIBRARIES_BUILD windows)
elseif(QV_STATIC_RUNTIME)
  set(QV_STATIC_LIBRARIES_BUILD linux-static)
else()
  set(QV_STATIC_LIBRARIES_BUILD linux-shared)
endif()

function(qv_check_static_libraries target)
  if(QV_SANITIZE OR QV_BUILD_FUZZERS)
    return()
  endif()
  set(map ${PROJECT_BINARY_DIR}/link-maps/${target}.map)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/link-maps)
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/static-libraries.sh --check ${map}
            ${target}-${QV_STATIC_LIBRARIES_BUILD} ${PROJECT_SOURCE_DIR}/dist/THIRD-PARTY-NOTICES
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/dist/THIRD-PARTY-NOTICES)
endfunction()
