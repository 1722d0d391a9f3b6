// Which stage names unpack may write as files, and the directory parts it builds paths from, under
// the rules of both systems (the pure functions run here whatever the build system is).
#include <gtest/gtest.h>

#include <string>

#include "file_names.h"

namespace ldr {
namespace {

struct name_case {
  std::string name;
  bool safe_on_posix;
  bool safe_on_windows;
};

TEST(FileNames, SafeStageNamesUnderTheRulesOfEachSystem) {
  const name_case cases[] = {
      {"ddr", true, true},
      {"内存初始化", true, true},
      {"..", true, true},  // "..".bin is a plain file name
      {"a.b", true, true},
      {"a/b", false, false},
      {"..\\evil", false, false},  // a Windows separator in an image read on Linux too
      {"x:y", true, false},        // a drive-relative path or a stream on Windows
      {"C:", true, false},
      {"a*", true, false},
      {"a?b", true, false},
      {"a\"b", true, false},
      {"a<b>", true, false},
      {"a|b", true, false},
      {std::string("a\x01", 2), false, false},
      {"", false, false},
      {"NUL", true, false},  // devices on Windows, with or without an extension
      {"nul", true, false},
      {"Con", true, false},
      {"com1.x", true, false},
      {"LPT9", true, false},
      {"AUX ", true, false},
      {"CONOUT$", true, false},
      {"COM0", true, false},
      {"lpt0.bin", true, false},
      {"COM¹", true, false},  // the superscript digits Windows takes as port numbers
      {"com².x", true, false},
      {"LPT³", true, false},
      {"LPT¹ ", true, false},
      {"NULL", true, true},
      {"COM10", true, true},
      {"COM⁴", true, true},
      {"console", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_usable_stage_name(c.name, name_rules::posix), c.safe_on_posix);
    EXPECT_EQ(is_usable_stage_name(c.name, name_rules::windows), c.safe_on_windows);
  }
}

TEST(FileNames, OutputDirectorySeparators) {
  EXPECT_EQ(preferred_separator(name_rules::posix), '/');
  EXPECT_EQ(preferred_separator(name_rules::windows), '\\');
  EXPECT_TRUE(ends_with_separator("out/", name_rules::posix));
  EXPECT_FALSE(ends_with_separator("out\\", name_rules::posix));
  EXPECT_TRUE(ends_with_separator("out\\", name_rules::windows));
  EXPECT_TRUE(ends_with_separator("out/", name_rules::windows));
  EXPECT_FALSE(ends_with_separator("out", name_rules::windows));
  EXPECT_FALSE(ends_with_separator("", name_rules::posix));
}

TEST(FileNames, DirectoryPartKeepsTheUsersSpelling) {
  struct part_case {
    std::string path;
    std::string posix;
    std::string windows;
  };
  const part_case cases[] = {
      {"stage.bin", "", ""},
      {"loaders/stage.bin", "loaders/", "loaders/"},
      {"a//b/stage.bin", "a//b/", "a//b/"},
      {"/stage.bin", "/", "/"},
      {"loaders\\stage.bin", "", "loaders\\"},
      {"C:stage.bin", "", "C:"},
      {"C:\\fw\\阶段/stage.bin", "C:\\fw\\阶段/", "C:\\fw\\阶段/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directory_part(c.path, name_rules::posix), c.posix);
    EXPECT_EQ(directory_part(c.path, name_rules::windows), c.windows);
  }
}

}  // namespace
}  // namespace ldr
