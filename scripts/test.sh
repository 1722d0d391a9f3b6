#!/usr/bin/env bash
# Every test: installs what is missing, builds with warnings as errors and runs the whole suite
# (the window tests under a virtual X server); builds the Debian source and binary packages twice
# under umask 077, compares them, checks them, runs their autopkgtest, installs, upgrades and tries
# them (scripts/package.sh); runs the suite again, all but the window,
# built with AddressSanitizer and UndefinedBehaviorSanitizer; cross-builds both programs for
# Windows, runs ldrmux's command-line cases and zonewright's window tests under Wine, and builds and
# tries the Windows ZIP and MSI packages (scripts/test-windows.sh), while every fuzz target runs for half a
# minute (longer runs: scripts/fuzz.sh SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step says when it started (the whole run must stay well under 40 minutes on an idle machine).
step() { echo "== $* (at ${SECONDS}s)"; }

# wxWidgets for Windows, built from Debian's source for zonewright.exe, takes about ten minutes of
# both cores. It starts as soon as its compiler is installed, at the lowest priority, and so takes
# the time the other steps leave idle (the rest of the installation, the window tests' waits,
# lintian); the Windows step waits for it.
scripts/install-deps.sh windows-libraries
wx_windows_log=$(mktemp)
# (Job control gives it a process group of its own, which a failed run stops as a whole; setsid
# would not do: a new session is a new scheduling group, and its nice value would count only in it.)
set -m
nice -n 19 scripts/build-wx-windows.sh build-windows-wx/install >"$wx_windows_log" 2>&1 &
wx_windows_build=$!
set +m
fuzz=""
stop_background_jobs() {
  kill -- -"$wx_windows_build" 2>/dev/null || true
  [ -z "$fuzz" ] || kill -- -"$fuzz" 2>/dev/null || true
  rm -f "$wx_windows_log"
}
trap stop_background_jobs EXIT
scripts/install-deps.sh

run_suite() {  # run_suite PRESET: configure, build and test as CMakePresets.json says (in ./PRESET)
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# Debug information as line tables only (-g1): a failure's stack still names files and lines, and
# the build takes less time.
step "build and test"
run_suite build-test

# Under the strictest umask: the packages must come out the same, and work for every user.
step "Debian packages: source and binary packages built twice (umask 077) and compared, lintian, autopkgtest, installed over the older releases, upgraded, purged"
(umask 077 && scripts/package.sh build-test/tests/zonewright/window/zonewright_gui_tests)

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

# Everything but zonewright's window: the model, the command lines and ldrmux, where outside bytes
# are parsed. (Building the window and its tests once more with the sanitizers, and running them,
# would cost four of CI's forty minutes; they run in the suite above and under Wine.)
step "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
run_suite build-asan

step "Windows: wxWidgets built for it"
wait "$wx_windows_build" || { cat "$wx_windows_log"; exit 1; }
tail -n 1 "$wx_windows_log"
# The fuzz targets run meanwhile: their half minutes are time on the clock, not on the processor,
# and the Windows tests mostly wait on Wine and its windows.
step "fuzz targets, half a minute each, beside the Windows step"
fuzz_log=$(mktemp)
set -m
scripts/fuzz.sh "${QV_FUZZ_SECONDS:-30}" >"$fuzz_log" 2>&1 &
fuzz=$!
set +m
step "Windows: both programs cross-built, ldrmux's cases and zonewright's window tests under Wine, the ZIP and the MSI, each made twice, the MSI installed and uninstalled"
scripts/test-windows.sh
step "fuzz targets: their outcome"
fuzz_status=0
wait "$fuzz" || fuzz_status=$?
cat "$fuzz_log"
rm -f "$fuzz_log"
[ "$fuzz_status" -eq 0 ]
step "done"
