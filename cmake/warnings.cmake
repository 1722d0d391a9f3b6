# Strict warnings for the project's own targets; third-party headers come in as system headers.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
  -Wdouble-promotion -Wimplicit-fallthrough)
# GCC 12 reports impossible overlaps inside std::string at -O3 (a known false positive).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qv_warnings INTERFACE -Wno-restrict)
endif()
if(QV_WARNINGS_AS_ERRORS)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()
