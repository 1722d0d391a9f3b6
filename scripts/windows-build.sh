# Sourced by the scripts that cross-build for 64-bit Windows with Debian's MinGW-w64: the libraries
# Debian has not built for MinGW, each into a prefix of its own (scripts/build-wx-windows.sh,
# scripts/build-gtest-windows.sh), and the project against them.
#   library_prefix ARGS...       takes the one argument PREFIX, makes it, and sets prefix (absolute)
#                                and jobs (JOBS, default 2)
#   library_is_built NAME TEXT   true when PREFIX holds a finished build that TEXT describes (the
#                                source's version, the compiler, the switches): its stamp
#                                share/NAME.stamp is written last, so an interrupted build never counts
#   mark_library_built NAME TEXT
#   configure_windows_build DIR CMAKE_ARGS...   the project cross-built in DIR, Release, warnings as
#                                errors, against the libraries in windows_library_prefixes
windows_library_prefixes="$PWD/build-windows-wx/install;$PWD/build-windows-gtest/install"

library_prefix() {
  [ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
  mkdir -p "$1"
  prefix=$(cd "$1" && pwd)
  jobs=${JOBS:-2}
}

library_stamp() { echo "$prefix/share/$1.stamp"; }

library_is_built() { [ -f "$(library_stamp "$1")" ] && [ "$(cat "$(library_stamp "$1")")" = "$2" ]; }

mark_library_built() {
  mkdir -p "$prefix/share"
  echo "$2" > "$(library_stamp "$1")"
}

configure_windows_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQV_WINDOWS_DEPS="$windows_library_prefixes" \
    "$@" >/dev/null
}
