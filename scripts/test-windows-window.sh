#!/usr/bin/env bash
# Cross-builds zonewright.exe and its window tests for Windows and runs the tests under Wine, on a
# virtual X server, in a Wine prefix of their own that is removed afterwards:
#   scripts/test-windows-window.sh [--screenshot FILE.png]
# With --screenshot it also takes a picture of zonewright.exe with examples/parameter.txt loaded.
# Needs the wxWidgets and GoogleTest built for Windows (scripts/build-wx-windows.sh and
# scripts/build-gtest-windows.sh into build-windows-wx/install and build-windows-gtest/install),
# and Wine, Xvfb, xdotool and ImageMagick's import (scripts/install-deps.sh). The build tree is
# build-windows-zonewright/ (BUILD_DIR to change it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-windows-zonewright}
screenshot=""
if [ "${1:-}" = --screenshot ]; then
  [ $# -eq 2 ] || { echo "usage: $0 [--screenshot FILE.png]" >&2; exit 2; }
  screenshot=$(realpath "$2")
fi
for prefix in build-windows-wx/install build-windows-gtest/install; do
  [ -d "$prefix" ] || { echo "$prefix is missing: build it with scripts/build-*-windows.sh" >&2; exit 1; }
done

source scripts/windows-build.sh
configure_windows_build "$build"
cmake --build "$build" --target zonewright zonewright_gui_tests -- -j2
tests=$build/bin/zonewright_gui_tests.exe

source scripts/wine-prefix.sh
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  stop_wine   # before the X server goes: Wine's windows are its clients
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: the first free number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

start_wine_prefix "$work"

# One start of the test program for all the tests: each start of a window program costs seconds.
# Left out under Wine: the keys and the right click simulated through the system's input, which
# Wine on a bare X server (no window manager to give the frame the focus, and its own desktop
# window did not help) does not deliver to the window. What they press is covered by the other
# tests through the same commands.
not_under_wine="UndoTest.Keys*:FlagsTest.Keys*:EditingTest.RightClickOnAnotherRowKeepsTheSelection"
wine "$tests" --gtest_filter="-$not_under_wine" --gtest_brief=1

if [ -n "$screenshot" ]; then
  # The program with its config.json, in a folder whose name has a blank and a non-ASCII letter.
  dir="$work/Zonewright für Windows"
  mkdir -p "$dir"
  cp "$build/bin/zonewright.exe" "$dir/"
  printf '{ "APP_VERSION": "v1.0", "LANGUAGE": "eng" }\n' > "$dir/config.json"
  cp examples/parameter.txt "$dir/"
  (cd "$dir" && wine zonewright.exe parameter.txt) &
  program=$!
  wid=""
  for _ in $(seq 150); do
    wid=$(xdotool search --onlyvisible --name 'Zonewright' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { echo "zonewright.exe showed no window" >&2; exit 1; }
  sleep 2
  import -window "$wid" "$screenshot"
  stop_wine
  wait "$program" 2>/dev/null || true
  echo "wrote $screenshot"
fi
