#pragma once
// The actions of the command line that work on the rows as the window does, through one editing
// session: --dump prints them as a layout script; --apply makes them a script's rows and --edit
// runs operations on them, and both then write the file as the window's Save writes it.
#include <istream>
#include <ostream>
#include <string>

#include "check_command.h"
#include "command_line_options.h"

namespace zonewright {

CommandStatus RunDump(const std::string& file, std::ostream& out, std::ostream& err);

// --apply (the script "-" read from `in`) or --edit.
CommandStatus RunEdit(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace zonewright
