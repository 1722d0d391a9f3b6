# Helpers for the setup and after scripts of zonewright's command-line cases, which source this file:
#   . "$CLI_CASES/helpers.sh"

# parameter FILE LIST [ARGUMENT...]: a parameter file whose CMDLINE line holds LIST as the partition
# list of device qv-emmc, followed by further kernel arguments.
parameter() {
  local file=$1 list=$2
  shift 2
  {
    echo "FIRMWARE_VER:6.0.1"
    echo "MACHINE_MODEL:QV3288-EVB"
    printf 'CMDLINE:console=ttyS2,115200n8 mtdparts=qv-emmc:%s' "$list"
    if [ $# -gt 0 ]; then printf ' %s' "$*"; fi
    echo
  } >"$file"
}

# image FILE SIZE: a file of SIZE bytes.
image() {
  head -c "$2" /dev/zero >"$1"
}

# compile_node TREE: the node on the case's standard output, inside the node of a flash device in a
# minimal tree, compiled to TREE (a .dtb); dtc must take it without a warning.
compile_node() {
  {
    printf '/dts-v1/;\n\n/ {\n\t#address-cells = <1>;\n\t#size-cells = <1>;\n\n'
    printf '\tflash {\n\t\tcompatible = "jedec,spi-nor";\n\n'
    sed 's/^./\t\t&/' "$CASE_STDOUT"
    printf '\t};\n};\n'
  } >tree.dts
  dtc -I dts -O dtb -o "$1" tree.dts 2>dtc.log
  if [ -s dtc.log ]; then
    cat dtc.log
    return 1
  fi
}

# expect_property TREE PARTITION PROPERTY TYPE VALUE: a property of a partition's node, as fdtget
# reads it with TYPE (s: string, x: hexadecimal cells).
expect_property() {
  local got
  got=$(fdtget -t "$4" "$1" "/flash/partitions/$2" "$3")
  if [ "$got" != "$5" ]; then
    echo "$2 $3: expected '$5', got '$got'"
    return 1
  fi
}

# layout_script FILE: the layout script of the list most cases use,
# 0x2000@0x2000(uboot)ro,0x800(trust),0x400@0x5000(misc),0x2000(system)lkslc,-(userdata), as --dump
# writes it.
layout_script() {
  cat >"$1" <<'LAYOUT'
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
}
