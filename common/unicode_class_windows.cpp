#include <windows.h>

#include "unicode_text.h"

namespace qv {
namespace {

// The system's character type bits (CT_CTYPE1) of a character of the Basic Multilingual Plane;
// none for the others, which the system could only classify by their surrogate halves.
WORD character_type(char32_t c) {
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  const auto unit = static_cast<wchar_t>(c);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &unit, 1, &type)) return 0;
  return type;
}

// The Latin-1 superscripts, which the system's digit class takes in from its code-page past.
// They are no decimal digits (Unicode gives them the category No), and ICU on Linux agrees.
bool is_latin1_superscript(char32_t c) { return c == 0xB2 || c == 0xB3 || c == 0xB9; }

}  // namespace

std::optional<int> decimal_digit_value(char32_t c) {
  if ((character_type(c) & C1_DIGIT) == 0 || is_latin1_superscript(c)) return std::nullopt;
  // The system folds every digit it knows to its ASCII digit, which gives the value.
  const auto unit = static_cast<wchar_t>(c);
  wchar_t folded = 0;
  if (FoldStringW(MAP_FOLDDIGITS, &unit, 1, &folded, 1) != 1 || folded < L'0' || folded > L'9') {
    return std::nullopt;
  }
  return static_cast<int>(folded - L'0');
}

bool is_white_space(char32_t c) { return (character_type(c) & C1_SPACE) != 0; }

// The system's character types hold no general category, so the format characters (Cf) are
// listed here, as Unicode 15.0 has them (the version of Debian 12's ICU, which Linux asks).
bool is_format_character(char32_t c) {
  struct range {
    char32_t first;
    char32_t last;
  };
  static constexpr range FORMAT_CHARACTERS[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const auto& r : FORMAT_CHARACTERS) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

}  // namespace qv
