. "$CLI_CASES/helpers.sh"
example_stages
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.v2.bin --entry_loader flash_data.bin \
  --output in.img >/dev/null
mkdir out
