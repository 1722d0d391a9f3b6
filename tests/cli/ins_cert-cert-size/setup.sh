. "$CLI_CASES/helpers.sh"
stage ddr.bin 100 "memory initialisation"
stage flash_data.bin 3000 "flash data"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin --entry_loader flash_data.bin --create_head \
  --output in.img >/dev/null
cert ca.cert
head -c 2047 ca.cert >short.cert             # one byte short of a certificate
