#pragma once
// The first checks every command makes, before it touches a file: its needed options were given
// and something exists at each path it was given.
#include <initializer_list>
#include <optional>
#include <string>

#include "options.h"

namespace ldr {

// "missing option --X" for the first needed option that was not given.
std::optional<std::string> missing_option_message(const parsed_options& options,
                                                  std::initializer_list<const char*> needed);

// "X is not existed" for the first path at which nothing exists, "cannot reach X: <reason>" for
// one the system refuses to look at (what is there is judged when it is opened).
std::optional<std::string> missing_path_message(std::initializer_list<std::string> paths);

}  // namespace ldr
