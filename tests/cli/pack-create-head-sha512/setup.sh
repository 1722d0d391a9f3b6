. "$CLI_CASES/helpers.sh"
stage ddr.v2.bin 100 "memory initialisation"
stage usbplug.bin 3000 "usb download"
stage flash_data.bin 3000 "flash data"
stage flash_boot.bin 1000 "flash boot"
mkdir loaders
mv flash_data.bin flash_boot.bin loaders/
