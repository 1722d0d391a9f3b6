. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img
# The 472 stage made to begin inside the 471 stage (offset 330 + 1024): refused before any file is
# written, naming both.
put_bytes in.img 204 "$(le32 1354)"
renew_crc in.img
mkdir out
