# The Windows package: one ZIP that a user unpacks anywhere and runs from there (`cpack` in a
# Windows cross-build; see scripts/package-windows.sh). It holds one folder with ldrmux.exe and its
# module, zonewright.exe with its config.json, the README for desk users, the licence and the
# notices of what the programs have built in. Every program finds what
# it needs beside itself, so the folder can be moved or renamed as a whole.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ldrmux-zonewright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ldrmux-zonewright-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)   # unpacked, the files stay together in a folder
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)   # one archive of every component

# Texts a Windows user opens with a double click: .txt names, Windows line ends.
set(windows_texts ${CMAKE_BINARY_DIR}/windows-texts)
foreach(text dist/windows/README.txt:README.txt dist/copyright:LICENSE.txt dist/THIRD-PARTY-NOTICES:THIRD-PARTY-NOTICES.txt)
  string(REPLACE ":" ";" text ${text})
  list(GET text 0 source)
  list(GET text 1 name)
  file(READ ${PROJECT_SOURCE_DIR}/${source} content)
  string(REGEX REPLACE "\r?\n" "\r\n" content "${content}")
  file(WRITE ${windows_texts}/${name} "${content}")
  install(FILES ${windows_texts}/${name} DESTINATION . COMPONENT documentation)
endforeach()

include(CPack)
