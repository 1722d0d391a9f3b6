#include "command_checks.h"

#include "file_io.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {

result<void> check_needed_options(const parsed_options& options, std::span<const char* const> needed) {
  for (const char* name : needed) {
    if (!options.has(name)) return fail(format_message(msg::MISSING_OPTION, name));
  }
  return {};
}

result<void> check_path_exists(const std::string& path) {
  const auto probe = qv::probe_path(path_from_utf8(path));
  if (probe.kind == qv::path_kind::nothing) return fail(format_message(msg::NOT_EXISTED, escaped(path).c_str()));
  if (!probe.refusal.empty()) return fail(probe.refusal);
  if (probe.kind == qv::path_kind::unreachable) {
    return fail(format_message(msg::UNREACHABLE, escaped(path).c_str(), probe.reason.c_str()));
  }
  return {};
}

result<void> check_paths_exist(const parsed_options& options, std::span<const char* const> path_options) {
  for (const char* name : path_options) QV_TRY(check_path_exists(*options.value(name)));
  return {};
}

}  // namespace ldr
