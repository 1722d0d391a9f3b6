#pragma once
// The certificate in a loader image's FlashHead stage: the stage is one 2048-byte ID block, or the
// ID block followed by a 2048-byte certificate. Inserting and removing build the new image in
// memory; they fail with the message to print and never touch a file.
#include <cstdint>
#include <optional>
#include <span>

#include "ldr_types.h"

namespace ldr {

inline constexpr std::size_t CERT_SIZE = 2048;

// The image with `cert` (the certificate file as read) stored after the FlashHead stage's ID
// block, replacing a certificate already there. Later loader stages move up by 2048 bytes when
// the stage grows; the checksum is renewed. The image's tag, format version and checksum are
// checked here.
result<byte_vector> insert_cert(std::span<const std::uint8_t> image, std::span<const std::uint8_t> cert);

// The image without the certificate of its FlashHead stage, or no value when the stage holds
// none (the image stays as it is). The image is checked here.
result<std::optional<byte_vector>> delete_cert(std::span<const std::uint8_t> image);

}  // namespace ldr
