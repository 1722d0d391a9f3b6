// Job files as Windows editors save them: UTF-8 with a byte-order mark and UTF-16 in both orders.
#include <gtest/gtest.h>

#include "job_text.h"
#include "test_support.h"

namespace ldr::test {
namespace {

byte_vector utf16(std::u16string_view text, bool little) {
  byte_vector bytes = little ? byte_vector{0xFF, 0xFE} : byte_vector{0xFE, 0xFF};
  for (const char16_t unit : text) {
    const auto low = static_cast<std::uint8_t>(unit & 0xFF), high = static_cast<std::uint8_t>(unit >> 8);
    // Only the two bytes within a unit change places, never the units of a surrogate pair: U+1F600
    // is D83D DE00, written 3D D8 00 DE in little endian and D8 3D DE 00 in big endian.
    bytes.insert(bytes.end(), little ? std::initializer_list<std::uint8_t>{low, high} : std::initializer_list<std::uint8_t>{high, low});
  }
  return bytes;
}

byte_vector bytes_of(std::string_view text) { return byte_vector(text.begin(), text.end()); }

TEST(JobText, ReadsEveryEncodingAsTheSameUtf8) {
  // The carriage returns belong to the expected text: decoding leaves line ends as they are.
  const std::string text = "[OUTPUT]\r\nPATH = \xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80.img\r\n";  // "été/😀.img"
  const std::u16string wide = u"[OUTPUT]\r\nPATH = \u00E9t\u00E9/\U0001F600.img\r\n";
  const struct {
    const char* name;
    byte_vector bytes;
  } cases[] = {
      {"plain UTF-8", bytes_of(text)},
      {"UTF-8 with its mark", bytes_of("\xEF\xBB\xBF" + text)},
      {"UTF-16, little endian", utf16(wide, true)},
      {"UTF-16, big endian", utf16(wide, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(job_file_text(c.bytes), text);
  }
}

TEST(JobText, KeepsWhatIsNoMarkAndReplacesBrokenUtf16) {
  // A broken piece of UTF-16 becomes one U+FFFD, the bytes EF BF BD, and reading goes on right
  // behind it: D83D followed by the unit for a gives the replacement and then a. Without a mark at
  // the start nothing is decoded, so FF 80 passes through unchanged.
  const struct {
    const char* name;
    byte_vector bytes;
    std::string text;
  } cases[] = {
      {"empty", {}, ""},
      {"a mark alone", {0xEF, 0xBB, 0xBF}, ""},
      {"a mark not at the start", bytes_of("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF"},
      {"bytes that are no UTF-8", {'[', 0xFF, 0x80, ']'}, "[\xFF\x80]"},
      {"an unpaired high surrogate", {0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}, "\xEF\xBF\xBD" "a"},
      {"a low surrogate first", {0xFE, 0xFF, 0xDE, 0x00, 0, 'a'}, "\xEF\xBF\xBD" "a"},
      {"an odd last byte", {0xFF, 0xFE, 'a', 0, 'b'}, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(job_file_text(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace ldr::test
