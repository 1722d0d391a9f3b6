. "$CLI_CASES/helpers.sh"
printf 'CMDLINE:mtdparts=nand0:0x100@0x100(\001x\303\251)lk\n' >control.txt
