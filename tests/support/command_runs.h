#pragma once
// Running ldrmux in-process, as main runs it, with its output captured.
#include <string>
#include <vector>

#include "command.h"
#include "test_support.h"

namespace ldr::test {

struct run_result {
  command_status status;
  std::string out;
  std::string err;
  std::vector<std::string> lines() const;  // `out` split into lines
};

// Runs ldrmux with the arguments after the program name.
run_result run(const std::vector<std::string>& args);

}  // namespace ldr::test
