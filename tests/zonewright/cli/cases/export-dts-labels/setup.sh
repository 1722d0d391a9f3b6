. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(a\b),0x800(名字),0x800(say"hi")'
