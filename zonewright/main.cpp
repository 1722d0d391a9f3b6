// zonewright on Linux: the program the user runs. The command line (--check, --help, --version,
// ...) runs here, in a program that links nothing of the window toolkit, so that it starts like a
// console tool; any other arguments go, as they are, to the window program installed beside it,
// which takes over the process.
#include <iostream>

#include "command_line_exit.h"
#include "program_start.h"

int main(int argc, char** argv) {
  if (const auto code = zonewright::CommandLineExitCode(argc, argv)) return *code;
  const qv::failure failed = qv::run_program_beside(ZONEWRIGHT_WINDOW_PROGRAM, argv);
  std::cerr << "zonewright: error: " << failed.full_text() << '\n';
  return 2;
}
