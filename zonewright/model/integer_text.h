#pragma once
// Integer text: the one way this program reads a number that a person or a parameter file wrote.
//
// Accepted: white space of any kind around the number; an optional "+" or "-"; an optional base
// prefix 0x/0X (16), 0o/0O (8) or 0b/0B (2), else decimal; single underscores between two digits
// and between the prefix and the first digit. A decimal number starts with 0 only when all its
// digits are 0 ("010" is refused, not read as octal). Any Unicode decimal digit counts as the ASCII
// digit of the same value (full-width digits included). The text is UTF-8; malformed UTF-8, an
// empty text, "1.0", "12a", a bare "0x" and values that do not fit 64 bits are not integer text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zonewright {

std::optional<std::int64_t> ParseIntegerText(std::string_view utf8_text);

}  // namespace zonewright
