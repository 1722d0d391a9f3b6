#!/usr/bin/env bash
# unpack against `cat IMAGE > COPY` of the same image, in the same run: unpack reads the image once
# and writes its stages without syncing them, which is what that copy does. A second floor,
# `cat IMAGE > NEW && mv NEW COPY`, also does what unpack does to the files of the previous run: it
# writes the new bytes while the old file still holds its pages and only then replaces it (unpack
# must leave the old files untouched until the checksum matched). As the measurements of
# these machines need (see BENCHMARKS.md beside the project): each round runs the three commands in
# turn, `sync` runs untimed before every timed run, one untimed warm-up of each comes first, and the
# median of the rounds is printed with the spread of the per-round ratios. Then the peak resident
# memory of unpack and of the copy (GNU time).
#
# The image is the large one of bench/large_image.sh (1 GiB, its big 471 stage stored plain, so that
# reading and writing are measured, not the cipher), plus a second image of three 64 MiB loader
# stages, deciphered per sector. Work files go to a temporary directory on the disk (BENCH_DIR,
# default /var/tmp). LDRMUX names the program to measure; without it a Release build is made.
# LDRMUX_BEFORE may name an earlier build, measured the same way in the same run (in rounds of its
# own with the floors), for a before and after.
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

copy() { cat "$1" > copy.img; }
replace() { cat "$1" > replace.new && mv replace.new replace.img; }

# measure PROGRAM IMAGE: "unpack cat replace ratio lowest highest ratio2 lowest2 highest2": the medians
# in microseconds of PROGRAM's unpack and of the two floors, each round one of each, and the ratios of
# the rounds to each floor (median, spread)
measure() {
  local program=$1 image=$2 u c r us=() cs=() rs=() to_copy=() to_replace=()
  microseconds "$program" unpack --loader "$image" --output out >/dev/null
  microseconds copy "$image" >/dev/null
  microseconds replace "$image" >/dev/null
  for ((i = 0; i < pairs; i++)); do
    u=$(microseconds "$program" unpack --loader "$image" --output out)
    c=$(microseconds copy "$image")
    r=$(microseconds replace "$image")
    us+=("$u") cs+=("$c") rs+=("$r")
    to_copy+=("$(awk -v u="$u" -v c="$c" 'BEGIN { printf "%.2f", u / c }')")
    to_replace+=("$(awk -v u="$u" -v r="$r" 'BEGIN { printf "%.2f", u / r }')")
  done
  local mid=$((pairs / 2 + 1))
  middle() { printf '%s\n' "$@" | sort -g | sed -n "${mid}p"; }
  spread() { printf '%s (%s–%s)' "$(middle "$@")" "$(printf '%s\n' "$@" | sort -g | head -n 1)" \
    "$(printf '%s\n' "$@" | sort -g | tail -n 1)"; }
  printf '%s|%s|%s|%s|%s\n' "$(middle "${us[@]}")" "$(middle "${cs[@]}")" "$(middle "${rs[@]}")" \
    "$(spread "${to_copy[@]}")" "$(spread "${to_replace[@]}")"
}
peak_mib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'; }

echo "### unpack against cat of the same image ($pairs alternating rounds, sync before each run)"
echo
echo "| Image | Build | unpack | cat IMAGE > COPY | cat IMAGE > NEW && mv NEW COPY | Ratio to the copy | Ratio to the replacing copy | Peak memory, unpack / cat |"
echo "|---|---|---|---|---|---|---|---|"
for image in plain.img loaders.img; do
  what=$([[ $image == plain.img ]] && echo "1 GiB, 471 stage stored plain" || echo "192 MiB, three loader stages deciphered per sector")
  for program in "$ldrmux" $before; do
    build=$([[ $program == "$ldrmux" ]] && echo "this one" || echo "earlier")
    IFS='|' read -r u c r to_copy to_replace < <(measure "$program" "$image")
    printf '| %s | %s | %d ms | %d ms | %d ms | %s | %s | %s / %s MiB |\n' "$what" "$build" "$((u / 1000))" \
      "$((c / 1000))" "$((r / 1000))" "$to_copy" "$to_replace" \
      "$(peak_mib "$program" unpack --loader "$image" --output out)" "$(peak_mib bash -c "cat $image > copy.img")"
  done
done
