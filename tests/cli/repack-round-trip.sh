#!/usr/bin/env bash
# Unpacks every loader image that the command-line cases make (their setup scripts, run again here)
# with --repack_job, and holds each run to what it said:
#   "repack job JOB: identical"      packing JOB gives the image back, compared with cmp;
#   "... not identical: REASON"      status 1, and the stages and JOB are there all the same.
# For every image packed back, info --digests must give each stage the digest sha256sum gives its file.
#
#   tests/cli/repack-round-trip.sh COMMAND...      (CTest: ldrmux_repack_round_trip)
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
cases_dir=$(cd "$(dirname "$0")" && pwd)
. "$cases_dir/program-under-test.sh"
program_under_test "$@"
work=$(mktemp -d)
trap 'rm -rf "$program_dir" "$work"' EXIT
export CLI_CASES=$cases_dir

failures=0
identical=0
not_identical=0
fail() {
  echo "FAIL  $*"
  failures=$((failures + 1))
}

# The digests info gives the stages of IMAGE must be those sha256sum gives the files unpacked into DIR.
check_digests() {
  local image=$1 dir=$2 name digest
  while read -r name digest; do
    [ "$(sha256sum <"$dir/$name.bin" | cut -d' ' -f1)" = "$digest" ] || fail "$image: info --digests of $name"
  done < <(ldrmux info --loader "$image" --digests | awk '$1 ~ /^(471|472|loader)$/ && NF == 7 { print $2, $7 }')
}

# round_trip CASE IMAGE: the image unpacked with its job, and the job packed when it says identical.
round_trip() {
  local case_name=$1 image=$2 out job output last status
  out=$(mktemp -d "$work/out.XXXX")
  job=$out/repack.ini
  output=$(ldrmux unpack --loader "$image" --output "$out" --repack_job "$job" 2>/dev/null)
  status=$?
  last=$(tail -n 2 <<<"$output" | head -n 1)
  case $output in
    *"repack job $job: identical"*)
      [ "$status" -eq 0 ] || fail "$case_name/$image: identical, but status $status"
      check_digests "$image" "$out"
      local packed
      packed=$(sed -n 's/^PATH = //p' "$job" | sed 's/%%/%/g')
      if ! ldrmux "$job" >/dev/null; then
        fail "$case_name/$image: the job does not pack"
      elif ! cmp -s "$packed" "$image"; then
        fail "$case_name/$image: the job packs other bytes"
      else
        identical=$((identical + 1))
      fi
      ;;
    *"repack job $job: not identical: "*)
      [ "$status" -eq 1 ] || fail "$case_name/$image: not identical, but status $status"
      [ -s "$job" ] || fail "$case_name/$image: not identical, and no job written"
      echo "note  $case_name/$image: $(tail -n 1 <<<"$output" | sed 's/^repack job [^:]*: //')"
      not_identical=$((not_identical + 1))
      ;;
    *"unpack loader ok."*) fail "$case_name/$image: unpacked without a repack line ($last)" ;;
    *) ;;  # an image unpack refuses (a case's damaged image): nothing to pack again
  esac
}

for case_dir in "$cases_dir"/*/; do
  [ -e "$case_dir/setup.sh" ] || continue
  case_name=$(basename "$case_dir")
  dir=$(mktemp -d "$work/case.XXXX")
  (cd "$dir" && bash -euo pipefail "$case_dir/setup.sh" >/dev/null 2>&1) || true
  mapfile -d '' files < <(cd "$dir" && find . -type f -printf '%P\0' | sort -z)
  cd "$dir" || exit 1
  for file in "${files[@]}"; do
    # Loader images only: their first four bytes are a loader tag.
    case $(head -c 4 "$file" 2>/dev/null | tr -d '\0') in BOOT | "LDR ") round_trip "$case_name" "$file" ;; esac
  done
  cd "$work" || exit 1
done

echo "$identical images packed back to the same bytes, $not_identical named with their reason"
[ "$identical" -gt 0 ] || fail "no image was packed back at all"
[ "$failures" -eq 0 ]
