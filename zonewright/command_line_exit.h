#pragma once
// How both of zonewright's programs run the command line: when an argument is one of its options
// (or looks like one: a mistyped option is the command line's to refuse), the command line runs and
// its status becomes the exit code.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "check_command.h"
#include "command_line_options.h"

namespace zonewright {

// The exit code of the command line, when the arguments ask for it; nullopt when the window starts.
inline std::optional<int> CommandLineExitCode(int argc, char** argv) {
  if (std::none_of(argv + 1, argv + argc, [](const char* argument) { return IsCommandLineOption(argument); }))
    return std::nullopt;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto status = RunCommandLine(arguments, std::cout, std::cerr);
  std::cout.flush();
  switch (status) {
    case CommandStatus::Clean: return 0;
    case CommandStatus::Problems: return 1;
    case CommandStatus::Unusable: return 2;
  }
  return 2;
}

}  // namespace zonewright
