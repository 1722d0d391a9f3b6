#include "output_stream.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace qv {

result<void> write_and_flush(std::ostream& out, std::string_view text, std::string_view name) {
  // The stream keeps no reason: the system's is taken from errno, cleared first so that a stream
  // that failed earlier, or one that is no file at all, is not given a stale reason.
  errno = 0;
  out << text;
  out.flush();
  if (out) return {};
  const int reason = errno;
  std::string message = "cannot write " + std::string(name);
  if (reason != 0) message += std::string(": ") + std::strerror(reason);
  return fail(std::move(message));
}

}  // namespace qv
