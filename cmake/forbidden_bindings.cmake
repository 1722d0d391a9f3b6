# Fails when one of FILES binds an event that is not the layer's own: the form (ParamFrame)
# connects every event of its controls to its pure virtual handlers, so a window that binds one of
# them itself would handle it twice or past the form. The window binds only on the objects it adds
# (OBJECTS, by the names it calls them: "map->Bind(...)"), on itself in the sources of its own
# controls (OWN_SOURCES, file names), and on the frame only for its own commands (COMMANDS, the
# identifiers of its keys): the frame also receives the command events of the form's controls.
# Connect and event tables are refused outright, as they route by identifier without a Bind.
# Names the file, the call and the LAYER. Run at build time:
# cmake -DLAYER=... -DOBJECTS=a,b -DCOMMANDS=c,d -DOWN_SOURCES=e.cpp -DFILES=x;y -P forbidden_bindings.cmake
string(REPLACE "," ", " OBJECT_NAMES "${OBJECTS}")
string(REPLACE "," ", " COMMAND_NAMES "${COMMANDS}")
foreach(list OBJECTS COMMANDS OWN_SOURCES)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()
function(refuse file what)
  string(STRIP "${what}" what)
  message(FATAL_ERROR "${file}: ${LAYER} binds what is not its own: ${what}\n"
                      "The form connects the events of its controls; the window binds only on the objects it "
                      "adds (${OBJECT_NAMES}) and on the frame only for its commands (${COMMAND_NAMES}).")
endfunction()

# A Bind on the frame itself must name one of the window's commands among its arguments.
function(check_frame_binding file call arguments)
  foreach(command IN LISTS COMMANDS)
    if(arguments MATCHES "(^|[^A-Za-z0-9_])${command}([^A-Za-z0-9_]|$)")
      return()
    endif()
  endforeach()
  refuse(${file} "${call}")
endfunction()

foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  list(FIND OWN_SOURCES ${name} own_source)
  # The whole file as one line without its comments, as a call may span lines.
  file(READ ${file} code)
  string(REGEX REPLACE "//[^\n]*" "" code "${code}")
  string(REPLACE "\n" " " code "${code}")
  if(code MATCHES "(^|[^A-Za-z0-9_])(Connect[ \t]*\\(|(wx)?(BEGIN|DECLARE)_EVENT_TABLE)")
    refuse(${file} "${CMAKE_MATCH_2}")
  endif()
  # Each Bind, with what stands before it: a receiver's name and "->" or ".", or nothing.
  set(rest "${code}")
  while(rest MATCHES "(^|[^A-Za-z0-9_])(([A-Za-z_][A-Za-z0-9_]*)[ \t]*(->|\\.)[ \t]*)?Bind[ \t]*\\(([^;]*)")
    set(before "${CMAKE_MATCH_1}")
    set(receiver "${CMAKE_MATCH_3}")
    set(arguments "${CMAKE_MATCH_5}")
    set(call "${CMAKE_MATCH_0}")
    string(FIND "${rest}" "${call}" at)
    string(LENGTH "${call}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    if(receiver)
      list(FIND OBJECTS ${receiver} own_object)
      if(own_object EQUAL -1)
        refuse(${file} "${call}")
      endif()
    elseif(before MATCHES "[>.]")
      refuse(${file} "${call} (on an object it does not name)")
    elseif(own_source EQUAL -1)
      check_frame_binding(${file} "${call}" "${arguments}")
    endif()
  endwhile()
endforeach()
