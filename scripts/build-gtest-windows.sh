#!/usr/bin/env bash
# Cross-builds GoogleTest (gtest and gtest_main, static, Release) for 64-bit Windows with Debian's
# MinGW-w64 and installs it into PREFIX:
#   scripts/build-gtest-windows.sh PREFIX
# The source is Debian's own, /usr/src/googletest from libgtest-dev (the googletest source package),
# so the Windows tests run on the very GoogleTest the Linux tests use. The build tree is
# build-windows-gtest/ at the top of the project.
#
# A CMake project cross-built with cmake/mingw-w64-x86_64.cmake finds it with find_package(GTest)
# through cmake/windows-deps.cmake (-DQV_WINDOWS_DEPS=PREFIX, which makes PREFIX a root of its
# own), or with -DGTest_DIR=PREFIX/lib/cmake/GTest. CMAKE_PREFIX_PATH=PREFIX alone does not do:
# the toolchain file confines package searches to the MinGW tree.
#
# Idempotent: when PREFIX already holds a finished build of the same GoogleTest, it does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/windows-build.sh
library_prefix "$@"
source_dir=/usr/src/googletest
toolchain=$root/cmake/mingw-w64-x86_64.cmake
build_dir=$root/build-windows-gtest/build

[ -f "$source_dir/CMakeLists.txt" ] || {
  echo "$source_dir is missing: install libgtest-dev (scripts/install-deps.sh)" >&2; exit 1; }
command -v x86_64-w64-mingw32-g++-posix >/dev/null || {
  echo "x86_64-w64-mingw32-g++-posix is missing: install g++-mingw-w64-x86-64-posix (scripts/install-deps.sh)" >&2
  exit 1
}

# What the build is made of: the Debian version of the source, the compiler, and this script's
# switches.
cmake_args=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_GMOCK=OFF          # the tests use gtest alone
  -DBUILD_SHARED_LIBS=OFF    # built into each test .exe: nothing to copy beside it
  -DINSTALL_GTEST=ON
  -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF
  -DCMAKE_INSTALL_LIBDIR=lib # lib/cmake/GTest, whatever GNUInstallDirs would pick
)
version=$(dpkg-query -W -f='${source:Package} ${source:Version}' libgtest-dev)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
stamp_text="$version; x86_64-w64-mingw32-g++-posix $compiler; ${cmake_args[*]}"
if library_is_built googletest-windows "$stamp_text"; then
  echo "GoogleTest for Windows already in $prefix ($version)"
  exit 0
fi

rm -rf "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
cmake --install "$build_dir" >/dev/null
mark_library_built googletest-windows "$stamp_text"
echo "GoogleTest for Windows installed in $prefix ($version)"
