#include "checksum.h"

#include "qv_mod.h"

namespace ldr {

std::uint32_t do_crc32(std::span<const std::uint8_t> data, std::uint32_t init) {
  return ::crc32(data.data(), data.size(), init);
}

}  // namespace ldr
