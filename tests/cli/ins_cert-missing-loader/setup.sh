. "$CLI_CASES/helpers.sh"
cert ca.cert
