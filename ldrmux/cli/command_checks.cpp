/*
 * Turns what a probe of a path finds into a failure that names the path or gives the probe's own
 * words, with the loader check built on the existence check.
 */
#include "command_checks.h"

#include "file_io.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {

result<void> check_path_exists(const std::string& path) {
  const auto probe = qv::probe_path(path_from_utf8(path));
  if (probe.kind == qv::path_kind::nothing) return fail(format_message(msg::NOT_EXISTED, escaped(path).c_str()));
  // A refusal is already a whole message, so it is passed on as it stands.
  if (!probe.refusal.empty()) return fail(probe.refusal);
  if (probe.kind == qv::path_kind::unreachable) {
    return fail(format_message(msg::UNREACHABLE, escaped(path).c_str(), probe.reason.c_str()));
  }
  return {};
}

result<void> check_loader(const std::string& path, loader_use use) {
  QV_TRY(check_path_exists(path));
  if (use == loader_use::read && qv::probe_path(path_from_utf8(path)).kind == qv::path_kind::directory) {
    return fail(format_message(msg::LOADER_IS_DIRECTORY, escaped(path).c_str()));
  }
  return {};
}

}  // namespace ldr
