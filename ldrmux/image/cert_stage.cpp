#include "cert_stage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "cipher.h"
#include "image_format.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

constexpr std::array<std::uint8_t, CERT_TAG_SIZE> CERT_TAG = {'Q', 'V', 'P', 'K'};
constexpr std::uint32_t BARE_STAGE_SIZE = PAGE_SIZE;      // the ID block alone
constexpr std::uint32_t CERT_STAGE_SIZE = 2 * PAGE_SIZE;  // the ID block and a certificate
static_assert(CERT_STAGE_SIZE == BARE_STAGE_SIZE + CERT_SIZE);

// The bytes [begin, end) of the image.
struct byte_range {
  std::uint64_t begin;
  std::uint64_t end;
};

// Ranges without bytes overlap nothing.
bool overlap(const byte_range& a, const byte_range& b) {
  return a.begin < a.end && b.begin < b.end && a.begin < b.end && b.begin < a.end;
}

byte_range data_of(const loader_entry& entry) {
  return {entry.data_offset, std::uint64_t{entry.data_offset} + entry.data_size};
}

byte_range table_of(const entry_group& group) {
  return {group.offset, std::uint64_t{group.offset} + std::uint64_t{group.count} * ENTRY_SIZE};
}

// What the resized stage does to a range: it stays where it is (it ends before the stage, or holds
// no bytes and starts within it), moves with the bytes after the stage, or overlaps the stage.
enum class placement { stays, moves, overlaps };

placement placement_of(const byte_range& range, const byte_range& stage) {
  if (range.begin >= stage.end) return placement::moves;
  if (!overlap(range, stage)) return placement::stays;
  return placement::overlaps;
}

// `offset` moved by `shift`; none when it would leave what a 32-bit field holds.
std::optional<std::uint32_t> moved_offset(std::uint32_t offset, std::int64_t shift) {
  const std::int64_t to = std::int64_t{offset} + shift;
  if (to < 0 || to > std::int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<std::uint32_t>(to);
}

std::string shown_name(const located_entry& located) { return escaped(decode_name(located.entry.name)); }

// The header and every entry table that holds entries: what the edit may rewrite.
std::vector<byte_range> header_and_tables(const loader_header& header) {
  std::vector<byte_range> ranges = {{0, HEAD_SIZE}};
  for (const auto& group : entry_groups(header)) {
    if (group.count > 0) ranges.push_back(table_of(group));
  }
  return ranges;
}

// Rewriting an entry in place must change that entry alone.
result<void> check_tables_apart(const std::vector<byte_range>& tables) {
  for (std::size_t i = 0; i < tables.size(); ++i) {
    for (std::size_t j = i + 1; j < tables.size(); ++j) {
      if (overlap(tables[i], tables[j])) return fail(msg::ENTRY_TABLES_OVERLAP);
    }
  }
  return {};
}

// Rewriting the header or an entry must leave every stage's bytes as they are.
result<void> check_stages_clear_of_tables(const image_layout& layout, const std::vector<byte_range>& tables) {
  for (const auto& located : layout.entries) {
    const byte_range data = data_of(located.entry);
    if (std::any_of(tables.begin(), tables.end(), [&](const byte_range& table) { return overlap(data, table); })) {
      return fail(format_message(msg::STAGE_OVERLAPS_ENTRIES, shown_name(located).c_str()));
    }
  }
  return {};
}

// Moves the data of every entry that lies after the stage by `shift`.
result<void> move_stages(image_layout& layout, std::size_t flashhead, const byte_range& stage, std::int64_t shift) {
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    if (i == flashhead) continue;
    located_entry& located = layout.entries[i];
    switch (placement_of(data_of(located.entry), stage)) {
      case placement::stays: break;
      case placement::overlaps: return fail(format_message(msg::STAGE_OVERLAPS_FLASHHEAD, shown_name(located).c_str()));
      case placement::moves: {
        const auto to = moved_offset(located.entry.data_offset, shift);
        if (!to) return fail(format_message(msg::STAGE_BEYOND_4GIB, shown_name(located).c_str()));
        located.entry.data_offset = *to;
        break;
      }
    }
  }
  return {};
}

// The header field that tells where the entries of a kind lie.
std::uint32_t& table_offset(loader_header& header, stage_kind kind) {
  switch (kind) {
    case stage_kind::k471: return header.entry471_offset;
    case stage_kind::k472: return header.entry472_offset;
    case stage_kind::loader: return header.loader_offset;
  }
  return header.loader_offset;
}

