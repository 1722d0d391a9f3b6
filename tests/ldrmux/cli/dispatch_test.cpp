// What the first argument is: a command, a job file, the start of a pack's options, or a
// mistyped command.
#include <gtest/gtest.h>

#include "command_runs.h"
#include "command_words.h"
#include "test_support.h"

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

// A lone argument ending in ".ini" (in any case) is a job file whether or not it exists; anything
// else starts pack's options, which do not take a bare word.
TEST(Dispatch, TellsAJobFileByItsNameAlone) {
  const struct {
    std::vector<std::string> args;
    bool job_file;
  } cases[] = {
      {{"BUILD.INI"}, true},
      {{"sub/job.Ini"}, true},
      {{"build.ini.bak"}, false},
      {{"ini"}, false},
      {{"a.ini", "b.ini"}, false},
      {{"pack", "job.ini"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, command_status::bad_usage);
    EXPECT_EQ(result.err.find("does not exist") != std::string::npos, c.job_file) << result.err;
  }
}

}  // namespace
}  // namespace ldr::test
