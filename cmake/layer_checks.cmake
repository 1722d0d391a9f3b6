# Checks of a layer's sources, run before the layer builds: a layer that includes what it must not,
# makes a file system call of its own (only common/ makes them) or binds events that are not its
# own stops the build.

# qv_check_sources(TARGET CHECK COMMENT SCRIPT [-DVAR=VALUE...]): runs the CMake script SCRIPT over
# TARGET's sources (-DFILES) with the given definitions whenever one of them changes.
function(qv_check_sources target check comment script)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_${check}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} ${ARGN} "-DFILES=${sources}" -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${script}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target}_${check}_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_${check}_check)
endfunction()

# qv_forbidden_includes(TARGET LAYER REGEX COMMENT): no source of TARGET includes a header whose
# name matches REGEX.
function(qv_forbidden_includes target layer regex comment)
  qv_check_sources(${target} layer "${comment}" ${PROJECT_SOURCE_DIR}/cmake/forbidden_includes.cmake
                   "-DLAYER=${layer}" "-DFORBIDDEN=${regex}")
endfunction()

# qv_no_file_system_calls(TARGET LAYER): no source of TARGET makes a file system call.
function(qv_no_file_system_calls target layer)
  qv_check_sources(${target} calls "Checking that ${layer} makes no file system call of its own"
                   ${PROJECT_SOURCE_DIR}/cmake/forbidden_calls.cmake "-DLAYER=${layer}")
endfunction()

# qv_binds_only_its_own(TARGET LAYER OBJECTS name... COMMANDS id... [OWN_SOURCES file...]): no source
# of TARGET binds an event of an object it did not add (see forbidden_bindings.cmake): Bind only on
# the OBJECTS, on the frame only for the COMMANDS, on itself only in the OWN_SOURCES; no Connect.
function(qv_binds_only_its_own target layer)
  cmake_parse_arguments(PARSE_ARGV 2 own "" "" "OBJECTS;COMMANDS;OWN_SOURCES")
  # The lists go to the script with commas, as qv_check_sources passes its definitions on as a list.
  foreach(list OBJECTS COMMANDS OWN_SOURCES)
    list(JOIN own_${list} "," ${list})
  endforeach()
  qv_check_sources(${target} bindings "Checking that ${layer} binds only events of its own"
                   ${PROJECT_SOURCE_DIR}/cmake/forbidden_bindings.cmake "-DLAYER=${layer}"
                   "-DOBJECTS=${OBJECTS}" "-DCOMMANDS=${COMMANDS}" "-DOWN_SOURCES=${OWN_SOURCES}")
endfunction()
