# zonewright's window on a parameter file of 10,000 partitions: load and show, Modify, Delete and
# Save on a real ParamFrameEx, with the model alone beside it. Runs under a virtual X server
# (scripts/bench-zonewright.sh).
if(NOT TARGET zonewright_window)
  return()  # a build without the window
endif()

add_executable(zonewright_bench ${CMAKE_CURRENT_SOURCE_DIR}/zonewright_bench.cpp)
target_link_libraries(zonewright_bench PRIVATE zonewright_window qv_warnings)
target_compile_definitions(zonewright_bench PRIVATE
  ZONEWRIGHT_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/zonewright/resources")
