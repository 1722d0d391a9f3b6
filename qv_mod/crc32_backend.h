#pragma once
// The CRC-32 under the module's crc32, from the platform's library (see cmake/platform.cmake).
#include <cstddef>
#include <cstdint>

namespace qv_mod {

// The standard CRC-32 of `len` bytes continuing from `crc` (0 to start).
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t len);

// The standard CRC-32 of a followed by b, from `first` (of a), `second` (of b) and b's length
// (crc32_combine.cpp, the same for every library).
std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_len);

}  // namespace qv_mod
