. "$CLI_CASES/helpers.sh"
plain_image full.img ddr
head -c 50 full.img >in.img                 # half a header, then a checksum
head -c 4 /dev/zero >>in.img
renew_crc in.img
rm full.img
mkdir out
