#!/usr/bin/env bash
# The commands that read or rewrite a whole image, on a 1 GiB loader image, against copying the
# same image with `cat IMAGE > COPY` in the same run (hyperfine medians), and the peak resident
# memory of each (GNU time). Edits replace the image through a synced temporary file, so they are
# also shown against `cat IMAGE > COPY && sync COPY`. The image's big stage is stored plain
# (--rc4_471_off), so that unpack measures reading and writing, not the cipher (which the function
# benchmarks of scripts/bench.sh measure). Work files go to a temporary directory on the disk
# (BENCH_DIR, default /var/tmp), not to a memory file system.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/large_image_setup.sh
runs=${BENCH_RUNS:-5}

scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target ldrmux >/dev/null
ldrmux=$PWD/build-bench/ldrmux/ldrmux

work=$(mktemp -d -p "${BENCH_DIR:-/var/tmp}")
trap 'rm -rf "$work"' EXIT
cd "$work"
pack_large_plain_image "$ldrmux" image.img
{ printf 'QVPK'; head -c 2044 /dev/urandom; } > cert.bin
mkdir -p out
image_mib=$(( $(stat -c %s image.img) / 1048576 ))

median() {  # median NAME [hyperfine options and commands]: the medians, one per command
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$1.json" "${@:2}" >/dev/null
  jq -r '.results[].median' "$1.json"
}
peak_mib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'; }

mapfile -t floor < <(median floor "bash -c 'cat image.img > copy.img'" "bash -c 'cat image.img > copy.img && sync copy.img'")
mapfile -t t < <(median commands \
  "$ldrmux unpack --loader image.img --output out" \
  "$ldrmux change_ver --loader image.img --loader_ver 2.0" \
  "$ldrmux ins_cert --loader image.img --cert cert.bin")
mapfile -t d < <(median del --prepare "$ldrmux ins_cert --loader image.img --cert cert.bin" \
  "$ldrmux del_cert --loader image.img")

"$ldrmux" ins_cert --loader image.img --cert cert.bin >/dev/null
rss_del=$(peak_mib "$ldrmux" del_cert --loader image.img)
rss_unpack=$(peak_mib "$ldrmux" unpack --loader image.img --output out)
rss_ver=$(peak_mib "$ldrmux" change_ver --loader image.img --loader_ver 2.1)
rss_ins=$(peak_mib "$ldrmux" ins_cert --loader image.img --cert cert.bin)
rss_cat=$(peak_mib bash -c 'cat image.img > copy.img')

row() {  # row WHAT SECONDS RSS
  awk -v w="$1" -v a="$2" -v c="${floor[0]}" -v s="${floor[1]}" -v r="$3" \
    'BEGIN { printf "| %s | %.0f ms | %.2f | %.2f | %s MiB |\n", w, a * 1000, a / c, a / s, r }'
}
echo "### Whole-image commands on a $image_mib MiB image (hyperfine, median of $runs runs)"
echo
awk -v c="${floor[0]}" -v s="${floor[1]}" 'BEGIN { printf "Floors: `cat IMAGE > COPY` %.0f ms; with `sync COPY` %.0f ms.\n", c * 1000, s * 1000 }'
echo
echo "| Command | Median | Ratio to cat | Ratio to cat + sync | Peak resident memory |"
echo "|---|---|---|---|---|"
row unpack "${t[0]}" "$rss_unpack"
row change_ver "${t[1]}" "$rss_ver"
row ins_cert "${t[2]}" "$rss_ins"
row "del_cert (after an ins_cert)" "${d[0]}" "$rss_del"
echo "| cat IMAGE > COPY | | | | $rss_cat MiB |"
