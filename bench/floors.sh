#!/usr/bin/env bash
# ldrmux and zonewright against their floors, each pair in the same rounds: the module's RC4 against
# OpenSSL's (legacy provider), info against reading the image, an enciphered 471 pack against the
# same pack plain, unpack against copying the image, change_ver, ins_cert and del_cert against the
# copy and replacement a durable edit has to make, zonewright's command line against /bin/true. The commands on a tmpfs (the program's
# own work) and on the disk (BENCH_PLACES, default "/dev/shm /var/tmp").
#
# As the measurements of these machines need (see BENCHMARKS.md beside the project): each round
# runs the command and then its floor, `sync` runs untimed before every timed run, one untimed
# warm-up of each comes first, and the median of the per-round ratios is printed with their spread.
# A command that syncs what it writes (every edit replaces its image durably) is compared on the
# disk with a floor that syncs too; on a tmpfs a sync costs nothing. cat copies a file inside the
# kernel; change_ver is compared with dd, which copies through a buffer, too.
#
# LDRMUX, ZONEWRIGHT and MICRO_BENCH (bench/ldrmux_micro_bench) name the programs to measure; without
# them a Release build is made.
#   BENCH_ROUNDS=9 BENCH_IMAGE_MIB=256 bench/floors.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/large_image_setup.sh
rounds=${BENCH_ROUNDS:-9}
image_mib=${BENCH_IMAGE_MIB:-256}
places=${BENCH_PLACES:-/dev/shm /var/tmp}

if [[ -z "${LDRMUX:-}" || -z "${ZONEWRIGHT:-}" || -z "${MICRO_BENCH:-}" ]]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON >/dev/null
  cmake --build build-bench --target ldrmux zonewright ldrmux_micro_bench >/dev/null
fi
ldrmux=$(realpath "${LDRMUX:-build-bench/ldrmux/ldrmux}")
zonewright=$(realpath "${ZONEWRIGHT:-build-bench/zonewright/zonewright}")
micro_bench=$(realpath "${MICRO_BENCH:-build-bench/bench/ldrmux_micro_bench}")

# RC4 over 64 MiB in place, the module against OpenSSL's EVP RC4: Google Benchmark with the
# repetitions of the two interleaved at random, the median of each and the ratio of the times.
rc4_against_openssl() {
  local json
  json=$("$micro_bench" --benchmark_filter='^rc4_(module|openssl)' --benchmark_repetitions="$rounds" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null)
  jq -r '[.benchmarks[] | select(.aggregate_name == "median") | {(.run_name | sub("/.*"; "")): .real_time}] | add
    | "| rc4, 64 MiB in place | OpenSSL EVP RC4 (legacy provider) | \(.rc4_module | . * 10 | round / 10) ms | \(.rc4_openssl | . * 10 | round / 10) ms | \(.rc4_module / .rc4_openssl | . * 100 | round / 100) |"' <<<"$json"
}


# pair WHAT FLOOR_NAME COMMAND FLOOR: both are shell functions; prints a table row with the medians
# and the median (lowest–highest) of the per-round ratios command / floor.
pair() {
  local what=$1 floor_name=$2 command=$3 floor=$4 a b as=() bs=() ratios=()
  microseconds "$command" >/dev/null
  microseconds "$floor" >/dev/null
  for ((i = 0; i < rounds; i++)); do
    a=$(microseconds "$command")
    b=$(microseconds "$floor")
    as+=("$a") bs+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')")
  done
  local mid=$((rounds / 2 + 1))
  middle() { printf '%s\n' "$@" | sort -g | sed -n "${mid}p"; }
  printf '| %s | %s | %.1f ms | %.1f ms | %s (%s–%s) |\n' "$what" "$floor_name" \
    "$(awk -v t="$(middle "${as[@]}")" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="$(middle "${bs[@]}")" 'BEGIN { print t / 1000 }')" "$(middle "${ratios[@]}")" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)"
}

