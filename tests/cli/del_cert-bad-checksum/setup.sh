. "$CLI_CASES/helpers.sh"
stage ddr.bin 100 "memory initialisation"
stage flash_data.bin 3000 "flash data"
stage flash_boot.bin 1000 "flash boot"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin --entry_loader flash_data.bin flash_boot.bin \
  --create_head --output in.img >/dev/null
put_bytes in.img $(($(stat -c %s in.img) - 1)) ff   # the checksum's last byte
