# The libraries of the Windows build that Debian has not built for MinGW, cross-built from Debian's
# own sources into prefixes of the project's (see scripts/build-wx-windows.sh and
# scripts/build-gtest-windows.sh):
#   cmake -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake \
#         -DQV_WINDOWS_DEPS="$PWD/build-windows-wx/install;$PWD/build-windows-gtest/install" ...
# Included once, when cross-building for Windows, before find_package(wxWidgets) and find_package(GTest).
set(QV_WINDOWS_DEPS "" CACHE STRING "Prefixes of the wxWidgets and GoogleTest built for Windows")

# The toolchain file confines library, header and package searches to the MinGW tree, so a path
# outside it is looked for under it (/usr/x86_64-w64-mingw32/work/...). A prefix that is a root
# of its own is searched as it is: find_package(GTest) finds lib/cmake/GTest there, and
# FindwxWidgets' check that each library wx-config names exists (find_library) succeeds.
list(APPEND CMAKE_FIND_ROOT_PATH ${QV_WINDOWS_DEPS})

# wx-config of the Windows build, by name: when cross-compiling, FindwxWidgets looks for it only
# under the find roots (never the machine's own GTK wx-config on PATH), and without the prefix
# as a root it stops at "Could NOT find wxWidgets".
find_program(wxWidgets_CONFIG_EXECUTABLE NAMES wx-config PATHS ${QV_WINDOWS_DEPS} PATH_SUFFIXES bin
             NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(wxWidgets_USE_STATIC ON)   # the static wxMSW libraries: zonewright.exe alone, no wx DLL
