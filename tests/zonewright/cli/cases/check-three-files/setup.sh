. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x2000@0x2000(uboot)ro,0x800(trust),0x400@0x5000(misc),0x2000(system)lkslc,-(userdata)' quiet rootwait
parameter other.txt '0x800@0x800(uboot),0x0(empty),-(data)'
cp parameter.txt third.txt
