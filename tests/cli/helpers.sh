# Helpers for the setup scripts of the command-line cases, which source this file:
#   . "$CLI_CASES/helpers.sh"
# Everything here is plain bash and coreutils (and iconv, which every Debian has), so that cases can
# be made on any build machine.

# stage FILE SIZE TEXT: a stage file of SIZE bytes, TEXT repeated.
stage() {
  head -c "$2" < <(yes "$3") >"$1"
}

# example_stages: the four stage files most cases start from (a 471, a 472 and two loader stages).
example_stages() {
  stage ddr.v2.bin 100 "memory initialisation"
  stage usbplug.bin 3000 "usb download"
  stage flash_data.bin 3000 "flash data"
  stage flash_boot.bin 1000 "flash boot"
}

# example_job_text: the text of a job file that packs the example stages into out.img.
example_job_text() {
  cat <<'INI'
[CHIP_NAME]
NAME = QV7085
[VERSION]
MAJOR = 1
MINOR = 32
[CODE471_OPTION]
NUM = 1
Path1 = ddr.v2.bin
[CODE472_OPTION]
NUM = 1
Path1 = usbplug.bin
[LOADER_OPTION]
NUM = 2
FlashData = flash_data.bin
FlashBoot = flash_boot.bin
[OUTPUT]
PATH = out.img
[FLAG]
RC4_OFF = false
471_RC4_OFF = true
INI
}

# example_image FILE [OPTION...]: the example stages packed into FILE, with any further pack options.
example_image() {
  local file=$1
  shift
  ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.v2.bin --entry_472 usbplug.bin \
    --entry_loader flash_data.bin flash_boot.bin "$@" --output "$file" >/dev/null
}

# same_named_stages_image FILE: two 471 stages that pack names alike (ddr.bin and ddr.v2.bin are
# both "ddr") and a loader stage, packed into FILE.
same_named_stages_image() {
  stage ddr.bin 100 "first memory initialisation"
  stage ddr.v2.bin 3000 "second memory initialisation"
  stage flash_data.bin 3000 "flash data"
  ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin ddr.v2.bin \
    --entry_loader flash_data.bin --output "$1" >/dev/null
}

# described_image FILE: an image with every kind of stage and both ID blocks, the stages of
# distinct sizes and not enciphered, for the cases that describe an image.
described_image() {
  stage ddr.bin 3000 "memory initialisation"
  stage usbplug.bin 5000 "usb download"
  stage fd.bin 4000 "flash data"
  stage fb.bin 2048 "flash boot"
  ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin --entry_472 usbplug.bin --entry_loader fd.bin fb.bin \
    --create_head --rc4_471_off --rc4_off --output "$1" >/dev/null
}

# hex_bytes HEX: writes the bytes that HEX (pairs of hexadecimal digits) spells.
hex_bytes() {
  printf "$(sed 's/../\\x&/g' <<<"$1")"
}

# le16 / le32 NUMBER: NUMBER as little-endian hexadecimal digits.
le16() { printf '%04x' "$1" | sed -E 's/(..)(..)/\2\1/'; }
le32() { printf '%08x' "$1" | sed -E 's/(..)(..)(..)(..)/\4\3\2\1/'; }

# put_bytes FILE OFFSET HEX: overwrites the bytes at OFFSET.
put_bytes() {
  hex_bytes "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# renew_crc FILE: replaces the last 4 bytes with the CRC-32 of the bytes before them (the trailer
# of gzip holds the standard CRC-32, little-endian, as a loader image does).
renew_crc() {
  local body
  body=$(mktemp)
  head -c -4 "$1" >"$body"
  { cat "$body"; gzip -c <"$body" | tail -c 8 | head -c 4; } >"$1"
  rm -f "$body"
}

# plain_image FILE NAME...: an image with one empty 471 stage per NAME, stored plain (rc4_471_flag 1),
# so that any name, also one pack would never write, can be put into an image.
plain_image() {
  local file=$1
  shift
  local table=$((102 + 57 * $#)) name units
  {
    # tag "BOOT", head size, version 1.32, format version, release 2023-11-14 22:13:20, chip
    hex_bytes "424f4f54$(le16 102)$(le32 0x0120)$(le32 0x01000000)e7070b0e160d14$(le32 0x51)"
    # counts, offsets and entry sizes of the three kinds, sign flag, rc4 flag, rc4_471 flag
    hex_bytes "$(printf '%02x' $#)$(le32 102)39""00$(le32 "$table")39""00$(le32 "$table")39""000001"
    head -c 56 /dev/zero
    for name in "$@"; do
      units=$(printf '%s' "$name" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n')
      units=$units$(printf '%080d' 0)
      hex_bytes "39$(le32 1)${units:0:80}$(le32 "$table")$(le32 0)$(le32 0)"
    done
    head -c 4 /dev/zero
  } >"$file"
  renew_crc "$file"
}

# cert FILE: a certificate file: "QVPK" and 2044 more bytes.
cert() {
  { printf 'QVPK'; head -c 2044 < <(yes "example certificate"); } >"$1"
}

# compared_images: the example stages packed twice, into plain.img with the 471 and 472 stages
# stored plain and into changed.img enciphered, with one byte of FlashBoot changed and a third
# loader stage.
compared_images() {
  example_stages
  example_image plain.img --rc4_471_off
  put_bytes flash_boot.bin 10 "58"
  stage flash_head.bin 500 "flash head"
  ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.v2.bin --entry_472 usbplug.bin \
    --entry_loader flash_data.bin flash_boot.bin flash_head.bin --output changed.img >/dev/null
}
