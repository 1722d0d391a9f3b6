#include "integer_text.h"

#include <climits>
#include <limits>
#include <string>

#include "unicode_text.h"

namespace zonewright {
namespace {

// Rewrites the text in ASCII: every Unicode decimal digit becomes the ASCII digit of its value and
// every white space character a blank, so that one plain parser serves for all of them. nullopt
// for malformed UTF-8 or any other character outside ASCII.
std::optional<std::string> FoldToAscii(std::string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  while (!text.empty()) {
    const auto character = qv::decode_utf8(text);
    if (!character) return std::nullopt;
    text.remove_prefix(character->length);
    const char32_t c = character->code_point;
    if (const auto digit = qv::decimal_digit_value(c)) {
      ascii.push_back(static_cast<char>('0' + *digit));
    } else if (qv::is_white_space(c)) {
      ascii.push_back(' ');
    } else if (c < 0x80) {
      ascii.push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  return ascii;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return INT_MAX;
}

// The base named by a prefix "0x", "0o" or "0b" (either case) at the start of `text`, else 0.
int PrefixBase(std::string_view text) {
  if (text.size() < 2 || text[0] != '0') return 0;
  switch (text[1]) {
    case 'x': case 'X': return 16;
    case 'o': case 'O': return 8;
    case 'b': case 'B': return 2;
    default: return 0;
  }
}

// Digits of `base` with single underscores between them (and, after a prefix, before the first).
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, bool after_prefix,
                                         std::uint64_t limit) {
  std::uint64_t value = 0;
  bool underscore_allowed = after_prefix;
  bool ends_with_digit = false;
  for (const char c : digits) {
    if (c == '_') {
      if (!underscore_allowed) return std::nullopt;
      underscore_allowed = false;
      ends_with_digit = false;
      continue;
    }
    const int digit = DigitValue(c);
    if (digit >= base) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(digit);
    const auto b = static_cast<std::uint64_t>(base);
    if (value > (limit - d) / b) return std::nullopt;
    value = value * b + d;
    underscore_allowed = true;
    ends_with_digit = true;
  }
  if (!ends_with_digit) return std::nullopt;
  return value;
}

// A decimal number may start with 0 only when every digit is 0: "010" is not octal.
bool HasLeadingZero(std::string_view digits) {
  return digits.size() > 1 && digits[0] == '0' && digits.find_first_not_of("0_") != std::string_view::npos;
}

}  // namespace

std::optional<std::int64_t> ParseIntegerText(std::string_view utf8_text) {
  const auto ascii = FoldToAscii(utf8_text);
  if (!ascii) return std::nullopt;
  std::string_view text = TrimBlanks(*ascii);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const int prefix_base = PrefixBase(text);
  const int base = prefix_base != 0 ? prefix_base : 10;
  if (prefix_base != 0) text.remove_prefix(2);
  if (base == 10 && HasLeadingZero(text)) return std::nullopt;

  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto magnitude = ParseDigits(text, base, prefix_base != 0, negative ? max + 1 : max);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(*magnitude);
  if (*magnitude == max + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(*magnitude);
}

}  // namespace zonewright
