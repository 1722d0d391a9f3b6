# The release time and with it the checksum change from run to run.
. "$CLI_CASES/helpers.sh"
put_bytes out.img 14 00000000000000
put_bytes out.img $(($(stat -c %s out.img) - 4)) 00000000
