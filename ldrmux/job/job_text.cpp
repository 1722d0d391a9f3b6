/*
 * Turns the raw bytes of a job file into UTF-8 text, choosing the conversion by the byte-order
 * mark at the front. UTF-16 is read unit by unit, surrogate pairs are joined, and each resulting
 * code point is appended as one to four bytes. Bytes behind no UTF-16 mark are copied without
 * checking that they are valid UTF-8.
 */
#include "job_text.h"

#include <algorithm>

namespace ldr {
namespace {

constexpr std::uint8_t UTF8_MARK[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t UTF16_LITTLE_MARK[] = {0xFF, 0xFE};
constexpr std::uint8_t UTF16_BIG_MARK[] = {0xFE, 0xFF};
constexpr char32_t REPLACEMENT = 0xFFFD;

enum class byte_order { little, big };

// The size is compared first, so a file shorter than the mark is never read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// The first byte carries the length and the top bits, each later one six more bits: 0x20AC becomes
// E2 82 AC.
void append_utf8(std::string& text, char32_t c) {
  const auto byte = [&](std::uint32_t b) { text.push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string utf8_from_utf16(std::span<const std::uint8_t> bytes, byte_order order) {
  const auto unit_at = [&](std::size_t i) -> char32_t {
    const char32_t first = bytes[2 * i], second = bytes[2 * i + 1];
    return order == byte_order::little ? first | (second << 8) : (first << 8) | second;
  };
  const std::size_t units = bytes.size() / 2;
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unit_at(i);
    if (is_high_surrogate(unit) && i + 1 < units && is_low_surrogate(unit_at(i + 1))) {
      // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00));
      ++i;
    } else {
      // Only the unpaired unit is replaced; the unit after it is read on its own in the next
      // round.
      append_utf8(text, is_high_surrogate(unit) || is_low_surrogate(unit) ? REPLACEMENT : unit);
    }
  }
  // The division above rounds down, so an odd last byte has not been seen by the loop.
  if (bytes.size() % 2 != 0) append_utf8(text, REPLACEMENT);
  return text;
}

}  // namespace

std::string job_file_text(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, UTF16_LITTLE_MARK)) return utf8_from_utf16(bytes.subspan(2), byte_order::little);
  if (starts_with(bytes, UTF16_BIG_MARK)) return utf8_from_utf16(bytes.subspan(2), byte_order::big);
  if (starts_with(bytes, UTF8_MARK)) bytes = bytes.subspan(std::size(UTF8_MARK));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace ldr
