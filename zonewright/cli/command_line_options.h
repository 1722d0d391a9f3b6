#pragma once
// The options of zonewright's command line, parsed into a record before any work: which file to
// check, how to print the result, and what to check beyond the layout.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace zonewright {

enum class OutputForm { Text, Json, DeviceTree };

// --fits NAME=IMAGE: the file IMAGE must fit partition NAME.
struct FitsArgument {
  std::string partition;
  std::string image;
};

struct CheckOptions {
  std::string file;  // --check
  OutputForm form = OutputForm::Text;
  std::optional<std::int64_t> device_size;  // --device-size, bytes
  std::optional<std::int64_t> erase_size;   // --erase-size, bytes
  std::optional<std::size_t> cmdline_max;   // --cmdline-max, bytes
  std::vector<FitsArgument> fits;
};

enum class CommandLineAction { Check, Help, Version };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Check;
  CheckOptions check;  // for CommandLineAction::Check
};

// Whether the program's first argument asks for the command line rather than the window: one of
// its options, written out in full ("--check", "--check=FILE", "--help", ...), or "-h".
bool IsCommandLineOption(std::string_view argument);

// Parses the arguments after the program's name. --help and --version end the parse: what came
// before them counts only when it was wrong. A failure is the line that says what is wrong.
qv::result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments);

// The usage lines, and the whole help text.
std::string UsageText();
std::string HelpText();
// "zonewright v" and the project's version.
std::string VersionText();

}  // namespace zonewright
