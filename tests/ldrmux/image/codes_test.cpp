// Chip names and version texts turned into header codes.
#include <gtest/gtest.h>

#include "codes.h"

namespace ldr {
namespace {

// A known family name, in any letter case, has a short code. Otherwise the two to four characters
// after the prefix become bytes from the top, case kept: "QN10b" gives 0x31, 0x30, 0x62 and a zero
// byte. A family must match whole, so "QVru1" is taken as characters.
TEST(Codes, ChipNames) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"QVru", 0x60},          {"qvRU", 0x60},          {"QNru", 0x60},          {"QVlomi", 0x21},
      {"qvTE", 0x80},          {"QVka", 0x10},          {"QVrux", 0x61},         {"QVru1", 0x72753100},
      {"QV7085", 0x37303835},  {"QN10b", 0x31306200},   {"QVAb", 0x41620000},    {"qvab", 0x61620000},
      {"QV1", -1},             {"QV12345", -1},         {"XY7085", -1},          {"", -1},
      {"QV\xC3\xA9\xC3\xA9", -1},  // non-ASCII characters would spill into neighbouring bytes
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(convert_chip(name), code) << name;
}

// The code is major * 256 + minor, both decimal: "1.32" gives 256 + 32 = 0x120, and "1.256" gives
// 512, the code of 2.0.
TEST(Codes, LoaderVersions) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1.32", 0x120}, {"2.5", 0x205}, {"2.0", 0x200}, {"0.0", 0}, {"1.256", 0x200},  // a large minor spills over
      {"16777216.1", 1},                                                             // masked to 32 bits
      {"1.2.3", -1},   {"132", -1},    {"1.x", -1},    {"1.a", -1}, {"1.", -1},  {".1", -1}, {"", -1}, {"+1.2", -1},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(convert_loader_ver(text), code) << text;
}

// The names are converted back rather than listed, so both directions must agree.
TEST(Codes, CodesShownBackAsTextGiveTheSameCodes) {
  for (const std::uint32_t code : {0x10u, 0x20u, 0x21u, 0x30u, 0x50u, 0x51u, 0x60u, 0x61u, 0x70u, 0x80u}) {
    SCOPED_TRACE(code);
    const auto name = chip_family_name(code);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(convert_chip(*name), code);
  }
  EXPECT_EQ(chip_family_name(0x60), "QVru");
  EXPECT_EQ(chip_family_name(0x37303835), std::nullopt);  // QV7085: characters, no family
  EXPECT_EQ(chip_family_name(0), std::nullopt);

  // Minors stay below 256 here, as a larger one comes back as another version. "16777215.255"
  // fills all 32 bits.
  for (const char* text : {"1.32", "2.5", "0.0", "300.1", "16777215.255"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(loader_version_text(static_cast<std::uint32_t>(convert_loader_ver(text))), text);
  }
  EXPECT_EQ(loader_version_text(0x120), "1.32");
}

// The empty string passes, so a caller that needs digits must check the length itself.
TEST(Codes, HexStrings) {
  EXPECT_TRUE(is_hex_string(""));
  EXPECT_TRUE(is_hex_string("0123456789abcdefABCDEF"));
  EXPECT_FALSE(is_hex_string("g"));
  EXPECT_FALSE(is_hex_string("1 "));
  EXPECT_FALSE(is_hex_string("0x1"));
}

}  // namespace
}  // namespace ldr
