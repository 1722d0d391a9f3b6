/*
 * Turns chip names and loader versions into 32-bit codes and back. The converters return 64 bits
 * so that −1 can stand for invalid text beside every 32-bit code, and the result-returning
 * wrappers turn that −1 into a message with the text escaped. One family table serves both
 * directions; a name outside it is packed as characters, which chip_characters unpacks again.
 */
#include "codes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ascii_case.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

struct family {
  std::string_view rest;
  std::uint32_t code;
};

// The rests stand in lower case because convert_chip looks them up with lowered text; one with a
// capital would never match.
constexpr std::array<family, 10> family_table{{
    {"ka", 0x10}, {"lo", 0x20}, {"lomi", 0x21}, {"nazu", 0x30}, {"pu", 0x50},
    {"puti", 0x51}, {"ru", 0x60}, {"rux", 0x61}, {"sa", 0x70}, {"te", 0x80},
}};

using qv::ascii_lower;

bool is_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A decimal number of one or more digits, wrapped to 32 bits like the stored code.
bool read_decimal(const std::string& text, std::uint32_t& value) {
  // Without this test, empty text would pass the loop and read as 0.
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// The characters of a code packed from a name outside the family table (see chip_name).
std::optional<std::string> chip_characters(std::uint32_t code) {
  const std::array<char, 4> bytes{static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                                  static_cast<char>(code >> 8), static_cast<char>(code)};
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  const bool visible = std::all_of(bytes.begin(), end, [](char c) { return c > ' ' && c < '\x7f'; });
  const bool zero_after = std::all_of(end, bytes.end(), [](char c) { return c == '\0'; });
  // A rest has at least two characters and no gap, so 0x37000000 (one character) and 0x37300037 (a
  // character after a zero) are refused.
  if (end - bytes.begin() < 2 || !visible || !zero_after) return std::nullopt;
  return std::string(bytes.begin(), end);
}

}  // namespace

bool is_hex_string(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::int64_t convert_chip(const std::string& chip) {
  // Characters outside ASCII would not fit their byte of the code.
  if (!is_ascii(chip) || chip.size() < 4 || chip.size() > 6) return INVALID_CODE;
  const std::string prefix = ascii_lower(chip.substr(0, 2));
  if (prefix != "qv" && prefix != "qn") return INVALID_CODE;
  const std::string rest = chip.substr(2);
  const std::string lower_rest = ascii_lower(rest);
  // The table goes before the packing: "QVru" gives 0x60, not the packed 0x72750000.
  for (const auto& f : family_table) {
    if (f.rest == lower_rest) return f.code;
  }
  // The characters fill the code from its most significant byte downwards.
  std::uint32_t code = 0;
  // All four shifts run even for a short rest, which leaves zeros below it: "QVab" gives
  // 0x61620000. The letters keep the case they were given in.
  for (std::size_t i = 0; i < 4; ++i) {
    code <<= 8;
    if (i < rest.size()) code |= static_cast<unsigned char>(rest[i]);
  }
  return code;
}

std::optional<std::string> chip_family_name(std::uint32_t code) {
  for (const auto& f : family_table) {
    if (f.code == code) return "QV" + std::string(f.rest);
  }
  return std::nullopt;
}

std::optional<std::string> chip_name(std::uint32_t code) {
  if (auto family = chip_family_name(code)) return family;
  return chip_characters(code);
}

std::string loader_version_text(std::uint32_t code) {
  return std::to_string(code >> 8) + "." + std::to_string(code & 0xFFu);
}

std::int64_t convert_loader_ver(const std::string& ver) {
  const auto point = ver.find('.');
  if (point == std::string::npos || ver.find('.', point + 1) != std::string::npos) return INVALID_CODE;
  const std::string major_text = ver.substr(0, point);
  const std::string minor_text = ver.substr(point + 1);
  if (!is_hex_string(major_text) || !is_hex_string(minor_text)) return INVALID_CODE;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  // The hexadecimal test lets empty text and the letters a to f through; read_decimal refuses
  // both, so "1." and "1.a" are invalid.
  if (!read_decimal(major_text, major) || !read_decimal(minor_text, minor)) return INVALID_CODE;
  // The sum stays unsigned until it is widened, so even 0xFFFFFFFF cannot be mistaken for −1.
  return static_cast<std::uint32_t>((major << 8) + minor);
}

result<std::uint32_t> chip_code(const std::string& chip) {
  const std::int64_t code = convert_chip(chip);
  if (code == INVALID_CODE) return fail(format_message(msg::INVALID_CHIP, escaped(chip).c_str()));
  return static_cast<std::uint32_t>(code);
}

result<std::uint32_t> loader_version_code(const std::string& ver) {
  const std::int64_t code = convert_loader_ver(ver);
  if (code == INVALID_CODE) return fail(format_message(msg::INVALID_LOADER_VER, escaped(ver).c_str()));
  return static_cast<std::uint32_t>(code);
}

}  // namespace ldr
