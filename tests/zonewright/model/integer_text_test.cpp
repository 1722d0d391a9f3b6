#include "integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace zonewright {
namespace {

struct IntegerCase {
  std::string text;
  std::optional<std::int64_t> value;  // nullopt: not integer text
};

TEST(IntegerText, ReadsEveryAcceptedFormAndRefusesTheRest) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  const IntegerCase cases[] = {
      // decimal, signs and zeros
      {"0", 0}, {"00", 0}, {"0_0", 0}, {"-0", 0}, {"42", 42}, {"+42", 42}, {"-42", -42},
      {"010", std::nullopt}, {"0_1", std::nullopt}, {"007", std::nullopt},
      // prefixes in either case
      {"0x1F", 31}, {"0X1f", 31}, {"0o17", 15}, {"0O17", 15}, {"0b101", 5}, {"0B101", 5},
      {"-0x10", -16}, {"0x0010", 16}, {"0x", std::nullopt}, {"0b2", std::nullopt},
      {"0o8", std::nullopt}, {"0xG", std::nullopt}, {"x10", std::nullopt},
      // underscores: single, between digits or right after the prefix
      {"1_000", 1000}, {"0x_FF", 255}, {"0b_1_0", 2}, {"1__0", std::nullopt}, {"_1", std::nullopt},
      {"1_", std::nullopt}, {"0x__1", std::nullopt}, {"0x_", std::nullopt}, {"-_1", std::nullopt},
      // white space of any kind around, none inside
      {" \t12\n ", 12}, {"\u00A012\u3000", 12}, {"\u200312", 12}, {"1 2", std::nullopt},
      {"- 5", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
      // Unicode decimal digits count as their ASCII values
      {"\uFF11\uFF12\uFF13", 123}, {"\u0663\u0664", 34}, {"\u0967\u0966", 10}, {"0x\uFF11\uFF10", 16},
      {"\uFF10x10", 16}, {"\uFF10\uFF11", std::nullopt},
      // numbers that are not decimal digits, and other text
      {"\u00B2", std::nullopt}, {"\u216B", std::nullopt}, {"\u00BD", std::nullopt},
      {"0\uFF58" "10", std::nullopt}, {"1.0", std::nullopt}, {"12a", std::nullopt},
      {"+-5", std::nullopt}, {"\xFF" "1", std::nullopt}, {std::string("1\0", 2), std::nullopt},
      // 64-bit limits
      {"9223372036854775807", max}, {"-9223372036854775808", min}, {"0x7FFFFFFFFFFFFFFF", max},
      {"9223372036854775808", std::nullopt}, {"0x8000000000000000", std::nullopt},
      {"-9223372036854775809", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(ParseIntegerText(c.text), c.value);
  }
}

}  // namespace
}  // namespace zonewright
