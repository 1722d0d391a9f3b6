#!/usr/bin/env bash
# Runs the command-line cases of zonewright (tests/zonewright/cli/cases/<case>/) against one build
# of it, with no display to reach (DISPLAY and WAYLAND_DISPLAY unset), and compares what each run
# printed with what its case expects.
#
#   tests/zonewright/cli/run-cases.sh [--update] [--only CASE] ZONEWRIGHT
#
# A case is a folder:
#   args      the arguments, one per line, exactly as given
#   setup.sh  (optional) run first in the case's empty working directory; it makes the input files
#             and may source "$CLI_CASES/helpers.sh"
#   stdout, stderr, status
#             what the run must print and its exit status, byte for byte
#   stdout-to (optional) a file that standard output goes to instead, such as /dev/full for a run
#             whose output cannot be written (stdout is then empty)
#   after.sh  (optional) run last in the same directory with the run's standard output in the file
#             named by $CASE_STDOUT; it must end with status 0 (the device-tree cases compile the
#             exported node there)
# A run of the command line writes no file: any file it changes or leaves fails the case.
# --update writes what the program did into the cases' stdout, stderr and status instead of
# comparing (review the diff before committing it).
set -uo pipefail

update=0
only=
while [ $# -gt 0 ]; do
  case $1 in
    --update) update=1; shift ;;
    --only) only=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--update] [--only CASE] ZONEWRIGHT" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
export CLI_CASES=$here LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

file_digests() {
  find . -type f -printf '%P\0' | sort -z | xargs -0 -r sha256sum --
}

compare() {  # compare NAME EXPECTED_FILE ACTUAL_FILE
  local name=$1 want=$2 got=$3
  if [ $update -eq 1 ]; then
    cp "$got" "$want"
    return 0
  fi
  if ! cmp -s "$want" "$got"; then
    echo "  $name differs (--- expected, +++ actual):"
    diff -u --label expected --label actual "$want" "$got" | sed 's/^/    /'
    return 1
  fi
}

run_case() {
  local case_dir=$1 work out ok=0
  work=$(mktemp -d)
  out=$(mktemp -d)
  (
    cd "$work" || exit 1
    if [ -e "$case_dir/setup.sh" ]; then
      bash -euo pipefail "$case_dir/setup.sh" >"$out/setup.log" 2>&1 || { echo "  setup.sh failed:"; sed 's/^/    /' "$out/setup.log"; exit 1; }
    fi
    file_digests >"$out/before"
    local -a args=()
    if [ -s "$case_dir/args" ]; then mapfile -t args <"$case_dir/args"; fi
    if [ -e "$case_dir/stdout-to" ]; then
      timeout 60 "$program" "${args[@]}" >"$(cat "$case_dir/stdout-to")" 2>"$out/stderr"
      echo $? >"$out/status"
      : >"$out/stdout"
    else
      timeout 60 "$program" "${args[@]}" >"$out/stdout" 2>"$out/stderr"
      echo $? >"$out/status"
    fi
    file_digests >"$out/after"
    if ! cmp -s "$out/before" "$out/after"; then
      echo "  the run changed files:"
      diff "$out/before" "$out/after" | sed 's/^/    /'
      exit 1
    fi
    if [ -e "$case_dir/after.sh" ]; then
      CASE_STDOUT=$out/stdout bash -euo pipefail "$case_dir/after.sh" >"$out/after.log" 2>&1 || { echo "  after.sh failed:"; sed 's/^/    /' "$out/after.log"; exit 1; }
    fi
  ) || ok=1
  if [ $ok -eq 0 ]; then
    for name in stdout stderr status; do
      compare "$name" "$case_dir/$name" "$out/$name" || ok=1
    done
  fi
  rm -rf "$work" "$out"
  return $ok
}

failed=()
count=0
for case_dir in "$here"/cases/*/; do
  case_dir=${case_dir%/}
  name=$(basename "$case_dir")
  [ -z "$only" ] || [ "$name" = "$only" ] || continue
  count=$((count + 1))
  if output=$(run_case "$case_dir" 2>&1); then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    echo "$output"
    failed+=("$name")
  fi
done

if [ $update -eq 1 ]; then
  echo "updated the expectations of $count cases; review them with git diff"
elif [ $count -eq 0 ]; then
  echo "no case ran"
  exit 1
elif [ ${#failed[@]} -gt 0 ]; then
  echo "${#failed[@]} of $count cases failed: ${failed[*]}"
  exit 1
else
  echo "all $count cases passed"
fi
