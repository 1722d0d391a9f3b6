#!/usr/bin/env bash
# Runs the command-line cases of ldrmux (tests/cli/<case>/, described in tests/cli/README.md)
# against one build of it and compares what it printed and wrote with what each case expects.
#
#   tests/cli/run-cases.sh [--update] [--platform posix|windows] [--only CASE] COMMAND...
#
# COMMAND... runs ldrmux: the program's path, or a runner and the program ("wine .../ldrmux.exe").
# --update writes what the program did into the cases' expected files instead of comparing (review
# the diff before committing it). --platform windows prefers a case's *.windows files, kept only
# where the two systems are meant to differ.
set -uo pipefail

update=0
platform=posix
only=
while [ $# -gt 0 ]; do
  case $1 in
    --update) update=1; shift ;;
    --platform) platform=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--update] [--platform posix|windows] [--only CASE] COMMAND..." >&2; exit 2; }
cases_dir=$(cd "$(dirname "$0")" && pwd)
# `ldrmux` runs the program under test, in the cases and in their setup scripts (to make images).
. "$cases_dir/program-under-test.sh"
program_under_test "$@"
trap 'rm -rf "$program_dir"' EXIT
export CLI_CASES=$cases_dir

# The expected file of a case for this platform: NAME.windows where it exists, else NAME.
expected() {
  local case_dir=$1 name=$2
  if [ "$platform" = windows ] && [ -e "$case_dir/$name.windows" ]; then echo "$case_dir/$name.windows"; else echo "$case_dir/$name"; fi
}

# One line per file under the current directory: its SHA-256 and its path, sorted by path.
file_digests() {
  find . -type f -printf '%P\0' | sort -z | xargs -0 -r sha256sum --
}

# The pack result line ends in the seconds the run took; they are masked.
mask_elapsed() {
  sed -E 's/^(pack loader ok\.\(.*\))\([0-9]+\.[0-9]{2}\)$/\1(#.##)/'
}

# compare NAME EXPECTED_FILE ACTUAL_FILE: prints a diff and fails when they differ (or rewrites
# the expected file with --update).
compare() {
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
  local case_dir=$1 work out
  work=$(mktemp -d)
  out=$(mktemp -d)
  local ok=0
  (
    cd "$work" || exit 1
    if [ -e "$case_dir/setup.sh" ]; then
      bash -euo pipefail "$case_dir/setup.sh" >"$out/setup.log" 2>&1 || { echo "  setup.sh failed:"; sed 's/^/    /' "$out/setup.log"; exit 1; }
    fi
    file_digests >"$out/before"
    local -a args=()
    if [ -s "$case_dir/args" ]; then mapfile -t args <"$case_dir/args"; fi
    if [ -e "$case_dir/stdout-to" ]; then
      ldrmux "${args[@]}" >"$(cat "$case_dir/stdout-to")" 2>"$out/stderr"
      echo $? >"$out/status"
      : >"$out/stdout.raw"
    else
      ldrmux "${args[@]}" >"$out/stdout.raw" 2>"$out/stderr"
      echo $? >"$out/status"
    fi
    mask_elapsed <"$out/stdout.raw" >"$out/stdout"
    # What the run wrote: files that are new or changed, and files that are gone.
    file_digests >"$out/after"
    { comm -13 <(sort "$out/before") <(sort "$out/after") | sort -k2
      comm -23 <(sed 's/^[0-9a-f]*  //' "$out/before" | sort) <(sed 's/^[0-9a-f]*  //' "$out/after" | sort) | sed 's/^/(deleted)  /'
    } >"$out/files"
  ) || ok=1
  if [ $ok -eq 0 ]; then
    compare stdout "$(expected "$case_dir" stdout)" "$out/stdout" || ok=1
    compare status "$(expected "$case_dir" status)" "$out/status" || ok=1
    if [ -e "$(expected "$case_dir" stderr)" ]; then compare stderr "$(expected "$case_dir" stderr)" "$out/stderr" || ok=1; fi
    local want_files
    want_files=$(expected "$case_dir" files)
    if [ -e "$want_files" ] || [ -s "$out/files" ]; then
      [ -e "$want_files" ] || [ $update -eq 1 ] || want_files=/dev/null
      compare files "$want_files" "$out/files" || ok=1
    fi
  fi
  rm -rf "$work" "$out"
  return $ok
}

failed=()
count=0
for case_dir in "$cases_dir"/*/; do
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
elif [ ${#failed[@]} -gt 0 ]; then
  echo "${#failed[@]} of $count cases failed: ${failed[*]}"
  exit 1
else
  echo "all $count cases passed"
fi
