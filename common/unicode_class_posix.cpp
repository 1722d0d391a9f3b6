/*
 * Answers the character class questions from ICU's property data, one code point at a time.
 */
#include <unicode/uchar.h>

#include "unicode_text.h"

namespace qv {

std::optional<int> decimal_digit_value(char32_t c) {
  const auto character = static_cast<UChar32>(c);
  // Checked first, since u_charDigitValue gives -1 for other characters.
  if (u_charType(character) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
  return u_charDigitValue(character);
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_format_character(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR; }

}  // namespace qv
