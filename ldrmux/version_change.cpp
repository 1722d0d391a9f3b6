/*
 * Returns a copy of an image with another header version, along with the old version. The check
 * runs first, so a damaged image is refused before renew_crc could give it a matching checksum.
 */
#include "version_change.h"

#include <algorithm>

#include "image_format.h"
#include "messages.h"

namespace ldr {

result<version_change> change_version(std::span<const std::uint8_t> image, std::uint32_t new_version) {
  if (auto checked = check_image(image); !checked) return fail(checked.error());
  // first<HEAD_SIZE>() below is undefined on a shorter span.
  if (image.size() < HEAD_SIZE + CRC_SIZE) return fail(msg::HEADER_TRUNCATED);
  loader_header header = decode_header(image.first<HEAD_SIZE>());
  const std::uint32_t old_version = header.version;
  header.version = new_version;
  const auto head = encode_header(header);
  byte_vector changed(image.begin(), image.end());
  std::copy(head.begin(), head.end(), changed.begin());
  renew_crc(changed);
  return version_change{old_version, std::move(changed)};
}

}  // namespace ldr
