// Certificate insertion and removal and the version change on images from anywhere: whatever they
// produce must pass the image checks.
#include <array>
#include <vector>

#include "cert_stage.h"
#include "cipher.h"
#include "fuzz_support.h"
#include "image_format.h"
#include "le_codec.h"
#include "version_change.h"

namespace {

std::vector<std::uint8_t> with_checksum(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  const std::uint32_t crc = ldr::do_crc32(image);
  image.resize(size + ldr::CRC_SIZE);
  ldr::put_le<std::uint32_t>(image, size, crc);
  return image;
}

std::vector<std::uint8_t> certificate(std::uint8_t fill) {
  std::vector<std::uint8_t> cert(ldr::CERT_SIZE, fill);
  const std::array<std::uint8_t, 4> tag = {'Q', 'V', 'P', 'K'};
  std::copy(tag.begin(), tag.end(), cert.begin());
  return cert;
}

void require_valid(const std::vector<std::uint8_t>& image, const char* what) {
  fuzz::require(ldr::check_image(image).has_value(), what);
}

}  // namespace

// The first byte picks the operation; the rest, with its checksum, is the image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto image = with_checksum(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      if (auto inserted = ldr::insert_cert(image, certificate(data[0]))) {
        require_valid(*inserted, "ins_cert produced an invalid image");
        if (auto removed = ldr::delete_cert(*inserted); removed && *removed) {
          require_valid(**removed, "del_cert after ins_cert produced an invalid image");
        }
      }
      break;
    case 1:
      if (auto removed = ldr::delete_cert(image); removed && *removed) {
        require_valid(**removed, "del_cert produced an invalid image");
      }
      break;
    case 2:
      if (auto changed = ldr::change_version(image, 0x0205)) {
        require_valid(changed->image, "change_ver produced an invalid image");
        fuzz::require(changed->image.size() == image.size(), "change_ver changed the length");
      }
      break;
    default:
      (void)ldr::insert_cert(image, std::vector<std::uint8_t>(data, data + size));  // any certificate bytes
      break;
  }
  return 0;
}
