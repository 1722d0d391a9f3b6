. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(uboot),0x800000@0x1000(system),-(userdata)'
