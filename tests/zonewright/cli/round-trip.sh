#!/usr/bin/env bash
# Every parameter file of the tests reads back from its own dump: for each file that --check can
# read (the examples, the fuzz corpus, and the files the command-line cases make), --dump then
# --apply --no-act of that dump says "no change" and leaves the file as it was.
#
#   tests/zonewright/cli/round-trip.sh ZONEWRIGHT SOURCE-DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ZONEWRIGHT SOURCE-DIR" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source_dir=$(cd "$2" && pwd)
export CLI_CASES=$source_dir/tests/zonewright/cli LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$source_dir"/examples/*.txt "$source_dir"/fuzz/corpus/parameter_file/*)
for setup in "$CLI_CASES"/cases/*/setup.sh; do
  case_work=$work/cases/$(basename "$(dirname "$setup")")
  mkdir -p "$case_work"
  (cd "$case_work" && bash -euo pipefail "$setup" >/dev/null 2>&1) || { echo "FAIL  $setup did not run"; exit 1; }
  while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$case_work" -type f -print0 | sort -z)
done

failed=0
tried=0
for file in "${files[@]}"; do
  "$program" --check "$file" >/dev/null 2>&1
  [ $? -le 1 ] || continue  # no partition list, or not a parameter file at all
  tried=$((tried + 1))
  before=$(sha256sum <"$file")
  if ! "$program" --dump "$file" >"$work/dump" 2>"$work/err"; then
    echo "FAIL  $file: --dump failed: $(cat "$work/err")"
    failed=1
    continue
  fi
  "$program" --apply - "$file" --no-act <"$work/dump" >"$work/out" 2>"$work/err"
  if [ "$(tail -1 "$work/out")" != "no change" ] || [ "$(sha256sum <"$file")" != "$before" ]; then
    echo "FAIL  $file: its dump does not read back:"
    sed 's/^/    /' "$work/dump" "$work/out" "$work/err"
    failed=1
  fi
done
if [ $tried -eq 0 ]; then
  echo "no parameter file was read"
  exit 1
fi
[ $failed -eq 0 ] && echo "every dump reads back"
exit $failed
