#pragma once
// Where zonewright reads config.json from. The copy beside the program belongs to whoever
// installed it, so a user's own copy in their configuration directory takes its place.
#include <filesystem>
#include <optional>

namespace zonewright {

// The user's configuration file: $XDG_CONFIG_HOME/zonewright/config.json, or
// $HOME/.config/zonewright/config.json when XDG_CONFIG_HOME is unset, empty or not an absolute
// path (such a value is to be ignored). None when neither gives an absolute directory.
// Either argument may be null (the variable is unset).
std::optional<std::filesystem::path> UserConfigFile(const char* xdg_config_home, const char* home);

// The same on Windows, which sets neither variable: %APPDATA%\zonewright\config.json, in the user's
// roaming application data. None when APPDATA is null, empty or not an absolute path.
std::optional<std::filesystem::path> UserConfigFileFromAppData(const char* appdata);

// The file to read: the user's when anything stands at its path (a broken one is then reported,
// not passed over for the program's), else config.json in the program directory.
std::filesystem::path ChooseConfigFile(const std::filesystem::path& program_dir,
                                       const std::optional<std::filesystem::path>& user_file);

}  // namespace zonewright
