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

constexpr std::array<std::uint8_t, CERT_TAG_SIZE> CERT_TAG = {'Q', 'V', 'P', 'K'};
constexpr std::uint32_t BARE_STAGE_SIZE = PAGE_SIZE;              // the ID block alone
constexpr std::uint32_t CERT_STAGE_SIZE = 2 * PAGE_SIZE;          // the ID block and a certificate
static_assert(CERT_STAGE_SIZE == BARE_STAGE_SIZE + CERT_SIZE);

// The FlashHead entry of the image, as an index into the layout's entries. An image with two
// of them is refused: which one a board boots from cannot be told from the image.
result<std::size_t> find_flashhead(const image_layout& layout, std::uint64_t body_size) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto& located = layout.entries[i];
    if (located.kind != stage_kind::loader || !is_flashhead_name(decode_name(located.entry.name))) continue;
    if (found) return fail(msg::MANY_FLASHHEADS);
    found = i;
  }
  if (!found) return fail(msg::NO_FLASHHEAD);
  const loader_entry& entry = layout.entries[*found].entry;
  if (entry.data_size != BARE_STAGE_SIZE && entry.data_size != CERT_STAGE_SIZE) {
    return fail(msg::FLASHHEAD_SIZE_INVALID);
  }
  if (std::uint64_t{entry.data_offset} + entry.data_size > body_size) return fail(msg::FLASHHEAD_OUT_OF_RANGE);
  return *found;
}

struct located_flashhead {
  image_layout layout;
  std::size_t index;
};

// The layout and the FlashHead entry; a failure here is reported after the checksum check.
result<located_flashhead> locate_flashhead(const image_reader& image) {
  auto layout = decode_layout(image);
  if (!layout) return fail(checked_failure(image, layout.error()));
  auto flashhead = find_flashhead(*layout, image.size() - CRC_SIZE);
  if (!flashhead) return fail(checked_failure(image, flashhead.error()));
  return located_flashhead{std::move(*layout), *flashhead};
}

// The FlashHead stage replaced by its ID block and `added` (the enciphered certificate, or nothing):
// its entry gets the new size, every later loader entry moves by the difference.
image_edit replace_flashhead(const image_reader& image, const located_flashhead& found, byte_vector added) {
  const loader_entry old_entry = found.layout.entries[found.index].entry;
  const auto new_size = static_cast<std::uint32_t>(BARE_STAGE_SIZE + added.size());
  const bool grows = new_size > old_entry.data_size;
  const std::uint32_t shift = grows ? new_size - old_entry.data_size : old_entry.data_size - new_size;

  image_edit edit;
  const auto rewrite = [&](const located_entry& located, const loader_entry& entry) {
    const auto encoded = encode_entry(entry);
    edit.patches.push_back({located.entry_offset, byte_vector(encoded.begin(), encoded.end())});
  };
  loader_entry resized = old_entry;
  resized.data_size = new_size;
  rewrite(found.layout.entries[found.index], resized);
  for (std::size_t i = found.index + 1; i < found.layout.entries.size(); ++i) {
    loader_entry moved = found.layout.entries[i].entry;
    moved.data_offset = grows ? moved.data_offset + shift : moved.data_offset - shift;
    rewrite(found.layout.entries[i], moved);
  }

  const std::uint64_t stage_begin = old_entry.data_offset;
  const std::uint64_t stage_end = stage_begin + old_entry.data_size;
  const std::uint64_t body_end = image.size() - CRC_SIZE;
  edit.pieces.push_back(old_range{0, stage_begin + BARE_STAGE_SIZE});
  if (!added.empty()) edit.pieces.push_back(std::move(added));
  edit.pieces.push_back(old_range{stage_end, body_end - stage_end});
  return edit;
}

}  // namespace

bool is_flashhead_name(const std::string& name) {
  static constexpr std::string_view wanted = "flashhead";
  return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool has_cert_tag(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= CERT_TAG.size() && std::equal(CERT_TAG.begin(), CERT_TAG.end(), bytes.begin());
}

result<void> check_cert(std::span<const std::uint8_t> first_bytes, std::uint64_t size) {
  if (!has_cert_tag(first_bytes)) return fail(msg::CERT_TAG_INVALID);
  if (size != CERT_SIZE) return fail(msg::CERT_SIZE_INVALID);
  return {};
}

result<image_edit> plan_cert_insert(const image_reader& image, std::span<const std::uint8_t> cert) {
  QV_TRY(check_image_tag(image));
  const auto found = QV_TRY(locate_flashhead(image));
  byte_vector enciphered(cert.begin(), cert.end());
  // Stored like every loader stage: one cipher call per sector.
  rc4_per_sector(enciphered);
  return replace_flashhead(image, found, std::move(enciphered));
}

result<std::optional<image_edit>> plan_cert_delete(const image_reader& image) {
  QV_TRY(check_image_tag(image));
  const auto found = QV_TRY(locate_flashhead(image));
  if (found.layout.entries[found.index].entry.data_size == BARE_STAGE_SIZE) return std::optional<image_edit>();
  return std::optional<image_edit>(replace_flashhead(image, found, {}));
}

result<byte_vector> insert_cert(std::span<const std::uint8_t> image, std::span<const std::uint8_t> cert) {
  const memory_image source(image);
  QV_TRY(check_image_tag(source));
  QV_TRY(check_cert(cert, cert.size()));
  return apply_edit(image, QV_TRY(plan_cert_insert(source, cert)));
}

result<std::optional<byte_vector>> delete_cert(std::span<const std::uint8_t> image) {
  const memory_image source(image);
  const auto edit = QV_TRY(plan_cert_delete(source));
  if (!edit) {
    QV_TRY(check_image_crc(source));
    return std::optional<byte_vector>();
  }
  return std::optional<byte_vector>(QV_TRY(apply_edit(image, *edit)));
}

}  // namespace ldr
