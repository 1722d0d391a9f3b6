. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(uboot),0x0(new),-(data),0x800(学习),bogus'
