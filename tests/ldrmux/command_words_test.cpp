// The command meant by a mistyped first argument.
#include <gtest/gtest.h>

#include "command_words.h"

namespace ldr::test {
namespace {

TEST(CommandWords, NamesTheCommandsWithinTwoEdits) {
  constexpr const char* words[] = {"pack", "unpack", "change_ver", "ins_cert", "del_cert", "info"};
  const struct {
    const char* typed;
    std::vector<std::string> meant;
  } cases[] = {
      {"upack", {"unpack"}},          // a letter left out (and one too many for pack)
      {"UNPAK", {"unpack"}},          // any letter case
      {"chnage_ver", {"change_ver"}},  // two letters swapped: two edits
      {"del-cert", {"del_cert"}},
      {"pak", {"pack"}},
      {"ino", {"info"}},
      {"ins_cerx", {"ins_cert"}},
      {"foo", {}},        // three edits from info
      {"pack", {}},       // a command itself is no typo
      {"Info", {}},
      {"", {}},
      {"packs", {"pack"}},  // one edit from pack, two from unpack: the nearer wins
      {"_cert", {}},  // three edits from ins_cert and from del_cert
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(nearest_words(c.typed, words), c.meant);
  }
}

TEST(CommandWords, ListsEquallyNearWordsInTheirOrder) {
  constexpr const char* words[] = {"pack", "back", "pick", "tick"};
  EXPECT_EQ(nearest_words("pbck", words), (std::vector<std::string>{"pack", "pick"}));  // not "back"
  EXPECT_EQ(nearest_words("xick", words), (std::vector<std::string>{"pick", "tick"}));  // none begins with x
}

}  // namespace
}  // namespace ldr::test
