#pragma once
// Chip and version codes: the header stores the target chip and the loader version as 32-bit
// numbers; users give them as text (QV7085, 1.32).
#include <cstdint>
#include <optional>
#include <string>

#include "ldr_types.h"

namespace ldr {

inline constexpr std::int64_t INVALID_CODE = -1;

// A chip name: "qv" or "qn" (any case) and a rest of 2 to 4 characters, either a family from the
// table or characters that fill the code from its most significant byte down. −1 when invalid.
std::int64_t convert_chip(const std::string& chip);

// A version "major.minor", both decimal: (major << 8) + minor, masked to 32 bits. −1 when invalid.
std::int64_t convert_loader_ver(const std::string& ver);

// The same as results for the commands: "invalid chip %s" and "invalid loader ver %s" with the
// text as given.
result<std::uint32_t> chip_code(const std::string& chip);
result<std::uint32_t> loader_version_code(const std::string& ver);

// The name of a chip family code from the family table ("QVru" for 0x60), a name that
// convert_chip turns back into the code; none for codes outside the table.
std::optional<std::string> chip_family_name(std::uint32_t code);

// A chip code as the text it reads as: the family name ("QVru" for 0x60), or else the 2 to 4
// visible ASCII characters that fill the code from its most significant byte down, followed by
// zero bytes only ("7085" for 0x37303835, the code of QV7085, whose prefix is not stored); none
// when the code reads as neither.
std::optional<std::string> chip_name(std::uint32_t code);

// A version code shown as the text it was made from: major (every byte above the lowest) and
// minor (the lowest byte) in decimal, "1.32" for 0x120.
std::string loader_version_text(std::uint32_t code);

// True when every character is a hexadecimal digit (also for empty text).
bool is_hex_string(const std::string& text);

}  // namespace ldr
