. "$CLI_CASES/helpers.sh"
stage ddr.v2.bin 100 "memory initialisation"
stage usbplug.bin 3000 "usb download"
stage flash_data.bin 3000 "flash data"
stage flash_boot.bin 1000 "flash boot"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.v2.bin --entry_472 usbplug.bin \
  --entry_loader flash_data.bin flash_boot.bin --output in.img >/dev/null
