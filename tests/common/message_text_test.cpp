// The escaping of outside texts in messages, and the file names a program may create from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_text.h"

namespace qv::test {
namespace {

TEST(MessageText, ControlCharactersAreEscapedAndTextStaysReadable) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a\nb", "a\\nb"},
      {"tab\there", "tab\\there"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},  // UTF-8 stays
      {"c1\xc2\x9b" "31m", "c1\\xc2\\x9b31m"},                  // a C1 control sequence introducer
      {"bad\xff", "bad\\xff"},                                   // not UTF-8
      {"C:\\dir\\file", "C:\\dir\\file"},                        // backslashes stay
      {"ddr\xe2\x80\xaegpj.exe", "ddr\\xe2\\x80\\xaegpj.exe"},          // right-to-left override
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},      // a left-to-right isolate
      {"a\xe2\x80\x8f" "b", "a\\xe2\\x80\\x8f" "b"},                  // right-to-left mark
      {"\xef\xbb\xbfini", "\\xef\\xbb\\xbfini"},                      // byte-order mark
      {"tag\xf3\xa0\x80\x81", "tag\\xf3\\xa0\\x80\\x81"},                // a tag character (U+E0001)
      {"\xe2\x80\x8a\xe2\x80\x94", "\xe2\x80\x8a\xe2\x80\x94"},      // a hair space and a dash stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escape_for_message(c.text), c.shown);
  }
}

TEST(MessageText, SafeFileNames) {
  for (const std::string& name : std::vector<std::string>{"ddr", "FlashHead.bin", "-rf", "caf\xc3\xa9", "...bin"}) {
    EXPECT_TRUE(is_safe_file_name(name)) << name;
  }
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "..\\x", "tab\t", "esc\x1b", std::string("n\0ul", 4),
                                  "c1\xc2\x85", std::string(256, 'x'), "ddr\xe2\x80\xaegpj.exe",
                                  "zero\xe2\x80\x8bwidth", "soft\xc2\xadhyphen", "\xe2\x81\xa8x"}) {
    EXPECT_FALSE(is_safe_file_name(name)) << escape_for_message(name);
  }
}

}  // namespace
}  // namespace qv::test
