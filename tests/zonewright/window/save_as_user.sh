#!/usr/bin/env bash
# Runs the window tests of saving as a normal user (SaveAsUserTest) as the user nobody, against a
# program directory that belongs to root: the build's or an installed zonewright's.
#   save_as_user.sh GUI_TEST_PROGRAM PROGRAM_DIR
# Becoming nobody needs root; run by anyone else, the test is skipped (status 77).
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "skipped: only root can run the test as the user nobody"; exit 77; }
tests=$1
program_dir=$(realpath "$2")
[[ $(stat -c %u "$program_dir") -eq 0 && -f $program_dir/config.json ]] ||
  { echo "$program_dir is not a root-owned program directory with a config.json" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The test program is copied where nobody may run it (the build tree may lie in root's home).
install -m 755 "$tests" "$work/zonewright_gui_tests"  # (whatever the umask)
mkdir "$work/data" "$work/home"
# The leak checker's suppressions may lie where nobody cannot read them: a copy goes along.
if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]+) ]]; then
  install -m 644 "${BASH_REMATCH[1]}" "$work/lsan.supp"
  export LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/$work/lsan.supp}
fi
chown nobody "$work/data" "$work/home"

output=$(runuser -u nobody -- env HOME="$work/home" TMPDIR="$work/home" \
  ZONEWRIGHT_TEST_PROGRAM_DIR="$program_dir" ZONEWRIGHT_TEST_DATA_DIR="$work/data" \
  xvfb-run -a "$work/zonewright_gui_tests" --gtest_filter='SaveAsUserTest.*' 2>&1) && status=0 || status=$?
echo "$output"
# A test that skipped itself proves nothing here.
if [[ $status -ne 0 ]] || grep -q 'SKIPPED' <<<"$output" || ! grep -q '\[  PASSED  \] 2 tests' <<<"$output"; then
  exit 1
fi
