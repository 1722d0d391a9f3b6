// Certificate insertion and removal and the version change on images from anywhere. Whatever they
// produce must pass the image checks and keep the bytes of every stage but the FlashHead stage,
// wherever the stages and the entry table lie; removing a certificate just inserted must give
// back, byte for byte, the image it was inserted into (less the certificate it already held).
#include <algorithm>
#include <array>
#include <vector>

#include "cert_stage.h"
#include "checksum.h"
#include "cipher.h"
#include "fuzz_support.h"
#include "image_format.h"
#include "le_codec.h"
#include "memory_edits.h"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes with_checksum(const std::uint8_t* data, std::size_t size) {
  bytes image(data, data + size);
  const std::uint32_t crc = ldr::do_crc32(image);
  image.resize(size + ldr::CRC_SIZE);
  ldr::put_le<std::uint32_t>(image, size, crc);
  return image;
}

bytes certificate(std::uint8_t fill) {
  bytes cert(ldr::CERT_SIZE, fill);
  const std::array<std::uint8_t, 4> tag = {'Q', 'V', 'P', 'K'};
  std::copy(tag.begin(), tag.end(), cert.begin());
  return cert;
}

void require_valid(const bytes& image, const char* what) { fuzz::require(ldr::check_image(image).has_value(), what); }

// The stored bytes of every entry's stage, in table order, as far as they lie before the checksum
// (a stage may reach past it: the bytes that are there move with it or stay).
std::vector<bytes> stored_stages(const bytes& image) {
  const auto layout = ldr::decode_layout(image);
  fuzz::require(layout.has_value(), "an edited image has no readable entry table");
  const std::uint64_t body = image.size() - ldr::CRC_SIZE;
  std::vector<bytes> stages;
  for (const auto& located : layout->entries) {
    const std::uint64_t begin = std::min<std::uint64_t>(located.entry.data_offset, body);
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{located.entry.data_offset} + located.entry.data_size, body);
    stages.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(begin), image.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return stages;
}

std::size_t flashhead_of(const bytes& image) {
  const auto layout = ldr::decode_layout(image);
  fuzz::require(layout.has_value(), "an editable image has no readable entry table");
  const auto index = ldr::find_flashhead(*layout, image.size() - ldr::CRC_SIZE);
  fuzz::require(index.has_value(), "an editable image has no FlashHead entry");
  return *index;
}

// Every stage of `edited` holds the bytes it held in `original`, the FlashHead stage its ID block
// followed by `stored_cert` (the certificate as stored, or nothing after a removal).
void require_stages_kept(const bytes& original, const bytes& edited, const bytes& stored_cert, const char* what) {
  const std::size_t flashhead = flashhead_of(original);
  auto expected = stored_stages(original);
  expected[flashhead].resize(ldr::PAGE_SIZE);
  expected[flashhead].insert(expected[flashhead].end(), stored_cert.begin(), stored_cert.end());
  fuzz::require(stored_stages(edited) == expected, what);
}

void insert_then_delete(const bytes& image, std::uint8_t fill) {
  const bytes cert = certificate(fill);
  const auto inserted = ldr::test::insert_cert(image, cert);
  if (!inserted) return;
  require_valid(*inserted, "ins_cert produced an invalid image");
  bytes stored_cert = cert;
  ldr::rc4_per_sector(stored_cert);
  require_stages_kept(image, *inserted, stored_cert, "ins_cert changed a stage");

  const auto removed = ldr::test::delete_cert(*inserted);
  fuzz::require(removed && *removed, "del_cert refused or ignored the certificate ins_cert inserted");
  const auto removed_first = ldr::test::delete_cert(image);
  fuzz::require(removed_first.has_value(), "del_cert refused an image ins_cert took");
  fuzz::require(**removed == removed_first->value_or(image), "del_cert did not undo ins_cert");
}

void delete_alone(const bytes& image) {
  const auto removed = ldr::test::delete_cert(image);
  if (!removed || !*removed) return;
  require_valid(**removed, "del_cert produced an invalid image");
  require_stages_kept(image, **removed, {}, "del_cert changed a stage");
}

// Only the version field and the checksum may change.
void change_version(const bytes& image) {
  constexpr std::size_t version_offset = 6;
  const auto changed = ldr::test::change_version(image, 0x0205);
  if (!changed) return;
  require_valid(changed->image, "change_ver produced an invalid image");
  fuzz::require(changed->image.size() == image.size(), "change_ver changed the length");
  bytes kept = changed->image;
  std::copy_n(image.begin() + version_offset, 4, kept.begin() + version_offset);
  std::copy_n(image.end() - ldr::CRC_SIZE, ldr::CRC_SIZE, kept.end() - ldr::CRC_SIZE);
  fuzz::require(kept == image, "change_ver changed more than the version");
}

}  // namespace

// The first byte picks the operation; the rest, with its checksum, is the image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto image = with_checksum(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: insert_then_delete(image, data[0]); break;
    case 1: delete_alone(image); break;
    case 2: change_version(image); break;
    default:
      (void)ldr::test::insert_cert(image, bytes(data, data + size));  // any certificate bytes
      break;
  }
  return 0;
}
