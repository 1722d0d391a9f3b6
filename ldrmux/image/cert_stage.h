#pragma once
// The certificate in a loader image's FlashHead stage: the stage is one 2048-byte ID block, or the
// ID block followed by a 2048-byte certificate. Inserting and removing are planned from the image's
// header and entries (image_edit.h); they fail with the message to print and never touch a file.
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

// Stores `cert` (a checked certificate) after the FlashHead stage's ID block, replacing a
// certificate already there. Later loader stages move up by 2048 bytes when the stage grows. The
// image's tag and format version are checked here; its checksum when the edit is applied.
result<image_edit> plan_cert_insert(const image_reader& image, std::span<const std::uint8_t> cert);

// Cuts the certificate off the FlashHead stage, or no edit when the stage holds none. The image's
// tag and format version are checked here; its checksum when the edit is applied (or, when there is
// nothing to cut, by the caller).
result<std::optional<image_edit>> plan_cert_delete(const image_reader& image);

// The same on an image in memory, with every check: the new image (or none when there was no
// certificate to delete).
result<byte_vector> insert_cert(std::span<const std::uint8_t> image, std::span<const std::uint8_t> cert);
result<std::optional<byte_vector>> delete_cert(std::span<const std::uint8_t> image);

}  // namespace ldr
