. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(a),0x800@0xc00(b)'
