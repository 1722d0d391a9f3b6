. "$CLI_CASES/helpers.sh"
stage 内存初始化.bin 100 "memory initialisation"
stage 下载.bin 3000 "usb download"
stage 数据.bin 3000 "flash data"
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 内存初始化.bin --entry_472 下载.bin \
  --entry_loader 数据.bin --output 镜像.img >/dev/null
mkdir 输出
