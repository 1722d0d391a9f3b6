. "$CLI_CASES/helpers.sh"
# The same stages packed twice: once with the 471 and 472 stages stored plain and once enciphered,
# with one byte of FlashBoot changed and a third loader stage.
example_stages
example_image plain.img --rc4_471_off
put_bytes flash_boot.bin 10 "58"
stage flash_head.bin 500 "flash head"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.v2.bin --entry_472 usbplug.bin \
  --entry_loader flash_data.bin flash_boot.bin flash_head.bin --output changed.img >/dev/null
