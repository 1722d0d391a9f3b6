/*
 * Inserts, replaces or removes the certificate behind the ID block of a FlashHead stage, working
 * on a whole image in memory. Both entry points check the image, decode its layout and let
 * find_flashhead pick the one entry to change, then hand the new stage bytes to replace_flashhead.
 * That helper makes no checks of its own, so find_flashhead must have succeeded first. The input
 * image is only read; the result is a new vector.
 */
#include "cert_stage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "cipher.h"
#include "image_format.h"
#include "messages.h"

namespace ldr {
namespace {

constexpr std::array<std::uint8_t, 4> CERT_TAG = {'Q', 'V', 'P', 'K'};
constexpr std::uint32_t BARE_STAGE_SIZE = PAGE_SIZE;              // the ID block alone
constexpr std::uint32_t CERT_STAGE_SIZE = 2 * PAGE_SIZE;          // the ID block and a certificate
// find_flashhead accepts only these two sizes, so a stage built by insert_cert must have the
// second one or it could not be edited again.
static_assert(CERT_STAGE_SIZE == BARE_STAGE_SIZE + CERT_SIZE);

bool is_flashhead_name(const std::string& name) {
  static constexpr std::string_view wanted = "flashhead";
  // The four-iterator form also compares lengths, so flashhead2 does not match. The cast keeps
  // tolower defined for bytes above 127.
  return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

result<void> check_cert(std::span<const std::uint8_t> cert) {
  // The length test comes first so that equal never reads past a short input: 3 bytes fail as a
  // bad tag, 100 bytes with the right tag as a bad size.
  if (cert.size() < CERT_TAG.size() || !std::equal(CERT_TAG.begin(), CERT_TAG.end(), cert.begin())) {
    return fail(msg::CERT_TAG_INVALID);
  }
  if (cert.size() != CERT_SIZE) return fail(msg::CERT_SIZE_INVALID);
  return {};
}

// The FlashHead entry of the image, as an index into the layout's entries. An image with two
// of them is refused: which one a board boots from cannot be told from the image.
result<std::size_t> find_flashhead(const image_layout& layout, std::size_t body_size) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto& located = layout.entries[i];
    if (located.kind != stage_kind::loader || !is_flashhead_name(decode_name(located.entry.name))) continue;
    if (found) return fail(msg::MANY_FLASHHEADS);
    found = i;
  }
  if (!found) return fail(msg::NO_FLASHHEAD);
  const loader_entry& entry = layout.entries[*found].entry;
  // Either size holds a full ID block, and limits the later shift to 0 or 2048 bytes.
  if (entry.data_size != BARE_STAGE_SIZE && entry.data_size != CERT_STAGE_SIZE) {
    return fail(msg::FLASHHEAD_SIZE_INVALID);
  }
  // Summed in 64 bits: offset 0xFFFFFC00 plus 2048 would wrap to 0x400 in 32 bits and pass.
  if (std::uint64_t{entry.data_offset} + entry.data_size > body_size) return fail(msg::FLASHHEAD_OUT_OF_RANGE);
  return *found;
}

// The image with the FlashHead stage replaced by `stage`: its entry gets the new size, every later
// loader entry moves by the difference, and the checksum is renewed.
byte_vector replace_flashhead(std::span<const std::uint8_t> image, const image_layout& layout,
                              std::size_t flashhead, std::span<const std::uint8_t> stage) {
  const loader_entry old_entry = layout.entries[flashhead].entry;
  const auto new_size = static_cast<std::uint32_t>(stage.size());
  const bool grows = new_size > old_entry.data_size;
  // The difference stays unsigned, with its direction in grows: 2048 to 4096 adds 2048 to later
  // offsets, 4096 to 2048 subtracts it, equal sizes shift by 0.
  const std::uint32_t shift = grows ? new_size - old_entry.data_size : old_entry.data_size - new_size;

  byte_vector rewritten(image.begin(), image.end());
  const auto rewrite = [&](const located_entry& located, const loader_entry& entry) {
    const auto encoded = encode_entry(entry);
    std::copy(encoded.begin(), encoded.end(), rewritten.begin() + static_cast<std::ptrdiff_t>(located.entry_offset));
  };
  loader_entry resized = old_entry;
  resized.data_size = new_size;
  rewrite(layout.entries[flashhead], resized);
  for (std::size_t i = flashhead + 1; i < layout.entries.size(); ++i) {
    loader_entry moved = layout.entries[i].entry;
    moved.data_offset = grows ? moved.data_offset + shift : moved.data_offset - shift;
    rewrite(layout.entries[i], moved);
  }

  // Only entries have been rewritten so far, so the stage's bytes still lie at the old offset with
  // the old size.
  const auto stage_begin = rewritten.begin() + old_entry.data_offset;
  const auto stage_end = stage_begin + old_entry.data_size;
  byte_vector result(rewritten.begin(), stage_begin);
  result.reserve(image.size() + stage.size());
  result.insert(result.end(), stage.begin(), stage.end());
  result.insert(result.end(), stage_end, rewritten.end() - CRC_SIZE);
  result.resize(result.size() + CRC_SIZE);
  renew_crc(result);
  return result;
}

// Needs an entry that find_flashhead accepted. The span points into the image and must not outlive
// it.
std::span<const std::uint8_t> id_block_of(std::span<const std::uint8_t> image, const loader_entry& flashhead) {
  return image.subspan(flashhead.data_offset, BARE_STAGE_SIZE);
}

}  // namespace

result<byte_vector> insert_cert(std::span<const std::uint8_t> image, std::span<const std::uint8_t> cert) {
  if (auto tag = check_image_tag(image); !tag) return fail(tag.error());
  // Judged before the checksum, so when both are wrong the caller hears about the certificate.
  if (auto checked = check_cert(cert); !checked) return fail(checked.error());
  if (auto crc = check_image_crc(image); !crc) return fail(crc.error());
  auto layout = decode_layout(image);
  if (!layout) return fail(layout.error());
  auto flashhead = find_flashhead(*layout, image.size() - CRC_SIZE);
  if (!flashhead) return fail(flashhead.error());

  // Taking only the first 2048 bytes drops a certificate already there, so the new stage is 4096
  // bytes either way.
  const auto id_block = id_block_of(image, layout->entries[*flashhead].entry);
  byte_vector stage(id_block.begin(), id_block.end());
  stage.insert(stage.end(), cert.begin(), cert.end());
  // Stored like every loader stage: one cipher call per sector.
  rc4_per_sector(std::span<std::uint8_t>(stage).subspan(BARE_STAGE_SIZE));
  return replace_flashhead(image, *layout, *flashhead, stage);
}

result<std::optional<byte_vector>> delete_cert(std::span<const std::uint8_t> image) {
  if (auto checked = check_image(image); !checked) return fail(checked.error());
  auto layout = decode_layout(image);
  if (!layout) return fail(layout.error());
  auto flashhead = find_flashhead(*layout, image.size() - CRC_SIZE);
  if (!flashhead) return fail(flashhead.error());

  const loader_entry& entry = layout->entries[*flashhead].entry;
  if (entry.data_size == BARE_STAGE_SIZE) return std::optional<byte_vector>();
  // The span may point into the image because replace_flashhead edits a copy.
  return replace_flashhead(image, *layout, *flashhead, id_block_of(image, entry));
}

}  // namespace ldr
