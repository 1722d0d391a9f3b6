#!/usr/bin/env bash
# Both programs for Windows, cross-built with Debian's MinGW-w64 and tried under Wine, headless:
#   1. wxWidgets and GoogleTest for Windows from Debian's own sources (scripts/build-wx-windows.sh,
#      about ten minutes the first time, and scripts/build-gtest-windows.sh; each does nothing when
#      its build is there already);
#   2. ldrmux.exe, its module, zonewright.exe, the common layer's tests and zonewright's window tests,
#      cross-built in build-windows/ and installed into build-windows/dist/;
#   3. the common layer's tests and the command-line cases of tests/cli against ldrmux.exe, then what
#      Windows reads before a program runs (version resources, manifests), the message of a
#      missing module and Ctrl+C during an in-place update, in a Wine prefix of their own that is
#      removed afterwards;
#   4. zonewright's window tests on a virtual X server (scripts/test-windows-window.sh);
#   5. the ZIP and the MSI, each made twice and compared, the ZIP unpacked into a fresh Wine prefix
#      and tried, the MSI installed there, tried and uninstalled (scripts/package-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows

scripts/build-wx-windows.sh build-windows-wx/install
scripts/build-gtest-windows.sh build-windows-gtest/install
source scripts/windows-build.sh
configure_windows_build "$build"
cmake --build "$build"
rm -rf "$build/dist"
cmake --install "$build" --strip --prefix "$build/dist" >/dev/null

(
  source scripts/wine-prefix.sh
  work=$(mktemp -d)
  trap 'stop_wine; rm -rf "$work"' EXIT
  unset DISPLAY  # console programs need no X server
  start_wine_prefix "$work"

  echo "-- the common layer's tests"
  wine "$build/bin/common_tests.exe" --gtest_brief=1 | tr -d '\r'
  echo "-- ldrmux.exe: the command-line cases"
  tests/cli/run-cases.sh --platform windows wine "$build/dist/ldrmux.exe"
  # What Windows reads from the files before the program runs (version resource, manifest), and
  # the message when the cipher module beside the program is missing, broken or incomplete.
  echo "-- version resources and manifests; the cipher module missing"
  tests/windows/check-resources.sh "$build/dist/ldrmux.exe" "$build/dist/qv_mod.dll"
  tests/windows/check-resources.sh --window "$build/dist/zonewright.exe"
  tests/windows/check-module-loading.sh "$build/dist"
  echo "-- Ctrl+C during the in-place update of a hard-linked image"
  tests/windows/check-console-interrupt.sh "$build/dist"
)

echo "-- zonewright.exe: the window tests"
BUILD_DIR=$build scripts/test-windows-window.sh
scripts/package-windows.sh "$build"
