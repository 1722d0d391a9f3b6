/*
 * Builds a loader image whose stage data and entry table are placed independently of each other.
 * build_laid_out_image stores the data in data_order but fills each entry at its table index, then
 * header_for gets the table's position and the pieces are joined. The data offsets, the table
 * offset and the joining order all follow table_after_data and must agree.
 */
#include "laid_out_image.h"

#include <algorithm>

#include "cipher.h"

namespace ldr::test {
namespace {

std::size_t count_of(const std::vector<stage_description>& stages, stage_kind kind) {
  return static_cast<std::size_t>(
      std::count_if(stages.begin(), stages.end(), [&](const stage_description& s) { return s.kind == kind; }));
}

// The stages must already be grouped by kind, since the offsets come from the counts alone: with
// one 471 and two 472 stages, the loader entries start 3 * ENTRY_SIZE after table_offset.
loader_header header_for(const std::vector<stage_description>& stages, std::uint32_t table_offset) {
  loader_header header;
  header.tag = BOOT_TAG;
  header.version = 0x120;
  header.chip = 0x37303835;
  header.release = {2026, 12, 15, 10, 20, 30};
  const std::size_t count_471 = count_of(stages, stage_kind::k471);
  const std::size_t count_472 = count_of(stages, stage_kind::k472);
  header.entry471_count = static_cast<std::uint8_t>(count_471);
  header.entry472_count = static_cast<std::uint8_t>(count_472);
  header.loader_count = static_cast<std::uint8_t>(count_of(stages, stage_kind::loader));
  header.entry471_offset = table_offset;
  header.entry472_offset = static_cast<std::uint32_t>(table_offset + ENTRY_SIZE * count_471);
  header.loader_offset = static_cast<std::uint32_t>(header.entry472_offset + ENTRY_SIZE * count_472);
  return header;
}

void append(byte_vector& to, std::span<const std::uint8_t> bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

byte_vector build_laid_out_image(const laid_out_description& description) {
  const auto& stages = description.stages;
  // Indexed like `stages`. An index absent from data_order would leave its entry without name or
  // data, and a repeated one would store the data twice, with the entry pointing at the later
  // copy.
  std::vector<loader_entry> entries(stages.size());
  byte_vector data;
  const std::size_t table_size = ENTRY_SIZE * stages.size();
  const std::size_t data_offset = HEAD_SIZE + (description.table_after_data ? 0 : table_size);
  for (const std::size_t i : description.data_order) {
    byte_vector stored = padded(stages[i].content);
    apply_stage_cipher(stages[i].kind, false, stored);
    entries[i].type = entry_type_of(stages[i].kind);
    entries[i].name = encode_name(stages[i].name).value();
    // Taken before the append, while data.size() is still where this stage begins.
    entries[i].data_offset = static_cast<std::uint32_t>(data_offset + data.size());
    entries[i].data_size = static_cast<std::uint32_t>(stored.size());
    append(data, stored);
  }
  byte_vector table;
  for (const auto& entry : entries) append(table, encode_entry(entry));

  const std::size_t table_offset = description.table_after_data ? HEAD_SIZE + data.size() : HEAD_SIZE;
  byte_vector image;
  append(image, encode_header(header_for(stages, static_cast<std::uint32_t>(table_offset))));
  append(image, description.table_after_data ? data : table);
  append(image, description.table_after_data ? table : data);
  image.resize(image.size() + CRC_SIZE);
  renew_crc(image);
  return image;
}

}  // namespace ldr::test
