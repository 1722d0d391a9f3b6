# zonewright's window: the layout class, the working window (shared by the program and the window
# tests) and the program, with its configuration and pictures copied beside it.

find_package(wxWidgets REQUIRED COMPONENTS core base)

# The toolkit's flags on the targets that use it, not on the whole directory as its use file
# would; its headers come in as system headers so the strict warnings stay on our code.
add_library(zonewright_wx INTERFACE)
target_include_directories(zonewright_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(zonewright_wx INTERFACE ${wxWidgets_DEFINITIONS}
                           $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
separate_arguments(zonewright_wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
target_compile_options(zonewright_wx INTERFACE ${zonewright_wx_cxx_flags})
target_link_libraries(zonewright_wx INTERFACE ${wxWidgets_LIBRARIES})

add_library(zonewright_forms STATIC ${CMAKE_CURRENT_SOURCE_DIR}/form/forms.cpp)
target_include_directories(zonewright_forms PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zonewright_forms PUBLIC zonewright_wx PRIVATE qv_warnings)

add_library(zonewright_window STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/param_frame_ex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/interface_texts.cpp)
target_include_directories(zonewright_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zonewright_window PUBLIC zonewright_forms zonewright_model PRIVATE nlohmann_json::nlohmann_json qv_warnings)

add_executable(zonewright WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp)
target_link_libraries(zonewright PRIVATE zonewright_window qv_warnings)

# config.json and the pictures live beside the program, which finds them there at start.
set(zonewright_resources config.json icon/main.ico icon/hide.png icon/show.png)
set(zonewright_resource_dir ${CMAKE_CURRENT_SOURCE_DIR}/resources)
add_custom_command(TARGET zonewright POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:zonewright>/icon)
foreach(resource ${zonewright_resources})
  add_custom_command(TARGET zonewright POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${zonewright_resource_dir}/${resource}
            $<TARGET_FILE_DIR:zonewright>/${resource})
endforeach()
# Installed, the program keeps its directory of its own with config.json and icon/ beside it, and
# bin/ holds a relative link to it (the program finds its directory through the link).
install(TARGETS zonewright RUNTIME DESTINATION ${QV_ZONEWRIGHT_DIR} COMPONENT zonewright)
foreach(resource ${zonewright_resources})
  get_filename_component(resource_subdir ${resource} DIRECTORY)
  install(FILES ${zonewright_resource_dir}/${resource} DESTINATION ${QV_ZONEWRIGHT_DIR}/${resource_subdir}
          COMPONENT zonewright)
endforeach()
file(RELATIVE_PATH zonewright_link_target /${CMAKE_INSTALL_BINDIR} /${QV_ZONEWRIGHT_DIR}/zonewright)
# DESTDIR and the prefix are read at install time, so the same code serves --prefix, DESTDIR and CPack.
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  message(STATUS \"Installing: \${bin}/zonewright -> ${zonewright_link_target}\")
  file(CREATE_LINK \"${zonewright_link_target}\" \"\${bin}/zonewright\" SYMBOLIC)"
  COMPONENT zonewright)
