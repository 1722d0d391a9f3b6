/*
 * Builds the image in the caller's vector, either the raw bytes or the input plus its CRC-32.
 */
#include "image_input.h"

#include "checksum.h"
#include "cipher.h"
#include "image_format.h"
#include "le_codec.h"

namespace fuzz {

void image_from_input(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& image) {
  // Empty input skips this and becomes a lone checksum.
  if (!input.empty() && input.front() == 0) {
    image.assign(input.begin() + 1, input.end());
    return;
  }
  image.resize(input.size() + ldr::CRC_SIZE);
  std::copy(input.begin(), input.end(), image.begin());
  ldr::put_le<std::uint32_t>(image, input.size(), ldr::do_crc32(input));
}

}  // namespace fuzz
