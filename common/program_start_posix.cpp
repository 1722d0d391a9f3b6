#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "file_io.h"
#include "program_start.h"

namespace qv {
namespace {

// The running program's file, from the kernel's link to it; empty when the system cannot say.
std::filesystem::path own_file() {
  std::string name(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < name.size()) return name.substr(0, static_cast<std::size_t>(length));
    name.resize(name.size() * 2);  // cut short: the path is longer than the buffer
  }
}

}  // namespace

failure run_program_beside(std::string_view name, char** argv) {
  const std::filesystem::path own = own_file();
  if (own.empty()) return failure{describe_errno("find the directory of", "/proc/self/exe", errno), {}};
  const std::filesystem::path program = own.parent_path() / name;
  ::execv(program.c_str(), argv);
  return failure{describe_errno("start", program, errno), {}};
}

}  // namespace qv
