// The Unicode classes of typed numbers and the format characters, from ICU on Linux and from the
// system (and its own list of format characters) on Windows: both builds run this table and must
// agree on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "unicode_text.h"

namespace {

struct character_case {
  char32_t code_point;
  std::optional<int> digit;
  bool white_space;
  bool format = false;  // an invisible format character (Cf)
};

void PrintTo(const character_case& c, std::ostream* out) {
  *out << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c.code_point);
}

class UnicodeClasses : public testing::TestWithParam<character_case> {};

TEST_P(UnicodeClasses, DigitValueWhiteSpaceAndFormat) {
  const auto& c = GetParam();
  EXPECT_EQ(qv::decimal_digit_value(c.code_point), c.digit);
  EXPECT_EQ(qv::is_white_space(c.code_point), c.white_space);
  EXPECT_EQ(qv::is_format_character(c.code_point), c.format);
}

INSTANTIATE_TEST_SUITE_P(Characters, UnicodeClasses, testing::Values(
  character_case{U'0', 0, false}, character_case{U'9', 9, false},
  character_case{U'\u0660', 0, false},  // Arabic-Indic
  character_case{U'\u06F4', 4, false},  // extended Arabic-Indic
  character_case{U'\u0969', 3, false},  // Devanagari
  character_case{U'\uFF17', 7, false},  // fullwidth, as a Chinese input method types it
  character_case{U'\u00B2', std::nullopt, false},  // superscript: a digit of another kind
  character_case{U'\u00B9', std::nullopt, false},
  character_case{U'\u2463', std::nullopt, false},  // circled four
  character_case{U'\u3007', std::nullopt, false},  // ideographic zero: a letter-like number
  character_case{U'\u4E00', std::nullopt, false},  // the ideograph one
  character_case{U'a', std::nullopt, false}, character_case{U'_', std::nullopt, false},
  character_case{U' ', std::nullopt, true}, character_case{U'\t', std::nullopt, true},
  character_case{U'\n', std::nullopt, true}, character_case{U'\r', std::nullopt, true},
  character_case{U'\u0085', std::nullopt, true}, character_case{U'\u00A0', std::nullopt, true},
  character_case{U'\u2003', std::nullopt, true}, character_case{U'\u2028', std::nullopt, true},
  character_case{U'\u202F', std::nullopt, true}, character_case{U'\u3000', std::nullopt, true},
  character_case{U'\u200B', std::nullopt, false, true},  // zero width space: a format character
  character_case{U'\uFEFF', std::nullopt, false, true},
  character_case{U'\x1F', std::nullopt, false},
  // The bidirectional controls, the soft hyphen, the Arabic letter mark, a tag character; and
  // neighbours that are no format characters (a combining mark, the separators, dashes).
  character_case{U'\u200E', std::nullopt, false, true}, character_case{U'\u200F', std::nullopt, false, true},
  character_case{U'\u202A', std::nullopt, false, true}, character_case{U'\u202E', std::nullopt, false, true},
  character_case{U'\u2066', std::nullopt, false, true}, character_case{U'\u2069', std::nullopt, false, true},
  character_case{U'\u00AD', std::nullopt, false, true}, character_case{U'\u061C', std::nullopt, false, true},
  character_case{U'\U000E0001', std::nullopt, false, true}, character_case{U'\U000E007F', std::nullopt, false, true},
  character_case{U'\u0300', std::nullopt, false}, character_case{U'\u2014', std::nullopt, false},
  character_case{U'\u2065', std::nullopt, false}, character_case{U'\uFFFD', std::nullopt, false},
  character_case{U'\U000E0080', std::nullopt, false}));

struct decoding_case {
  std::string bytes;
  std::optional<char32_t> code_point;
  std::size_t length;
};

void PrintTo(const decoding_case& c, std::ostream* out) { *out << testing::PrintToString(c.bytes); }

class Utf8Decoding : public testing::TestWithParam<decoding_case> {};

TEST_P(Utf8Decoding, FirstCharacter) {
  const auto& c = GetParam();
  const auto decoded = qv::decode_utf8(c.bytes);
  ASSERT_EQ(decoded.has_value(), c.code_point.has_value()) << testing::PrintToString(c.bytes);
  if (!decoded) return;
  EXPECT_EQ(decoded->code_point, *c.code_point);
  EXPECT_EQ(decoded->length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Decoding, testing::Values(
  decoding_case{"A rest", U'A', 1}, decoding_case{"\xC3\xA9", U'\u00E9', 2},
  decoding_case{"\xE4\xB9\xA0x", U'\u4E60', 3}, decoding_case{"\xF0\x9F\x98\x80", U'\U0001F600', 4},
  decoding_case{"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
  decoding_case{"", std::nullopt, 0},
  decoding_case{"\x80", std::nullopt, 0},              // a continuation byte first
  decoding_case{"\xC0\x80", std::nullopt, 0},          // overlong NUL
  decoding_case{"\xE0\x80\xAF", std::nullopt, 0},      // overlong "/"
  decoding_case{"\xED\xA0\x80", std::nullopt, 0},      // a surrogate
  decoding_case{"\xF4\x90\x80\x80", std::nullopt, 0},  // past U+10FFFF
  decoding_case{"\xE4\xB9", std::nullopt, 0},          // cut short
  decoding_case{"\xE4\x41\xA0", std::nullopt, 0}));    // a byte that does not continue it

// Terminal columns, as a table of names lines up under its heading.
struct width_case {
  std::string text;
  std::size_t columns;
};

void PrintTo(const width_case& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class DisplayWidth : public testing::TestWithParam<width_case> {};

TEST_P(DisplayWidth, ColumnsAndPadding) {
  const auto& c = GetParam();
  EXPECT_EQ(qv::display_width(c.text), c.columns);
  const auto padded = qv::padded_to_width(c.text, 8);
  EXPECT_EQ(qv::display_width(padded), std::max<std::size_t>(c.columns, 8));
  EXPECT_TRUE(padded.starts_with(c.text));
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayWidth, testing::Values(
  width_case{"", 0}, width_case{"usbplug", 7}, width_case{"\\x1b", 4},
  width_case{"\xC3\xA9t\xC3\xA9", 3},                      // é, two bytes each: one column
  width_case{"\xE5\x90\xAF\xE5\x8A\xA8", 4},             // 启动: two wide ideographs
  width_case{"\xEF\xBC\xA1", 2},                          // a full-width A
  width_case{"\xF0\x9F\x98\x80", 2},                      // an emoji
  width_case{"e\xCC\x81", 1},                              // e and a combining acute accent
  width_case{"a\xE2\x80\x8B" "b", 2},                         // a zero-width space between
  width_case{"\xE4\xB9", 2},                               // bytes that are not UTF-8: one each
  width_case{"FlashBoot-\xE5\xBC\x95\xE5\xAF\xBC.bin", 18}));

}  // namespace
