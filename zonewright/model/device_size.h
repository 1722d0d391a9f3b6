#pragma once
// The size of the board's flash device, as the command line (--device-size) and config.json
// (DEVICE_SIZE) give it: bytes, written as the kernel writes sizes.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zonewright {

// A number of bytes as the partition list writes numbers (integer text, optionally followed by K,
// M or G for KiB, MiB or GiB: "8G", "0x200000000"), above 0; nullopt for any other text.
std::optional<std::int64_t> ParseDeviceSize(std::string_view text);

}  // namespace zonewright
