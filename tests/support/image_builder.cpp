/*
 * Turns a description into the bytes of a loader image with the entry table in front of the stage
 * data. build_image sorts a copy of the stages by kind, derives the header's counts and offsets
 * from it, then in one pass appends the entries to the image and gathers the enciphered stages in
 * a second buffer, which is joined on after the last entry. The checksum is renewed last, over the
 * finished bytes.
 */
#include "image_builder.h"

#include <algorithm>

#include "cipher.h"

namespace ldr::test {

byte_vector padded(const byte_vector& content) {
  byte_vector result = content;
  // The growth is filled with zeros: 3000 bytes become 4096, and 2048 stay 2048.
  result.resize(align(content.size(), PAGE_SIZE));
  return result;
}

byte_vector build_image(const image_description& description) {
  std::vector<stage_description> stages = description.stages;
  // Stages of one kind keep the caller's order. The header offsets below rely on each kind being
  // one unbroken run of entries.
  std::stable_sort(stages.begin(), stages.end(),
                   [](const stage_description& a, const stage_description& b) { return a.kind < b.kind; });
  const auto count = [&](stage_kind kind) {
    return static_cast<std::uint8_t>(std::count_if(stages.begin(), stages.end(), [&](auto& s) { return s.kind == kind; }));
  };
  loader_header header;
  header.tag = description.tag;
  header.version = description.version;
  header.chip = description.chip;
  header.release = {2026, 12, 15, 10, 20, 30};
  header.entry471_count = count(stage_kind::k471);
  header.entry472_count = count(stage_kind::k472);
  header.loader_count = count(stage_kind::loader);
  header.entry471_offset = HEAD_SIZE;
  header.entry472_offset = static_cast<std::uint32_t>(HEAD_SIZE + ENTRY_SIZE * header.entry471_count);
  header.loader_offset = static_cast<std::uint32_t>(header.entry472_offset + ENTRY_SIZE * header.entry472_count);
  header.rc4_flag = description.rc4_flag;
  header.rc4_471_flag = description.rc4_471_flag;

  const auto head = encode_header(header);
  byte_vector image(head.begin(), head.end());
  // The table's size is known up front, so an entry's data offset is final when it is encoded.
  std::size_t data_offset = HEAD_SIZE + ENTRY_SIZE * stages.size();
  byte_vector data;
  for (const auto& stage : stages) {
    byte_vector stored = padded(stage.content);
    // Padding comes first, so the zeros are enciphered too and data_size counts them.
    apply_stage_cipher(stage.kind, description.rc4_471_flag != 0, stored);
    loader_entry entry;
    entry.type = stage.kind == stage_kind::k471 ? ENTRY471 : stage.kind == stage_kind::k472 ? ENTRY472 : ENTRYLOADER;
    entry.name = encode_name(stage.name).value();
    entry.data_offset = static_cast<std::uint32_t>(data_offset);
    entry.data_size = static_cast<std::uint32_t>(stored.size());
    const auto encoded = encode_entry(entry);
    image.insert(image.end(), encoded.begin(), encoded.end());
    data.insert(data.end(), stored.begin(), stored.end());
    data_offset += stored.size();
  }
  image.insert(image.end(), data.begin(), data.end());
  image.resize(image.size() + CRC_SIZE);
  renew_crc(image);
  return image;
}

}  // namespace ldr::test