# The commands and their floors, run in the work directory.
info() { "$ldrmux" info --loader image.img; }
read_image() { cat image.img > /dev/null; }
pack_enciphered() { "$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 s471.bin --entry_loader head.bin --output 471.img; }
pack_plain() { "$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 s471.bin --entry_loader head.bin --rc4_471_off --output 471.img; }
# unpack writes its stage files into a directory of the previous run's files, as cat > COPY overwrites
# the previous copy.
unpack_loaders() { "$ldrmux" unpack --loader image.img --output out; }
unpack_471() { "$ldrmux" unpack --loader 471.img --output out; }
copy_image() { cat image.img > copy.img; }
copy_471_image() { cat 471.img > copy.img; }
change_ver() { "$ldrmux" change_ver --loader image.img --loader_ver 2.0; }
ins_cert() { "$ldrmux" ins_cert --loader image.img --cert cert.bin; }
del_cert() { "$ldrmux" del_cert --loader cert.img; }
restore_cert_image() { cp with_cert.img cert.img; }
replace_image() { cat image.img > new.img && mv new.img image.img; }
# cat copies inside the kernel (copy_file_range) where both files are on one file system; dd copies
# through a buffer of its own, as any program that reads every byte must.
replace_image_through_buffer() { dd if=image.img of=new.img bs=128K status=none && mv new.img image.img; }
replace_image_synced() { cat image.img > new.img && sync new.img && mv new.img image.img; }
replace_cert_image() { cat cert.img > new.img && mv new.img cert.img; }
replace_cert_image_synced() { cat cert.img > new.img && sync new.img && mv new.img cert.img; }
# zonewright's command line starts in about a millisecond: runs of 50 are timed as one.
runs_of_50() { for ((n = 0; n < 50; n++)); do "$@"; done; }
zonewright_version() { runs_of_50 "$zonewright" --version; }
zonewright_help() { runs_of_50 "$zonewright" --help; }
zonewright_check() { runs_of_50 "$zonewright" --check parameter.txt; }
bin_true() { runs_of_50 /bin/true; }

echo "| Command | Floor | Command, median | Floor, median | Ratio, median (lowest–highest) |"
echo "|---|---|---|---|---|"
rc4_against_openssl
for place in $places; do
  work=$(mktemp -d -p "$place")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  where=$([[ $(stat -f -c %T .) == tmpfs ]] && echo "tmpfs" || echo "disk")
  # An image of two loader stages of half the size each, then the FlashHead stage (the third
  # loader stage takes that name).
  stage_bytes=$((image_mib * 1048576 / 2))
  for i in 1 3; do head -c "$stage_bytes" /dev/urandom > "l$i.bin"; done
  head -c 2048 /dev/urandom > head.bin
  { printf 'QVPK'; head -c 2044 /dev/urandom; } > cert.bin
  "$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 head.bin --entry_loader l1.bin l3.bin head.bin \
    --output image.img >/dev/null
  cp image.img with_cert.img
  "$ldrmux" ins_cert --loader with_cert.img --cert cert.bin >/dev/null
  rm -f l1.bin l3.bin
  head -c $((64 * 1048576)) /dev/urandom > s471.bin
  printf 'CMDLINE:mtdparts=qv_nand:%s\n' "$(for ((p = 0; p < 64; p++)); do
    printf '%s0x00002000@0x%08x(p%d)' "$([[ $p == 0 ]] || echo ,)" $((0x2000 + p * 0x2000)) "$p"; done)" > parameter.txt

  size="$image_mib MiB"
  pair "info, $size ($where)" "cat IMAGE > /dev/null" info read_image
  pair "pack, 64 MiB 471 stage enciphered ($where)" "the same pack with --rc4_471_off" pack_enciphered pack_plain
  mkdir -p out
  pair "unpack, $size of loader stages ($where)" "cat IMAGE > COPY" unpack_loaders copy_image
  pack_enciphered >/dev/null
  pair "unpack, 64 MiB 471 stage enciphered ($where)" "cat IMAGE > COPY" unpack_471 copy_471_image
  if [[ $where == tmpfs ]]; then
    pair "change_ver, $size ($where)" "cat IMAGE > NEW && mv" change_ver replace_image
    pair "change_ver, $size ($where)" "dd if=IMAGE of=NEW bs=128K && mv" change_ver replace_image_through_buffer
    pair "ins_cert, $size ($where)" "cat IMAGE > NEW && mv" ins_cert replace_image
    prepare=restore_cert_image pair "del_cert, $size ($where)" "cat IMAGE > NEW && mv" del_cert replace_cert_image
    pair "zonewright --version, 50 runs" "/bin/true, 50 runs" zonewright_version bin_true
    pair "zonewright --help, 50 runs" "/bin/true, 50 runs" zonewright_help bin_true
    pair "zonewright --check of 64 rows, 50 runs" "/bin/true, 50 runs" zonewright_check bin_true
  else
    pair "change_ver, $size ($where)" "cat IMAGE > NEW && sync NEW && mv" change_ver replace_image_synced
    pair "ins_cert, $size ($where)" "cat IMAGE > NEW && sync NEW && mv" ins_cert replace_image_synced
    prepare=restore_cert_image pair "del_cert, $size ($where)" "cat IMAGE > NEW && sync NEW && mv" del_cert \
      replace_cert_image_synced
  fi
  cd /
  rm -rf "$work"
done
