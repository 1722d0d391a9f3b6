#pragma once
// The certificate in a loader image's FlashHead stage: the stage is one 2048-byte ID block, or the
// ID block followed by a 2048-byte certificate. Inserting and removing are planned from the image's
// header and entries (image_edit.h); they fail with the message to print and never touch a file.
//
// The stage grows or shrinks where it lies, and every byte after it moves with it: so does every
// entry whose data starts after the stage's, of any kind, and every entry table that lies after
// it, wherever the entry stands in the table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image_edit.h"
#include "ldr_types.h"

namespace ldr {

inline constexpr std::size_t CERT_SIZE = 2048;
inline constexpr std::size_t CERT_TAG_SIZE = 4;

// True for the name of the FlashHead stage, in any letter case.
bool is_flashhead_name(const std::string& name);

// True when the bytes begin with the certificate tag "QVPK".
bool has_cert_tag(std::span<const std::uint8_t> bytes);

// Checks a certificate file by its first bytes and its size, so that a file of any size is judged
// without being read whole: "cert tag is invalid", then "size of cet is not 2048B".
result<void> check_cert(std::span<const std::uint8_t> first_bytes, std::uint64_t size);

// The FlashHead entry, as an index into the layout's entries: the only loader entry of that name,
// 2048 or 4096 bytes long, its stage within the first `body_size` bytes of the image (all but its
// checksum).
result<std::size_t> find_flashhead(const image_layout& layout, std::uint64_t body_size);

// The header and entries once the FlashHead stage (entry `flashhead`) takes `new_size` bytes, to
// be written over the old ones where they lie now. Refuses a layout whose bytes the edit could not
// keep: entry tables that overlap each other or the header (rewriting one entry would change
// another), a stage over the header or an entry table, a stage that overlaps the FlashHead stage
// (which covers two stages that overlap each other across it), and an offset that would no longer
// fit in its 32-bit field. Pure.
result<image_layout> resize_flashhead(const image_layout& layout, std::size_t flashhead, std::uint32_t new_size);

// Stores `cert` (a checked certificate) after the FlashHead stage's ID block, replacing a
// certificate already there.
result<image_edit> plan_cert_insert(const image_reader& image, std::span<const std::uint8_t> cert);

// Cuts the certificate off the FlashHead stage, or no edit when the stage holds none.
result<std::optional<image_edit>> plan_cert_delete(const image_reader& image);

}  // namespace ldr
