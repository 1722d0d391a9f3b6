. "$CLI_CASES/helpers.sh"
parameter parameter.txt ''
