/*
 * Plans the edit that stores a new loader version, by decoding the header, changing its version
 * field and encoding it again as a patch at offset 0.
 */
#include "version_change.h"

#include "image_format.h"
#include "messages.h"

namespace ldr {

result<version_change_plan> plan_version_change(const image_reader& image, std::uint32_t new_version) {
  // This check also keeps the subtraction of CRC_SIZE below from wrapping around.
  if (image.size() < HEAD_SIZE + CRC_SIZE) return fail(msg::HEADER_TRUNCATED);
  std::array<std::uint8_t, HEAD_SIZE> head{};
  QV_TRY(image.read_at(0, head));
  loader_header header = decode_header(head);
  // Taken before the field is overwritten, as the plan reports it.
  const std::uint32_t old_version = header.version;
  header.version = new_version;
  const auto encoded = encode_header(header);
  image_edit edit;
  edit.patches.push_back({0, byte_vector(encoded.begin(), encoded.end())});
  edit.pieces.push_back(old_range{0, image.size() - CRC_SIZE});
  return version_change_plan{old_version, std::move(edit)};
}

}  // namespace ldr
