#pragma once
// The image's checksum, a CRC-32 computed by the checksum and cipher module. Below the image
// format: the format's checks and every writer use it, and it knows nothing of images.
#include <cstdint>
#include <span>

namespace ldr {

// The checksum of `data`, continuing from `init` (the checksum of the bytes before it).
std::uint32_t do_crc32(std::span<const std::uint8_t> data, std::uint32_t init = 0);

}  // namespace ldr
