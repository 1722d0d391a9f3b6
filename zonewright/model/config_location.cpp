/*
 * Builds the path of a user's config.json from environment values, then chooses between it and the
 * copy beside the program. The builders work on text alone and give none without an absolute
 * directory. Only ChooseConfigFile looks at the disk.
 */
#include "config_location.h"

#include <string_view>

#include "file_io.h"

namespace zonewright {

namespace {

std::optional<std::filesystem::path> AbsoluteDirectory(const char* value) {
  if (value == nullptr || std::string_view(value).empty()) {
    return std::nullopt;
  }
  std::filesystem::path directory(value);
  if (!directory.is_absolute()) {
    return std::nullopt;
  }
  return directory;
}

}  // namespace

std::optional<std::filesystem::path> UserConfigFile(const char* xdg_config_home, const char* home) {
  std::optional<std::filesystem::path> base = AbsoluteDirectory(xdg_config_home);
  if (!base) {
    base = AbsoluteDirectory(home);
    if (!base) {
      return std::nullopt;
    }
    *base /= ".config";
  }
  return *base / "zonewright" / "config.json";
}

std::optional<std::filesystem::path> UserConfigFileFromAppData(const char* appdata) {
  const auto base = AbsoluteDirectory(appdata);
  if (!base) {
    return std::nullopt;
  }
  return *base / "zonewright" / "config.json";
}

std::filesystem::path ChooseConfigFile(const std::filesystem::path& program_dir,
                                       const std::optional<std::filesystem::path>& user_file) {
  if (user_file) {
    // The link itself is probed, so a dangling one still counts as the user's file, while an
    // unreachable path falls back to the program's copy.
    const auto kind = qv::probe_path(*user_file, qv::links::not_followed).kind;
    if (kind != qv::path_kind::nothing && kind != qv::path_kind::unreachable) return *user_file;
  }
  return program_dir / "config.json";
}

}  // namespace zonewright
