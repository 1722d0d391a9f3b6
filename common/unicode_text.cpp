/*
 * Decodes UTF-8 strictly, one character per call, and measures and pads text in terminal columns
 * on top of that. The width loop decodes a character, looks its code point up in the range tables
 * and moves on by the decoded length.
 */
#include "unicode_text.h"

#include <cstdint>

namespace qv {

std::optional<utf8_character> decode_utf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return utf8_character{lead, 1};
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (c & 0x3Fu);
  }
  // Indexed by length, the least value that needs that many bytes: E0 80 80 decodes to 0, below
  // 0x800, and is refused.
  constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  return utf8_character{static_cast<char32_t>(code_point), length};
}

namespace {

struct code_point_range {
  char32_t first, last;
};

// East Asian Wide and Fullwidth characters, as terminals draw them (two columns).
constexpr code_point_range wide_ranges[] = {
    {0x1100, 0x115F},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters, drawn over or between their neighbours.
constexpr code_point_range zero_width_ranges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};

template <std::size_t N>
bool in_ranges(char32_t c, const code_point_range (&ranges)[N]) {
  for (const auto& range : ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

std::size_t columns_of(char32_t c) {
  // Zero width is tested first because the tables overlap: U+3099 also lies in the wide range
  // 0x3041 to 0x33FF.
  if (in_ranges(c, zero_width_ranges)) return 0;
  return in_ranges(c, wide_ranges) ? 2 : 1;
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  while (!text.empty()) {
    const auto character = decode_utf8(text);
    width += character ? columns_of(character->code_point) : 1;
    // A malformed byte is skipped alone, so the loop always advances and decoding resumes at the
    // next byte.
    text.remove_prefix(character ? character->length : 1);
  }
  return width;
}

std::string padded_to_width(std::string_view text, std::size_t columns) {
  std::string padded(text);
  const auto width = display_width(text);
  // The test keeps the unsigned subtraction from wrapping. Two ideographs, six bytes but four
  // columns, get two blanks when padded to six.
  if (width < columns) padded.append(columns - width, ' ');
  return padded;
}

}  // namespace qv
