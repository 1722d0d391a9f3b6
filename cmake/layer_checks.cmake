# qv_no_file_system_calls(TARGET LAYER): the build of TARGET stops when one of its sources makes a
# file system call of its own (cmake/forbidden_calls.cmake); only common/ makes them.
function(qv_no_file_system_calls target layer)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_calls.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DLAYER=${layer}" "-DFILES=${sources}" -P ${PROJECT_SOURCE_DIR}/cmake/forbidden_calls.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/forbidden_calls.cmake
    COMMENT "Checking that ${layer} makes no file system call of its own"
    VERBATIM)
  add_custom_target(${target}_calls_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_calls_check)
endfunction()
