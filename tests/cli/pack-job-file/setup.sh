. "$CLI_CASES/helpers.sh"
example_stages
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
