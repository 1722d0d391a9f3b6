#!/usr/bin/env bash
# unpack against `cat IMAGE > COPY` of the same image, in the same run: unpack reads the image once
# and writes its stages without syncing them, which is what that copy does. As the measurements of
# these machines need (see BENCHMARKS.md beside the project): each pair alternates the two commands
# (unpack, cat, unpack, cat, ...), `sync` runs untimed before every timed run, one untimed warm-up of
# each comes first, and the median of the pairs is printed with its spread. Then the peak resident
# memory of each (GNU time).
#
# The image is the large one of bench/large_image.sh (1 GiB, its big 471 stage stored plain, so that
# reading and writing are measured, not the cipher), plus a second image of three 64 MiB loader
# stages, deciphered per sector. Work files go to a temporary directory on the disk (BENCH_DIR,
# default /var/tmp). LDRMUX names the program to measure; without it a Release build is made.
# LDRMUX_BEFORE may name an earlier build, measured the same way in the same run (in pairs of its
# own with the copy), for a before and after.
#   BENCH_PAIRS=9 bench/unpack_one_pass.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/large_image_setup.sh
pairs=${BENCH_PAIRS:-9}

if [[ -z "${LDRMUX:-}" ]]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench --target ldrmux >/dev/null
  LDRMUX=$PWD/build-bench/ldrmux/ldrmux
fi
ldrmux=$(realpath "$LDRMUX")
before=$([[ -n "${LDRMUX_BEFORE:-}" ]] && realpath "$LDRMUX_BEFORE" || true)

work=$(mktemp -d -p "${BENCH_DIR:-/var/tmp}")
trap 'rm -rf "$work"' EXIT
cd "$work"
pack_large_plain_image "$ldrmux" plain.img
for i in 1 2 3; do head -c $((64 * 1048576)) /dev/urandom > "l$i.bin"; done
"$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 a.bin --entry_loader l1.bin l2.bin l3.bin \
  --output loaders.img >/dev/null
rm -f l1.bin l2.bin l3.bin
mkdir -p out

seconds() {  # seconds COMMAND...: the wall time of one run, after an untimed sync
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
copy() { cat "$1" > copy.img; }

# measure PROGRAM IMAGE: "unpack cat ratio lowest highest": the medians in microseconds of PROGRAM's
# unpack and of the copy, each round one of each, and the ratios of the rounds (median, spread)
measure() {
  local program=$1 image=$2 u c us=() cs=() ratios=()
  seconds "$program" unpack --loader "$image" --output out >/dev/null
  seconds copy "$image" >/dev/null
  for ((i = 0; i < pairs; i++)); do
    u=$(seconds "$program" unpack --loader "$image" --output out)
    c=$(seconds copy "$image")
    us+=("$u") cs+=("$c")
    ratios+=("$(awk -v u="$u" -v c="$c" 'BEGIN { printf "%.2f", u / c }')")
  done
  local mid=$((pairs / 2 + 1))
  middle() { printf '%s\n' "$@" | sort -g | sed -n "${mid}p"; }
  printf '%s %s %s %s %s\n' "$(middle "${us[@]}")" "$(middle "${cs[@]}")" "$(middle "${ratios[@]}")" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)"
}
peak_mib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'; }

echo "### unpack against cat of the same image ($pairs alternating pairs, sync before each run)"
echo
echo "| Image | Build | unpack | cat IMAGE > COPY | Ratio, median (lowest–highest) | Peak memory, unpack / cat |"
echo "|---|---|---|---|---|---|"
for image in plain.img loaders.img; do
  what=$([[ $image == plain.img ]] && echo "1 GiB, 471 stage stored plain" || echo "192 MiB, three loader stages deciphered per sector")
  for program in "$ldrmux" $before; do
    build=$([[ $program == "$ldrmux" ]] && echo "this one" || echo "earlier")
    read -r u c ratio lo hi < <(measure "$program" "$image")
    printf '| %s | %s | %d ms | %d ms | %s (%s–%s) | %s / %s MiB |\n' "$what" "$build" "$((u / 1000))" "$((c / 1000))" \
      "$ratio" "$lo" "$hi" "$(peak_mib "$program" unpack --loader "$image" --output out)" \
      "$(peak_mib bash -c "cat $image > copy.img")"
  done
done
