#!/usr/bin/env bash
# Every test: installs what is missing, builds with warnings as errors and runs the whole suite
# (the window tests under a virtual X server); builds the Debian packages twice, compares them, checks,
# installs and tries them (scripts/package.sh); runs the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer; cross-builds both programs for Windows and runs ldrmux's command-line
# cases and zonewright's window tests under Wine, and builds and tries the Windows ZIP package
# (scripts/test-windows.sh); finally runs every fuzz target for half a minute (longer runs:
# scripts/fuzz.sh SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Each step says how long it took (the whole run must stay well under 40 minutes on an idle machine).
step() { echo "== $* (at ${SECONDS}s)"; }

# wxWidgets for Windows, built from Debian's source for zonewright.exe, takes about ten minutes of
# both cores. It starts now at the lowest priority and so takes the time the Linux steps leave idle
# (downloads, the window tests' waits, lintian); the Windows step waits for it.
wx_windows_log=$(mktemp)
# (Job control gives it a process group of its own, which a failed run stops as a whole; setsid
# would not do: a new session is a new scheduling group, and its nice value would count only in it.)
set -m
nice -n 19 scripts/build-wx-windows.sh build-windows-wx/install >"$wx_windows_log" 2>&1 &
wx_windows_build=$!
set +m
trap 'kill -- -"$wx_windows_build" 2>/dev/null || true; rm -f "$wx_windows_log"' EXIT

run_suite() {  # run_suite BUILD_DIR CMAKE_ARGS...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQV_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j2
}

step "build and test"
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo

step "Debian packages: built twice and compared, checked with lintian, installed and tried, removed"
scripts/package.sh build-test/tests/zonewright/window/zonewright_gui_tests

# The file contract's cases once more as an ordinary user, from a copy that user can reach.
if [ "$(id -u)" = 0 ]; then
  step "the file contract's cases as the user nobody"
  as_nobody=$(mktemp -d)
  mkdir "$as_nobody/tests"
  cp build-test/tests/ldrmux_cli_tests "$as_nobody/tests/"
  cp -rP build-test/lib "$as_nobody/lib"  # the module, found relative to the tests
  chmod -R a+rX "$as_nobody"
  (cd /tmp && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$as_nobody/tests/ldrmux_cli_tests" --gtest_filter='FileContract.*:FileContractEdges*' --gtest_brief=1) || { rm -rf "$as_nobody"; exit 1; }
  rm -rf "$as_nobody"
fi

step "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON

step "Windows: wxWidgets built for it"
wait "$wx_windows_build" || { cat "$wx_windows_log"; exit 1; }
tail -n 1 "$wx_windows_log"
step "Windows: both programs cross-built, ldrmux's cases and zonewright's window tests under Wine, the ZIP package"
scripts/test-windows.sh

step "fuzz targets, half a minute each"
scripts/fuzz.sh "${QV_FUZZ_SECONDS:-30}"
step "done"
