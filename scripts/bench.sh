#!/usr/bin/env bash
# Benchmarks of ldrmux, each against its floor measured side by side in the same run:
#   functions (Google Benchmark): rc4 vs OpenSSL's RC4, per-sector encipherment vs a memory copy,
#     crc32 vs libdeflate, ID block digests vs OpenSSL's digest alone;
#   commands (hyperfine): pack and unpack of three 64 MiB loader stages vs cp of the same bytes
#     (pack also vs the same copy synced),
#     a 64 MiB 471 stage with and without --rc4_471_off, --create_head with SHA-256 and SHA-512,
#     a small pack vs /bin/true; peak memory of the large pack and unpack.
# Prints a Markdown table (medians; ratio = command / floor). Work files go to a temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-10}

scripts/install-deps.sh
cmake --preset build-bench >/dev/null
cmake --build build-bench --target ldrmux ldrmux_micro_bench >/dev/null
ldrmux=$PWD/build-bench/ldrmux/ldrmux

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mb() { head -c "$(($1 * 1048576))" /dev/urandom > "$work/$2"; }
kb() { head -c "$(($1 * 1024))" /dev/urandom > "$work/$2"; }
mb 64 l1.bin; mb 64 l2.bin; mb 64 l3.bin; kb 4 ddr.bin; mb 64 big471.bin
mb 15 h471.bin; mb 15 h472.bin; mb 15 hl1.bin; mb 15 hl2.bin
kb 100 s1.bin; kb 200 s2.bin; kb 300 s3.bin
cat "$work/l1.bin" "$work/l2.bin" "$work/l3.bin" > "$work/stages.bin"
pack="$ldrmux pack --chip QV7085 --loader_ver 1.32"

# hyperfine NAME COMMAND... : median seconds of each command, one per line
median() {
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/$1.json" "${@:2}" >/dev/null
  jq -r '.results[].median' "$work/$1.json"
}
rows=()
row() {  # row WHAT FLOOR_NAME SECONDS FLOOR_SECONDS
  rows+=("$(awk -v w="$1" -v f="$2" -v a="$3" -v b="$4" 'BEGIN { printf "| %s | %.1f ms | %s | %.1f ms | %.2f |", w, a * 1000, f, b * 1000, a / b }')")
}
pair() {  # pair WHAT FLOOR_NAME COMMAND FLOOR_COMMAND
  mapfile -t t < <(median "$1" "$3" "$4")
  row "$1" "$2" "${t[0]}" "${t[1]}"
}

cd "$work"
pair "pack, three 64 MiB loader stages" "cp of the 192 MiB" \
  "$pack --entry_471 ddr.bin --entry_loader l1.bin l2.bin l3.bin --output big.img" "cp stages.bin copy.bin"
# A new image replaces an old one only once it is complete on disk, so pack syncs it; the same
# copy synced is the floor that does that too. (Unpack's stage files are outputs made again by the
# same command: they are not synced, as cp does not.)
pair "pack, three 64 MiB loader stages" "the same copy, synced (dd conv=fsync)" \
  "$pack --entry_471 ddr.bin --entry_loader l1.bin l2.bin l3.bin --output big.img" \
  "dd if=stages.bin of=copy.bin bs=1M conv=fsync status=none"
mkdir -p out
pair "unpack of that image" "cp of the image" "$ldrmux unpack --loader big.img --output out" "cp big.img copy.img"
pair "pack, 64 MiB 471 stage, enciphered" "the same with --rc4_471_off" \
  "$pack --entry_471 big471.bin --entry_loader ddr.bin --output 471.img" \
  "$pack --entry_471 big471.bin --entry_loader ddr.bin --rc4_471_off --output 471plain.img"
pair "pack --create_head, SHA-512, four 15 MiB stages" "the same with SHA-256" \
  "$pack --entry_471 h471.bin --entry_472 h472.bin --entry_loader hl1.bin hl2.bin --create_head --hash_type sha512 --output h.img" \
  "$pack --entry_471 h471.bin --entry_472 h472.bin --entry_loader hl1.bin hl2.bin --create_head --output h.img"
pair "pack, stages of 100, 200 and 300 KB" "/bin/true" \
  "$pack --entry_471 s1.bin --entry_loader s2.bin s3.bin --output small.img" "/bin/true"
cd - >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
cd "$work"
pack_rss=$(peak $pack --entry_471 ddr.bin --entry_loader l1.bin l2.bin l3.bin --output big.img)
unpack_rss=$(peak "$ldrmux" unpack --loader big.img --output out)
cd - >/dev/null

echo "### Whole commands (hyperfine, median of $runs runs)"
echo
echo "| Command | Median | Floor | Floor median | Ratio |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "### Peak memory (maximum resident set)"
echo
echo "| Command | Peak | Limit set for it |"
echo "|---|---|---|"
echo "| pack, three 64 MiB loader stages | $((pack_rss / 1024)) MiB | largest stage + 16 MiB = 80 MiB |"
echo "| unpack of that image | $((unpack_rss / 1024)) MiB | image + 16 MiB = 208 MiB |"
echo
echo "### Functions (Google Benchmark, median of 5 repetitions over 64 MiB)"
echo
build-bench/bench/ldrmux_micro_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json 2>/dev/null > "$work/micro.json"
speed() { jq -r --arg n "$1" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median") | .bytes_per_second' "$work/micro.json"; }
echo "| Function | Speed | Measured against | Its speed | Ratio |"
echo "|---|---|---|---|---|"
fn_row() {  # WHAT RUN_NAME FLOOR_WHAT FLOOR_RUN_NAME
  local a b
  a=$(speed "$2"); b=$(speed "$4")
  awk -v w="$1" -v f="$3" -v a="$a" -v b="$b" 'BEGIN { printf "| %s | %.2f GB/s | %s | %.2f GB/s | %.2f |\n", w, a / 1e9, f, b / 1e9, b / a }'
}
fn_row "rc4, one call over 64 MiB" "rc4_module/min_time:1.000" "OpenSSL EVP RC4" "rc4_openssl/min_time:1.000"
fn_row "per-sector encipherment" "rc4_per_sector/min_time:1.000" "memcpy" "memory_copy/min_time:1.000"
fn_row "crc32 of the module" "crc32_module/min_time:1.000" "libdeflate_crc32 directly" "crc32_libdeflate/min_time:1.000"
fn_row "ID block, SHA-256, two 15 MiB images" "idblock/1/min_time:1.000" "OpenSSL SHA-256 alone" "digest_openssl/1/min_time:1.000"
fn_row "ID block, SHA-512, two 15 MiB images" "idblock/2/min_time:1.000" "OpenSSL SHA-512 alone" "digest_openssl/2/min_time:1.000"
echo
echo "Ratios: command time / floor time; for functions, floor speed / our speed (below 1: faster than the floor)."
