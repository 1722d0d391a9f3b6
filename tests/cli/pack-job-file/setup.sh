. "$CLI_CASES/helpers.sh"
stage ddr.v2.bin 100 "memory initialisation"
stage usbplug.bin 3000 "usb download"
stage flash_data.bin 3000 "flash data"
stage flash_boot.bin 1000 "flash boot"
cat >job.ini <<'INI'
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
