/*
 * Gives the message for the first needed option or path, in the caller's order, that fails its
 * check, or nullopt when they all pass; the caller prints it and stops.
 */
#include "command_checks.h"

#include "file_io.h"
#include "path_text.h"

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
    const auto probe = qv::probe_path(qv::path_from_utf8(path));
    // Directories and files both pass; run_unpack tells them apart itself.
    if (probe.kind == qv::path_kind::nothing) return format_message(msg::NOT_EXISTED, escaped(path).c_str());
    if (probe.kind == qv::path_kind::unreachable) {
      return format_message(msg::UNREACHABLE, escaped(path).c_str(), probe.reason.c_str());
    }
  }
  return std::nullopt;
}

}  // namespace ldr
