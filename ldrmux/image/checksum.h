#pragma once
// The image's checksum, a CRC-32 computed by the checksum and cipher module. Below the image
// format: the format's checks and every writer use it, and it knows nothing of images.
#include <cstdint>
#include <span>

namespace ldr {

// The checksum of `data`, continuing from `init` (the checksum of the bytes before it).
std::uint32_t do_crc32(std::span<const std::uint8_t> data, std::uint32_t init = 0);

// The checksum of a followed by b, from `first` (a's) and `second` (b's, computed from 0) and the
// length of b, without reading them again.
std::uint32_t do_crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

}  // namespace ldr
