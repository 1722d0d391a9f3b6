# Fails when one of FILES includes a header whose name matches FORBIDDEN (a regular expression
# over the name between the quotes or angle brackets), naming the file, the line and the LAYER
# that must not depend on it. Run at build time: cmake -DLAYER=... -DFORBIDDEN=... -DFILES=a;b -P ...
foreach(file IN LISTS FILES)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    if(header MATCHES "${FORBIDDEN}")
      message(FATAL_ERROR "${file}: ${LAYER} must not include <${header}>")
    endif()
  endforeach()
endforeach()
