#include <iostream>

#include "command.h"
#include "module_binding.h"
#include "program_clock.h"
#include "program_entry.h"

int main(int argc, char** argv) {
  ldr::mark_program_start();
  const ldr::program_entry entry(argc, argv);
  // Nothing works without the checksum and cipher module. Where the system's loader has not already
  // stopped the program for want of it (Linux), the program says why it cannot go on.
  if (const auto bound = qv::bind_cipher_module(); !bound) {
    std::cerr << "ldrmux: error: " << bound.error().full_text() << '\n';
    return 1;
  }
  const auto status = ldr::run_ldrmux(entry.arguments(), {std::cout, std::cerr});
  std::cout.flush();
  switch (status) {
    case ldr::command_status::finished: return 0;
    case ldr::command_status::failed: return 1;
    case ldr::command_status::bad_usage: return 2;
  }
  return 2;
}
