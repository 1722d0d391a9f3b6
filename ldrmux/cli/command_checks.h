#pragma once
// The first checks every command makes, before it touches a file: its needed options were given
// and something exists at each path it was given.
#include <span>
#include <string>

#include "ldr_types.h"
#include "options.h"

namespace ldr {

// "missing option --X" for the first needed option that was not given.
result<void> check_needed_options(const parsed_options& options, std::span<const char* const> needed);

// "X is not existed" for the first of the options' paths at which nothing exists, "cannot reach X:
// <reason>" for one the system refuses to look at (what is there is judged when it is opened).
result<void> check_paths_exist(const parsed_options& options, std::span<const char* const> path_options);
result<void> check_path_exists(const std::string& path);

}  // namespace ldr
