. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x20@0x0(loader),-(data)'
