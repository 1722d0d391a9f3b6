/*
 * Pins down where the user's config.json is expected and when it is preferred to the one in the
 * program's directory. The path functions get the environment values as arguments, so unset, empty
 * and relative values are covered without touching the process environment, and nullopt is
 * expected when no absolute base is left. ChooseConfigFile is then run on real directories, in
 * stages that build on each other.
 */
#include "config_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;

TEST(ConfigLocationTest, UserFileFollowsTheBaseDirectoryRules) {
  const struct {
    const char* name;
    const char* xdg_config_home;
    const char* home;
    std::optional<fs::path> expected;
  } cases[] = {
      {"XDG_CONFIG_HOME set", "/cfg", "/home/u", fs::path("/cfg/zonewright/config.json")},
      {"XDG_CONFIG_HOME unset", nullptr, "/home/u", fs::path("/home/u/.config/zonewright/config.json")},
      {"XDG_CONFIG_HOME empty", "", "/home/u", fs::path("/home/u/.config/zonewright/config.json")},
      {"XDG_CONFIG_HOME relative is ignored", "cfg", "/home/u", fs::path("/home/u/.config/zonewright/config.json")},
      {"XDG_CONFIG_HOME without HOME", "/cfg", nullptr, fs::path("/cfg/zonewright/config.json")},
      {"neither", nullptr, nullptr, std::nullopt},
      {"HOME empty", nullptr, "", std::nullopt},
      {"HOME relative", nullptr, "home/u", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserConfigFile(c.xdg_config_home, c.home), c.expected);
  }
}

TEST(ConfigLocationTest, UserFileOnWindowsIsInTheRoamingApplicationData) {
  const qv::test::temp_dir dir;  // an absolute path on either system
  const std::string appdata = dir.path().string();
  EXPECT_EQ(UserConfigFileFromAppData(appdata.c_str()), dir.path() / "zonewright" / "config.json");
  EXPECT_EQ(UserConfigFileFromAppData(nullptr), std::nullopt) << "unset";
  EXPECT_EQ(UserConfigFileFromAppData(""), std::nullopt) << "empty";
  EXPECT_EQ(UserConfigFileFromAppData("AppData"), std::nullopt) << "relative";
}

TEST(ConfigLocationTest, UserFileIsChosenWheneverAnythingStandsAtItsPath) {
  const qv::test::temp_dir dir;
  const fs::path program = dir / "program";
  const fs::path user = dir / "user" / "config.json";
  // Only the parent is made here, so nothing stands at `user` for the next two expectations, and
  // the link and the file can be created there later.
  fs::create_directories(user.parent_path());

  EXPECT_EQ(ChooseConfigFile(program, std::nullopt), program / "config.json") << "no user directory";
  EXPECT_EQ(ChooseConfigFile(program, user), program / "config.json") << "no user file";

  // A link to nothing is the user's file all the same: reading it then fails visibly.
  fs::create_symlink(dir / "nowhere.json", user);
  EXPECT_EQ(ChooseConfigFile(program, user), user) << "dangling link";
  // The link has to go first: the ofstream below would follow it and create nowhere.json, leaving
  // a link at `user` instead of a regular file.
  fs::remove(user);

  std::ofstream(user) << "{}";
  EXPECT_EQ(ChooseConfigFile(program, user), user) << "user file present";
}

}  // namespace
}  // namespace zonewright
