#pragma once
// Reading UTF-8 text a character at a time, the invisible format characters that messages and
// file names must not carry raw, and the two Unicode classes that numbers typed by people need:
// decimal digits of any script ("١٢٨" is 128) and white space of any kind (U+3000 between the
// digits of a size typed with a Chinese input method). The classes come from ICU on Linux and from
// the system's own character tables on Windows, where Debian builds no ICU; the system has no table
// of format characters, so Windows holds their list itself.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct utf8_character {
  char32_t code_point;
  std::size_t length;  // bytes it takes in the text: 1 to 4
};

// The character at the start of `text`, nullopt when the text is empty or does not start with a
// well-formed UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF are not).
std::optional<utf8_character> decode_utf8(std::string_view text);

// The value (0 to 9) of a decimal digit, a character of the Unicode general category Nd; nullopt
// for every other character, also for digits of another kind such as "²" or "④". On Windows, Nd
// digits outside the Basic Multilingual Plane (mathematical digits, for one) are not recognised:
// the system classifies UTF-16 units, not characters.
std::optional<int> decimal_digit_value(char32_t c);

// Whether `c` has the Unicode property White_Space (the ASCII blanks and line ends, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000).
bool is_white_space(char32_t c);

// The columns `text` takes in a terminal: two for the wide and full-width characters of East Asian
// scripts (CJK ideographs, Hangul, kana, full-width forms, emoji), none for combining marks and
// zero-width characters, one for every other character and for each byte that is not UTF-8.
std::size_t display_width(std::string_view text);

// `text` followed by blanks up to `columns` columns (as printf's "%-*s" pads bytes); a text as
// wide or wider stays as it is.
std::string padded_to_width(std::string_view text, std::size_t columns);

// Whether `c` is an invisible format character, of the Unicode general category Cf: the soft
// hyphen, zero-width characters, the bidirectional marks, embeddings, overrides and isolates
// (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), the byte-order mark, tag characters, ...
// Shown raw, they hide or reorder the text around them ("ddr\u202Egpj.exe" shows as "ddrexe.jpg").
bool is_format_character(char32_t c);

}  // namespace qv
