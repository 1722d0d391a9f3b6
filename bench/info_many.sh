#!/usr/bin/env bash
# info over many small images: one run that describes them all against one run per image, in the
# same rounds, and the ratio of the two; then the peak resident memory of a run over all of them
# against a run over one (GNU time), which shows that a run keeps no more than one report at a time.
#
# The images are copies of one image packed with ID blocks (so that every check of info runs,
# digests included), in a temporary directory on the disk (BENCH_DIR, default /var/tmp). As the
# measurements of these machines need (see BENCHMARKS.md beside the project): the two ways run in
# turn in each round, one untimed warm-up of each comes first, and the median of the rounds is
# printed with the spread of the per-round ratios. info writes nothing, so no sync is needed.
# LDRMUX names the program to measure; without it a Release build is made.
#   BENCH_IMAGES=1000 BENCH_ROUNDS=7 bench/info_many.sh
set -euo pipefail
cd "$(dirname "$0")/.."
images=${BENCH_IMAGES:-1000}
rounds=${BENCH_ROUNDS:-7}

if [[ -z "${LDRMUX:-}" ]]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench --target ldrmux >/dev/null
  LDRMUX=$PWD/build-bench/ldrmux/ldrmux
fi
ldrmux=$(realpath "$LDRMUX")

work=$(mktemp -d -p "${BENCH_DIR:-/var/tmp}")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 3000 /dev/urandom > ddr.bin
head -c 5000 /dev/urandom > usbplug.bin
head -c 4000 /dev/urandom > fd.bin
head -c 2048 /dev/urandom > fb.bin
"$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin --entry_472 usbplug.bin \
  --entry_loader fd.bin fb.bin --create_head --output packed.img >/dev/null
for ((i = 0; i < images; i++)); do cp packed.img "$(printf 'img%05d.img' "$i")"; done
files=(img*.img)
image_kib=$(( $(stat -c %s packed.img) / 1024 ))

one_run() { "$ldrmux" info --loader "${files[@]}" >/dev/null; }
one_run_json() { "$ldrmux" info --loader "${files[@]}" --json >/dev/null; }
run_each() {
  local file
  for file in "${files[@]}"; do "$ldrmux" info --loader "$file" >/dev/null; done
}

micros() {  # micros COMMAND...: the wall time of one run in microseconds
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

one_run; one_run_json; run_each
ones=() jsons=() eachs=() ratios=() json_ratios=()
for ((r = 0; r < rounds; r++)); do
  o=$(micros one_run)
  j=$(micros one_run_json)
  e=$(micros run_each)
  ones+=("$o") jsons+=("$j") eachs+=("$e")
  ratios+=("$(awk -v e="$e" -v o="$o" 'BEGIN { printf "%.1f", e / o }')")
  json_ratios+=("$(awk -v e="$e" -v j="$j" 'BEGIN { printf "%.1f", e / j }')")
done
mid=$((rounds / 2 + 1))
middle() { printf '%s\n' "$@" | sort -g | sed -n "${mid}p"; }
spread() { printf '%s (%s–%s)' "$(middle "$@")" "$(printf '%s\n' "$@" | sort -g | head -n 1)" \
  "$(printf '%s\n' "$@" | sort -g | tail -n 1)"; }
ms() { awk -v u="$1" 'BEGIN { printf "%.0f ms", u / 1000 }'; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

echo "### info over $images images of $image_kib KiB ($rounds alternating rounds, medians)"
echo
echo "| Way | Median | Runs of one image / this way |"
echo "|---|---|---|"
echo "| one run, text | $(ms "$(middle "${ones[@]}")") | $(spread "${ratios[@]}") |"
echo "| one run, --json (JSON Lines) | $(ms "$(middle "${jsons[@]}")") | $(spread "${json_ratios[@]}") |"
echo "| $images runs of one image, text | $(ms "$(middle "${eachs[@]}")") | 1 |"
echo
echo "Peak resident memory: $(peak_kib "$ldrmux" info --loader "${files[@]}") KiB over $images images," \
  "$(peak_kib "$ldrmux" info --loader "${files[0]}") KiB over one."
