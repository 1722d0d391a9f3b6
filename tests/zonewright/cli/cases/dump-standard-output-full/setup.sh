. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x2000@0x2000(uboot)ro,0x800(trust),0x400,2K(system)lkslc,-(userdata)' quiet rootwait
