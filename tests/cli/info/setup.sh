. "$CLI_CASES/helpers.sh"
stage ddr.bin 3000 "memory initialisation"
stage usbplug.bin 5000 "usb download"
stage fd.bin 4000 "flash data"
stage fb.bin 2048 "flash boot"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin --entry_472 usbplug.bin --entry_loader fd.bin fb.bin \
  --create_head --rc4_471_off --rc4_off --output in.img >/dev/null
