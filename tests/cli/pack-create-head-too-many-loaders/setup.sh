. "$CLI_CASES/helpers.sh"
stage ddr.bin 100 "memory initialisation"
stage a.bin 1 a
stage b.bin 1 b
stage c.bin 1 c
