#include "command_checks.h"

#include <filesystem>

#include "messages.h"
#include "report.h"

namespace ldr {

std::optional<std::string> missing_option_message(const parsed_options& options,
                                                  std::initializer_list<const char*> needed) {
  for (const char* name : needed) {
    if (!options.has(name)) return format_message(msg::MISSING_OPTION, name);
  }
  return std::nullopt;
}

std::optional<std::string> missing_path_message(std::initializer_list<std::string> paths) {
  for (const auto& path : paths) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return format_message(msg::NOT_EXISTED, path.c_str());
  }
  return std::nullopt;
}

}  // namespace ldr
