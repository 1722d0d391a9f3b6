. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(uboot),bogus,-(data)'
