/*
 * Hands the arguments after the program name to run_ldrmux and turns its status into the exit code
 * 0, 1 or 2.
 */
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "program_clock.h"

int main(int argc, char** argv) {
  ldr::mark_program_start();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto status = ldr::run_ldrmux(args, {std::cout, std::cerr});
  std::cout.flush();
  switch (status) {
    case ldr::command_status::finished: return 0;
    case ldr::command_status::check_failed: return 1;
    case ldr::command_status::bad_usage: return 2;
  }
  return 2;
}
