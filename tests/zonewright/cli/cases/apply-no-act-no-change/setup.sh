. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x2000@0x2000(uboot)ro,0x800(trust),0x400@0x5000(misc),0x2000(system)lkslc,-(userdata)' quiet rootwait
cat >layout.txt <<'LAYOUT'
zonewright-layout: 1
device: qv-emmc
unit: sectors
mtd0: start=0x2000, size=0x2000, name="uboot", flags=ro
mtd1: start=0x4000, size=0x800, name="trust"
hidden: start=0x4800, size=0x800, name=""
mtd2: start=0x5000, size=0x400, name="misc"
mtd3: start=0x5400, size=0x2000, name="system", flags=lk,slc
mtd4: start=0x7400, size=-, name="userdata:grow"
LAYOUT
