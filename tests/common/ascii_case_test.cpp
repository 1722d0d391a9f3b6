// Letter case of ASCII text: only A-Z and a-z change, bytes of UTF-8 never do.
#include <gtest/gtest.h>

#include "ascii_case.h"

namespace qv::test {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  const struct {
    std::string text;
    std::string lower;
    std::string upper;
  } cases[] = {
      {"FlashHead.BIN", "flashhead.bin", "FLASHHEAD.BIN"},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},  // "Été": the UTF-8 bytes stay
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of the letter ranges
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ascii_lower(c.text), c.lower);
    EXPECT_EQ(ascii_upper(c.text), c.upper);
  }
}

TEST(AsciiCase, ComparesAndMatchesEndingsInAnyCase) {
  EXPECT_TRUE(equals_ignoring_case("SHA512", "sha512"));
  EXPECT_FALSE(equals_ignoring_case("sha512", "sha51"));
  EXPECT_FALSE(equals_ignoring_case("\xC3\x89", "\xC3\xA9"));  // É and é differ beyond ASCII
  EXPECT_TRUE(ends_with_ignoring_case("BUILD.INI", ".ini"));
  EXPECT_FALSE(ends_with_ignoring_case("ini", ".ini"));
  EXPECT_FALSE(ends_with_ignoring_case("build.ini.bak", ".ini"));
}

}  // namespace
}  // namespace qv::test
