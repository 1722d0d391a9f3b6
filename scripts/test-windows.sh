#!/usr/bin/env bash
# Both programs for Windows, cross-built with Debian's MinGW-w64 and tried under Wine, headless:
#   1. wxWidgets and GoogleTest for Windows from Debian's own sources (scripts/build-wx-windows.sh,
#      about ten minutes the first time, and scripts/build-gtest-windows.sh; each does nothing when
#      its build is there already);
#   2. ldrmux.exe, its module, zonewright.exe, the common layer's tests and zonewright's window tests,
#      cross-built in build-windows/ and installed into build-windows/dist/;
#   3. the common layer's tests and the command-line cases of tests/cli against ldrmux.exe, then what
#      Windows reads before a program runs (version resources, manifests) and the message of a
#      missing module, in a Wine prefix of their own that is removed afterwards;
#   4. zonewright's window tests on a virtual X server (scripts/test-windows-window.sh);
#   5. the ZIP package, unpacked into a fresh Wine prefix and tried (scripts/package-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-windows

scripts/build-wx-windows.sh build-windows-wx/install
scripts/build-gtest-windows.sh build-windows-gtest/install
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQV_WINDOWS_DEPS="$root/build-windows-wx/install;$root/build-windows-gtest/install" >/dev/null
cmake --build "$build"
rm -rf "$build/dist"
cmake --install "$build" --strip --prefix "$build/dist" >/dev/null

(
  export WINEDEBUG=-all  # Wine's own diagnostics would mix into the program's standard error
  WINEPREFIX=$(mktemp -d)/wine
  export WINEPREFIX
  unset DISPLAY          # console programs need no X server
  cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$(dirname "$WINEPREFIX")"
  }
  trap cleanup EXIT

  # A server kept running makes each start of a program take a tenth of a second instead of one;
  # the prefix is made once before the cases (its first start prints notes of its own).
  mkdir -p "$WINEPREFIX"
  wineserver --persistent
  wineboot --init >/dev/null 2>&1

  echo "-- the common layer's tests"
  wine "$build/bin/common_tests.exe" --gtest_brief=1 | tr -d '\r'
  echo "-- ldrmux.exe: the command-line cases"
  tests/cli/run-cases.sh --platform windows wine "$build/dist/ldrmux.exe"
  # What Windows reads from the files before the program runs (version resource, manifest), and
  # the message when the cipher module beside the program is missing, broken or incomplete.
  echo "-- version resources and manifests; the cipher module missing"
  tests/windows/check-resources.sh "$build/dist/ldrmux.exe" "$build/dist/qv_mod.dll"
  tests/windows/check-resources.sh --common-controls "$build/dist/zonewright.exe"
  tests/windows/check-module-loading.sh "$build/dist"
)

echo "-- zonewright.exe: the window tests"
BUILD_DIR=$build scripts/test-windows-window.sh
echo "-- the ZIP package"
scripts/package-windows.sh "$build"
