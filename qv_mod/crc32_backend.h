#pragma once
// The CRC-32 under the module's crc32, from the platform's library (see cmake/platform.cmake).
#include <cstddef>
#include <cstdint>

namespace qv_mod {

// The standard CRC-32 of `len` bytes continuing from `crc` (0 to start).
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t len);

}  // namespace qv_mod
