. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(uboot)ro,0x400@0x1000(a"b\\c),-@0x2000(data)' rootwait
