#!/usr/bin/env bash
# The main job on the bundled examples: installs what is missing, builds both programs, packs the
# example stages into loader images (plain, with created ID blocks, and from the example job file),
# unpacks them again (one with the job that packs it back) and describes one with info. Everything it writes goes to out/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh programs
cmake --preset demo >/dev/null
cmake --build --preset demo

ldrmux=build/ldrmux/ldrmux
rm -rf out && mkdir -p out/stages out/unpacked out/unpacked-with-heads
cp examples/stages/*.bin out/stages/   # --create_head writes its ID blocks next to the stages

step() { printf '\n$ %s\n' "$*"; "$@"; }

step "$ldrmux" pack --chip QV7085 --loader_ver 1.32 \
  --entry_471 out/stages/ddr_init.v1.bin --entry_472 out/stages/usbplug.bin \
  --entry_loader out/stages/flash_data.bin out/stages/flash_boot.bin \
  --output out/loader.img
step "$ldrmux" unpack --loader out/loader.img --output out/unpacked

step "$ldrmux" pack --chip QV7085 --loader_ver 1.32 \
  --entry_471 out/stages/ddr_init.v1.bin --entry_472 out/stages/usbplug.bin \
  --entry_loader out/stages/flash_data.bin out/stages/flash_boot.bin \
  --create_head --hash_type sha512 --output out/loader-with-heads.img
# With the job file that packs the unpacked stages again, checked in memory; then packed and compared.
step "$ldrmux" unpack --loader out/loader-with-heads.img --output out/unpacked-with-heads \
  --repack_job out/unpacked-with-heads/repack.ini
step "$ldrmux" out/unpacked-with-heads/repack.ini
step cmp out/unpacked-with-heads/loader-with-heads.img out/loader-with-heads.img
step "$ldrmux" info --loader out/loader-with-heads.img
step "$ldrmux" info --loader out/loader-with-heads.img --json

step "$ldrmux" examples/build.ini

# Every stage comes back as packed, zero-filled to a multiple of 2048 bytes.
for pair in ddr_init.v1.bin:ddr_init.bin usbplug.bin:usbplug.bin flash_data.bin:FlashData.bin flash_boot.bin:FlashBoot.bin; do
  packed=out/stages/${pair%%:*} unpacked=out/unpacked/${pair##*:}
  cmp -s -n "$(stat -c %s "$packed")" "$packed" "$unpacked" || { echo "round trip differs: $unpacked" >&2; exit 1; }
done
printf '\nround trip ok: every unpacked stage in out/unpacked equals its stage file, zero-filled\n'
ls -l out/*.img out/unpacked out/unpacked-with-heads
printf '\nzonewright is built too; open the example parameter file with:\n  build/zonewright/zonewright examples/parameter.txt\n'
