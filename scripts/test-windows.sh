#!/usr/bin/env bash
# Cross-builds ldrmux for Windows and runs the command-line cases of tests/cli against
# ldrmux.exe under Wine, headless, in a Wine prefix of its own that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/cross-build-windows.sh build-windows/dist

export WINEDEBUG=-all  # Wine's own diagnostics would mix into the program's standard error
WINEPREFIX=$(mktemp -d)/wine
export WINEPREFIX
unset DISPLAY          # a console program needs no X server
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$(dirname "$WINEPREFIX")"
}
trap cleanup EXIT

# A server kept running makes each start of the program take a tenth of a second instead of one;
# the prefix is made once before the cases (its first start prints notes of its own).
mkdir -p "$WINEPREFIX"
wineserver --persistent
wineboot --init >/dev/null 2>&1

tests/cli/run-cases.sh --platform windows wine build-windows/dist/ldrmux.exe
