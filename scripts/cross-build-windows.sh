#!/usr/bin/env bash
# Cross-builds ldrmux for 64-bit Windows with Debian's MinGW-w64 and puts what a Windows user
# copies, ldrmux.exe and qv_mod.dll, into one directory (default: out/windows).
#   scripts/cross-build-windows.sh [OUTPUT_DIR]
# The build tree is build-windows-ldrmux/. Needs the packages of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-out/windows}

cmake -S . -B build-windows-ldrmux -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build-windows-ldrmux --target ldrmux
cmake --install build-windows-ldrmux --strip --prefix "$output" >/dev/null
echo "ldrmux for Windows: $output/ldrmux.exe and $output/qv_mod.dll"
