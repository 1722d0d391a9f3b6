#pragma once
// An edit of an existing image, planned from its header and entries alone and then applied in one
// pass over the image, a piece at a time: the new image is the old one with some bytes patched,
// some ranges left out and some new bytes put in, closed by a new checksum. The old checksum is
// checked during the same pass, so a large image is read once and never held whole.
#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

// Bytes of the old image that change in place (entries, the header), at their old offsets.
struct image_patch {
  std::uint64_t offset;
  byte_vector bytes;
};

// A range of the old image, copied with the patches that fall into it.
struct old_range {
  std::uint64_t offset;
  std::uint64_t size;
};

// The body of the new image (everything before its checksum), in order: old ranges, which follow
// each other in the old image and do not overlap, and new bytes between them.
using edit_piece = std::variant<old_range, byte_vector>;

struct image_edit {
  std::vector<image_patch> patches;
  std::vector<edit_piece> pieces;
};

using byte_sink = std::function<result<void>(std::span<const std::uint8_t>)>;

// Writes the new image to `sink`. The old image's checksum is checked on the way; when it does not
// match, this fails with the checksum message after part of the new image went to the sink, which
// must then be dropped.
result<void> apply_edit(const image_reader& image, const image_edit& edit, const byte_sink& sink);

// A failure found while planning an edit, reported in the order of the image checks: a checksum
// that does not match is reported before anything found in the header or the entries.
failure checked_failure(const image_reader& image, failure found);

// The new image in memory.
result<byte_vector> apply_edit(std::span<const std::uint8_t> image, const image_edit& edit);

}  // namespace ldr
