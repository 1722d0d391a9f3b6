. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x2000@0x2000(uboot)ro,0x800(trust),0x400@0x5000(misc),0x2000(system)lkslc,-(userdata)' quiet rootwait
