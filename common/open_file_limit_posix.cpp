/*
 * Asks getrlimit for the limit; a query that fails is answered like RLIM_INFINITY, with nullopt.
 */
#include "open_file_limit.h"

#include <sys/resource.h>

namespace qv {

std::optional<std::uint64_t> open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace qv