// Moves the offset of every entry table that lies after the stage by `shift` (the entries stay
// where they are in the old image: they are rewritten there and move with the bytes around them).
// A table that holds no entries moves when its offset lies after the stage, like any other.
result<void> move_tables(loader_header& header, const byte_range& stage, std::int64_t shift) {
  for (const auto& group : entry_groups(header)) {
    if (placement_of(table_of(group), stage) != placement::moves) continue;
    const auto to = moved_offset(group.offset, shift);
    if (!to) return fail(msg::ENTRY_TABLE_BEYOND_4GIB);
    table_offset(header, group.kind) = *to;
  }
  return {};
}

// A patch for every record whose bytes change.
void patch_changed(image_edit& edit, const image_layout& old_layout, const image_layout& new_layout) {
  const auto old_head = encode_header(old_layout.header);
  const auto new_head = encode_header(new_layout.header);
  if (new_head != old_head) edit.patches.push_back({0, byte_vector(new_head.begin(), new_head.end())});
  for (std::size_t i = 0; i < new_layout.entries.size(); ++i) {
    const auto old_entry = encode_entry(old_layout.entries[i].entry);
    const auto new_entry = encode_entry(new_layout.entries[i].entry);
    if (new_entry == old_entry) continue;
    edit.patches.push_back({new_layout.entries[i].entry_offset, byte_vector(new_entry.begin(), new_entry.end())});
  }
}

// The FlashHead stage replaced by its ID block and `added` (the enciphered certificate, or
// nothing), the header and entries rewritten as `resized` says, every later byte moved.
image_edit replace_flashhead(const image_reader& image, const image_layout& layout, const image_layout& resized,
                             std::size_t flashhead, byte_vector added) {
  image_edit edit;
  patch_changed(edit, layout, resized);
  const byte_range stage = data_of(layout.entries[flashhead].entry);
  const std::uint64_t body_end = image.size() - CRC_SIZE;
  edit.pieces.push_back(old_range{0, stage.begin + BARE_STAGE_SIZE});
  if (!added.empty()) edit.pieces.push_back(std::move(added));
  edit.pieces.push_back(old_range{stage.end, body_end - stage.end});
  return edit;
}

struct found_flashhead {
  image_layout layout;
  std::size_t index;
};

result<found_flashhead> locate_flashhead(const image_reader& image) {
  auto layout = QV_TRY(decode_layout(image));
  const std::size_t index = QV_TRY(find_flashhead(layout, image.size() - CRC_SIZE));
  return found_flashhead{std::move(layout), index};
}

}  // namespace

bool is_flashhead_name(const std::string& name) {
  return qv::equals_ignoring_case(name, "flashhead");
}

bool has_cert_tag(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= CERT_TAG.size() && std::equal(CERT_TAG.begin(), CERT_TAG.end(), bytes.begin());
}

result<void> check_cert(std::span<const std::uint8_t> first_bytes, std::uint64_t size) {
  if (!has_cert_tag(first_bytes)) return fail(msg::CERT_TAG_INVALID);
  if (size != CERT_SIZE) return fail(msg::CERT_SIZE_INVALID);
  return {};
}

// An image with two FlashHead entries is refused: which one a board boots from cannot be told
// from the image.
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
  if (data_of(entry).end > body_size) return fail(msg::FLASHHEAD_OUT_OF_RANGE);
  return *found;
}

result<image_layout> resize_flashhead(const image_layout& layout, std::size_t flashhead, std::uint32_t new_size) {
  const auto tables = header_and_tables(layout.header);
  QV_TRY(check_tables_apart(tables));
  QV_TRY(check_stages_clear_of_tables(layout, tables));
  const loader_entry& head = layout.entries[flashhead].entry;
  const byte_range stage = data_of(head);
  const std::int64_t shift = std::int64_t{new_size} - std::int64_t{head.data_size};
  image_layout resized = layout;
  resized.entries[flashhead].entry.data_size = new_size;
  QV_TRY(move_stages(resized, flashhead, stage, shift));
  QV_TRY(move_tables(resized.header, stage, shift));
  return resized;
}

result<image_edit> plan_cert_insert(const image_reader& image, std::span<const std::uint8_t> cert) {
  const auto found = QV_TRY(locate_flashhead(image));
  const auto resized = QV_TRY(resize_flashhead(found.layout, found.index, CERT_STAGE_SIZE));
  byte_vector enciphered(cert.begin(), cert.end());
  // Stored like every loader stage: one cipher call per sector.
  rc4_per_sector(enciphered);
  return replace_flashhead(image, found.layout, resized, found.index, std::move(enciphered));
}

result<std::optional<image_edit>> plan_cert_delete(const image_reader& image) {
  const auto found = QV_TRY(locate_flashhead(image));
  if (found.layout.entries[found.index].entry.data_size == BARE_STAGE_SIZE) return std::optional<image_edit>();
  const auto resized = QV_TRY(resize_flashhead(found.layout, found.index, BARE_STAGE_SIZE));
  return std::optional<image_edit>(replace_flashhead(image, found.layout, resized, found.index, {}));
}

}  // namespace ldr
