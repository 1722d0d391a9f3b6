#!/usr/bin/env bash
# Writes the example stage files: small deterministic stand-ins for a board's boot stages
# (a memory initialisation stage, a USB download stage and two loader stages), made by this
# project, so that packing can be tried without any real firmware.
set -euo pipefail
cd "$(dirname "$0")/stages"
stage() {  # stage FILE SIZE TEXT: TEXT repeated and cut to SIZE bytes
  local file=$1 size=$2 text=$3
  head -c "$size" < <(yes "$text") > "$file"
}
stage ddr_init.v1.bin 6000 "example memory initialisation stage"
stage usbplug.bin 9000 "example usb download stage"
stage flash_data.bin 3000 "example loader stage: flash data"
stage flash_boot.bin 20000 "example loader stage: flash boot"
