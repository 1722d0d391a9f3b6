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
  return status == ldr::command_status::bad_usage ? 2 : 0;
}
