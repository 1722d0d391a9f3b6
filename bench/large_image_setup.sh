# Sourced by the benchmarks of whole commands.

# microseconds COMMAND...: the wall time of one run, after `prepare` (when set) and a sync, untimed.
microseconds() {
  "${prepare:-true}"
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# pack_large_plain_image LDRMUX FILE: an image of 1 GiB whose
# big 471 stage is stored plain (so that reading and writing are measured, not the cipher), and the
# stage files a.bin and head.bin that further images of a benchmark may use.
pack_large_plain_image() {
  head -c $((1024 * 1048576 - 3 * 2048 - 4096)) /dev/urandom > big.bin
  head -c 2048 /dev/urandom > a.bin
  head -c 2048 /dev/urandom > head.bin
  "$1" pack --chip QV7085 --loader_ver 1.32 --entry_471 a.bin big.bin --entry_loader a.bin a.bin head.bin \
    --rc4_471_off --output "$2" >/dev/null
  rm -f big.bin
}
