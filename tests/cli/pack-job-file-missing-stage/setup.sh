. "$CLI_CASES/helpers.sh"
example_stages
cat >BUILD.INI <<'INI'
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
NUM = 1
FlashData = nothing.bin
[OUTPUT]
PATH = out.img
INI
