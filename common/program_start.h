#pragma once
// Handing the process over to a program that is installed beside the running one. zonewright's
// command line starts the window this way: the program the user types links nothing of the window
// toolkit, so that its command line starts like a console tool's.
#include <string_view>

#include "result.h"

namespace qv {

// Replaces the running process with the program `name` in the running program's own directory
// (that of its file, whatever link it was started through), giving it `argv` as it is. Returns only
// when that failed, with a message naming the program and the system's reason.
failure run_program_beside(std::string_view name, char** argv);

}  // namespace qv
