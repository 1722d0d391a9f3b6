#pragma once
// Changing the loader version stored in an image's header.
#include <cstdint>
#include <span>

#include "image_edit.h"
#include "ldr_types.h"

namespace ldr {

struct version_change_plan {
  std::uint32_t old_version;
  image_edit edit;  // the new version in the header; every other byte stays
};

// Checks the image's tag and format version and plans putting `new_version` into its header; the
// checksum is checked when the edit is applied.
result<version_change_plan> plan_version_change(const image_reader& image, std::uint32_t new_version);

struct version_change {
  std::uint32_t old_version;
  byte_vector image;  // the image with the new version and a renewed checksum; otherwise unchanged
};

// The same on an image in memory, with every check (tag, format version, checksum).
result<version_change> change_version(std::span<const std::uint8_t> image, std::uint32_t new_version);

}  // namespace ldr
