# Strict warnings for the project's own targets; third-party headers come in as system headers.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
  -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough)
if(QV_WARNINGS_AS_ERRORS)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()
