. "$CLI_CASES/helpers.sh"
# A stage name of wide (two-column) characters: the table stays aligned on a terminal.
stage 内存初始化.bin 100 "memory initialisation"
stage usbplug.bin 3000 "usb download"
stage flash_data.bin 3000 "flash data"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 内存初始化.bin --entry_472 usbplug.bin \
  --entry_loader flash_data.bin --output in.img >/dev/null
