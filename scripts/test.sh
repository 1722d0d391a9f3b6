#!/usr/bin/env bash
# Every test: installs what is missing, builds with warnings as errors and runs the whole suite
# (the window tests under a virtual X server), then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then ldrmux cross-built for Windows against the command-line cases
# under Wine, and finally runs every fuzz target for half a minute (longer runs: scripts/fuzz.sh SECONDS). In between, the Debian packages are
# built, checked, installed and tried (scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

run_suite() {  # run_suite BUILD_DIR CMAKE_ARGS...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQV_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j2
}

echo "== build and test"
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== Debian packages: built, checked with lintian, installed and tried, removed"
scripts/package.sh build-test/tests/zonewright/window/zonewright_gui_tests

# The file contract's cases once more as an ordinary user, from a copy that user can reach.
if [ "$(id -u)" = 0 ]; then
  echo "== the file contract's cases as the user nobody"
  as_nobody=$(mktemp -d)
  mkdir "$as_nobody/tests"
  cp build-test/tests/ldrmux_cli_tests "$as_nobody/tests/"
  cp -rP build-test/lib "$as_nobody/lib"  # the module, found relative to the tests
  chmod -R a+rX "$as_nobody"
  (cd /tmp && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$as_nobody/tests/ldrmux_cli_tests" --gtest_filter='FileContract.*:FileContractEdges*' --gtest_brief=1) || { rm -rf "$as_nobody"; exit 1; }
  rm -rf "$as_nobody"
fi

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON

echo "== ldrmux for Windows: cross-built, command-line cases under Wine"
scripts/test-windows.sh

echo "== fuzz targets, half a minute each"
scripts/fuzz.sh "${QV_FUZZ_SECONDS:-30}"
