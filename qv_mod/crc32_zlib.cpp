#include <zlib.h>

#include "crc32_backend.h"

namespace qv_mod {

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t len) {
  // crc32_z takes the whole length (plain crc32 only 32 bits of it).
  return static_cast<std::uint32_t>(::crc32_z(crc, data, len));
}

}  // namespace qv_mod
