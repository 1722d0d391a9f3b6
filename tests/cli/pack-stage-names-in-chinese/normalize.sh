# The release time and with it the checksum change from run to run.
. "$CLI_CASES/helpers.sh"
put_bytes 镜像.img 14 00000000000000
put_bytes 镜像.img $(($(stat -c %s 镜像.img) - 4)) 00000000
