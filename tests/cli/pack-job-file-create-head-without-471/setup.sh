. "$CLI_CASES/helpers.sh"
example_stages
cat >BUILD.INI <<'INI'
[CHIP_NAME]
NAME = QV7085
[VERSION]
MAJOR = 1
MINOR = 32
[CODE471_OPTION]
NUM = 0
[CODE472_OPTION]
NUM = 1
Path1 = usbplug.bin
[LOADER_OPTION]
NUM = 1
FlashData = flash_data.bin
FlashBoot = flash_boot.bin
[OUTPUT]
PATH = out.img
[SYSTEM]
NEWIDB = true
INI
