#pragma once
// Changing the loader version stored in an image's header.
#include <cstdint>
#include <span>

#include "ldr_types.h"

namespace ldr {

struct version_change {
  std::uint32_t old_version;
  byte_vector image;  // the image with the new version and a renewed checksum; otherwise unchanged
};

// Checks the image (tag, format version, checksum) and puts `new_version` into its header.
result<version_change> change_version(std::span<const std::uint8_t> image, std::uint32_t new_version);

}  // namespace ldr
