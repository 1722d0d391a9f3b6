#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with libc++, AddressSanitizer and UBSan) and runs each for a
# bounded time on its seed corpus. Fails on any crash, leak or sanitizer report.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh
cmake --preset build-fuzz >/dev/null
cmake --build --preset build-fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
report=build-fuzz/fuzz-report.txt
: > "$report"
# Seeds by target: info and the repack job read the same images as unpack.
corpus_of() {
  case $1 in
    image_info_fuzz | image_repack_fuzz) echo fuzz/corpus/image_unpack ;;
    *) echo "fuzz/corpus/${1%_fuzz}" ;;
  esac
}

# One target on each core: the run takes half the time, and each target still gets its seconds.
run_target() {  # run_target TARGET: its log in build-fuzz/TARGET.log, its summary in TARGET.summary
  local target=$1 work log=build-fuzz/$1.log
  work=$(mktemp -d)   # new inputs found in this run; the seed corpus in the repository stays as it is
  if ! build-fuzz/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/$target- \
      "$work" "$(corpus_of "$target")" >"$log" 2>&1; then
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
  echo "$target: ${seconds}s, $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') executions, no crash" \
    > build-fuzz/$target.summary
}
report_target() {  # report_target TARGET STATUS
  if [ "$2" -ne 0 ]; then
    tail -n 60 "build-fuzz/$1.log"
    echo "$1: FAILED (the crashing input is in build-fuzz/$1-*)" >&2
    exit 1
  fi
  tee -a "$report" < "build-fuzz/$1.summary"
}
set -- image_unpack_fuzz image_info_fuzz image_repack_fuzz image_edit_fuzz job_file_fuzz parameter_file_fuzz integer_text_fuzz
while [ $# -gt 0 ]; do
  first=$1 second=${2:-}
  shift $(( $# >= 2 ? 2 : 1 ))
  echo "== $first${second:+ and $second} (${seconds}s)"
  run_target "$first" & first_run=$!
  second_status=0
  [ -z "$second" ] || run_target "$second" || second_status=$?
  first_status=0
  wait "$first_run" || first_status=$?
  report_target "$first" "$first_status"
  [ -z "$second" ] || report_target "$second" "$second_status"
done
