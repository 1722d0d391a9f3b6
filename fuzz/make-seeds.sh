#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets from the project's own tools and examples:
# small packed images, job files and parameter files. Run from the project root after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
ldrmux=${LDRMUX:-build/ldrmux/ldrmux}
corpus=fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p $corpus/image_unpack $corpus/image_edit $corpus/job_file $corpus/parameter_file $corpus/integer_text

printf 'ddr' > "$tmp/ddr.bin"; printf 'usb' > "$tmp/usb.bin"
printf 'data' > "$tmp/data.bin"; printf 'boot' > "$tmp/boot.bin"; printf 'head' > "$tmp/head.bin"
pack() { "$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 "$tmp/ddr.bin" "$@" >/dev/null; }
pack --entry_loader "$tmp/data.bin" "$tmp/boot.bin" --output "$tmp/boot.img"
pack --entry_472 "$tmp/usb.bin" --entry_loader "$tmp/data.bin" "$tmp/boot.bin" "$tmp/head.bin" --rc4_471_off --output "$tmp/ldr.img"
pack --entry_loader "$tmp/data.bin" --create_head --keep_cert --output "$tmp/heads.img"
head -c 2048 /dev/zero | tr '\0' 'c' | sed 's/^cccc/QVPK/' > "$tmp/cert.bin"
cp "$tmp/ldr.img" "$tmp/ldr-cert.img"; "$ldrmux" ins_cert --loader "$tmp/ldr-cert.img" --cert "$tmp/cert.bin" >/dev/null

# The unpack target takes an image as it is when its first byte is 0, else appends a checksum.
for img in boot ldr heads ldr-cert; do
  { printf '\0'; cat "$tmp/$img.img"; } > $corpus/image_unpack/$img
  head -c -4 "$tmp/$img.img" > $corpus/image_unpack/$img-body
  # The edit target: the first byte picks the operation (0 insert, 1 remove, 2 version), then the body.
  for op in 0 1 2; do { printf "\\x0$op"; head -c -4 "$tmp/$img.img"; } > $corpus/image_edit/$img-$op; done
done

cp examples/build.ini $corpus/job_file/example.ini
cat > $corpus/job_file/full.ini <<'INI'
[DEFAULT]
base = stages
[CHIP_NAME]
NAME = QVru
[VERSION]
MAJOR = 2
MINOR: 5
[CODE471_OPTION]
NUM = +2
Path1 = %(base)s/ddr.bin
Path2 = %(base)s/100%%.bin
[CODE472_OPTION]
NUM = 0
[LOADER_OPTION]
NUM = -1
FlashBoot = boot.bin
  continued
[OUTPUT]
PATH = out.img
[FLAG]
RC4_OFF = FALSE
471_RC4_OFF = True
[SYSTEM]
NEWIDB = on
KEEPCERT = 0
HASHTYPE = SHA512
INI

cp examples/parameter.txt $corpus/parameter_file/example.txt
printf 'CMDLINE:mtdparts=dev:0x800@0x800(uboot),-@0x1000(userdata)\n' > $corpus/parameter_file/grow
printf 'FIRMWARE_VER:1.0\r\nCMDLINE: console=ttyS0 mtdparts=dev:0x401@0x800(a), 0x400@0xc00(b),0x400@0x2000(c) rootwait\r\n# CMDLINE:mtdparts=x:1@2(z)\r\ncmdline:MTDPARTS=d2:-@0(all)\r\n' > $corpus/parameter_file/mixed
printf 'CMDLINE:mtdparts=dev:-@0(a),0x10@0x20(b)\n' > $corpus/parameter_file/grow-first

for t in 0 -12 +0x1F 0o17 0B1_0 1_000 '  42 ' '０x１' 0x_ff 9223372036854775807 -9223372036854775808; do
  printf '%s' "$t" > "$corpus/integer_text/$(printf '%s' "$t" | md5sum | cut -c1-8)"
done
echo "seed corpora written to $corpus"
