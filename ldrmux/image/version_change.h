#pragma once
// Changing the loader version stored in an image's header.
#include <cstdint>

#include "image_edit.h"
#include "ldr_types.h"

namespace ldr {

struct version_change_plan {
  std::uint32_t old_version;
  image_edit edit;  // the new version in the header; every other byte stays
};

// Plans putting `new_version` into the image's header. The version field holds any 32-bit value
// and no offset or size changes, so nothing here can leave what a field holds.
result<version_change_plan> plan_version_change(const image_reader& image, std::uint32_t new_version);

}  // namespace ldr
