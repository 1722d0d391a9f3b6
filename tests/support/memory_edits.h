#pragma once
// The edits of ins_cert, del_cert and change_ver on an image in memory, for the tests and the fuzz
// targets: the same checks in the same order as the commands (the tag and format version, the
// certificate, then `edit_image`), with the new image collected instead of written to a file.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "image_edit.h"
#include "ldr_types.h"

namespace ldr::test {

// The new image `plan` makes of `image` (checked and written by `edit_image`); none when the image
// stays as it is.
result<std::optional<byte_vector>> edited(std::span<const std::uint8_t> image, const edit_planner& plan,
                                          const std::function<void()>& on_checked = [] {});

// The image with `cert` stored after its FlashHead stage's ID block.
result<byte_vector> insert_cert(std::span<const std::uint8_t> image, std::span<const std::uint8_t> cert);

// The image with the certificate cut off; none when there was none to cut.
result<std::optional<byte_vector>> delete_cert(std::span<const std::uint8_t> image);

struct version_change {
  std::uint32_t old_version;
  byte_vector image;  // the image with the new version and a renewed checksum; otherwise unchanged
};
result<version_change> change_version(std::span<const std::uint8_t> image, std::uint32_t new_version);

}  // namespace ldr::test
