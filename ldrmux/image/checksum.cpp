/*
 * Hands both checksum calls on to the module's global functions, passing a span as pointer and
 * length.
 */
#include "checksum.h"

#include "qv_mod.h"

namespace ldr {

std::uint32_t do_crc32(std::span<const std::uint8_t> data, std::uint32_t init) {
  return ::crc32(data.data(), data.size(), init);
}

std::uint32_t do_crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
  return ::crc32_combine(first, second, second_size);
}

}  // namespace ldr
