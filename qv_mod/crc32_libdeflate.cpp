/*
 * Provides crc32_update through libdeflate, whose function takes the arguments in the same order.
 */
#include <libdeflate.h>

#include "crc32_backend.h"

namespace qv_mod {

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t len) {
  return libdeflate_crc32(crc, data, len);
}

}  // namespace qv_mod
